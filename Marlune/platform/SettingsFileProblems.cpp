/*
 * Turns failures of settings files into log lines and lines of a notice, without repeating them.
 * The three reporting methods build the texts and two keys, and say() checks each key against
 * said_ before it logs, stores or signals. Log and notice have separate keys because one notice
 * line may stand for several log lines. The keys are never removed, so a problem stays said for
 * the object's life.
 */
#include "Marlune/platform/SettingsFileProblems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace marlune::app {

Q_LOGGING_CATEGORY(lcSettingsFiles, "marlune.settings.files")

namespace {

QString fileName(const QString &path) {
    return QFileInfo(path).fileName();
}

} // namespace

SettingsFileProblems &SettingsFileProblems::shared() {
    static SettingsFileProblems *problems = [] {
        auto *created = new SettingsFileProblems;
        // The first caller may be on another thread, so the object is moved to the application's
        // thread, where its queued events are then handled. Without an application object it stays
        // on the creating thread.
        if (auto *app = QCoreApplication::instance()) created->moveToThread(app->thread());
        return created;
    }();
    return *problems;
}

// Keyed by the kept copy, so the same file set aside twice under different names is reported
// twice.
void SettingsFileProblems::keptAside(const QString &path, const QString &keptPath, const QString &reason) {
    say(u"aside:"_s + keptPath,
        u"%1 could not be read (%2) and was kept aside as %3"_s.arg(fileName(path), reason, keptPath),
        u"aside:"_s + keptPath,
        u"Marlune couldn't read %1 and kept it aside as %2."_s.arg(fileName(path),
                                                                   QDir::toNativeSeparators(keptPath)));
}

void SettingsFileProblems::cannotKeepAside(const QString &path, const QString &reason, const QString &cause) {
    say(u"unread:"_s + path,
        u"%1 could not be read (%2) nor kept aside: %3"_s.arg(fileName(path), reason, cause),
        u"unread:"_s + path, u"Marlune couldn't read %1."_s.arg(fileName(path)));
}

void SettingsFileProblems::cannotSave(const QString &path, const QString &cause) {
    const QString folder = QFileInfo(path).absolutePath();
    // The folder's own answer tells a read-only folder (or file system) from a full disk or any
    // other failure of the write.
    const bool writable = ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    // Two files failing in one folder give two log lines but one notice line, worded after the
    // first failure.
    say(u"save:"_s + path, u"Can't save %1: %2"_s.arg(fileName(path), cause), u"save:"_s + folder,
        writable
            ? u"Marlune can't save its settings: %1"_s.arg(cause)
            : u"Marlune can't save its settings: %1 is not writable"_s.arg(QDir::toNativeSeparators(folder)));
}

QStringList SettingsFileProblems::logLines() const {
    QMutexLocker locker(&linesLock_);
    return logLines_;
}

// Only the shown lines are cleared; their keys stay in said_, so a dismissed problem does not come
// back when it recurs.
void SettingsFileProblems::dismissNotice() {
    if (notice_.isEmpty()) return;
    notice_.clear();
    Q_EMIT noticeChanged();
}

void SettingsFileProblems::say(const QString &logKey, const QString &logLine, const QString &noticeKey,
                               const QString &noticeLine) {
    // The prefixes keep the two kinds of key apart in one set, since keptAside() passes the same
    // text for both. The key is inserted before the signal, so a slot that reports the same
    // problem again adds nothing.
    if (!said_.contains(u"log/"_s + logKey)) {
        said_.insert(u"log/"_s + logKey);
        qCWarning(lcSettingsFiles).noquote() << logLine;
        {
            // The lock ends before logged() is emitted; QMutex is not recursive, so a slot calling
            // logLines() would otherwise deadlock.
            QMutexLocker locker(&linesLock_);
            logLines_ << logLine;
        }
        Q_EMIT logged(logLine);
    }
    if (!said_.contains(u"notice/"_s + noticeKey)) {
        said_.insert(u"notice/"_s + noticeKey);
        notice_ << noticeLine;
        Q_EMIT noticeChanged();
    }
}

} // namespace marlune::app

#include "moc_SettingsFileProblems.cpp"
