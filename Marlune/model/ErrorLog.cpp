/*
 * Collects log lines from several threads into one capped list. log() has the core scrub the text
 * in the calling thread with the secrets from RedactionSecretsBox, then puts the entry in
 * pending_; appendPending(), queued to the log's own thread, moves it to entries_. pendingLock_
 * covers pending_ alone, so entries_ must be changed only in that thread. Secrets must be set
 * before a line that contains them is logged, as entries are not scrubbed again.
 */
#include "Marlune/model/ErrorLog.h"

#include "Marlune/model/CoreBridge.h"
#include "Marlune/platform/SettingsFileProblems.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace marlune::app {

namespace {

struct ScrubParams {
    QString message;
    QStringList secrets;
};

void to_json(Json &j, const ScrubParams &p) {
    Json secrets = Json::array();
    for (const auto &s : p.secrets)
        secrets.push_back(s);
    j = Json{{"message", p.message}, {"secrets", std::move(secrets)}};
}

} // namespace

RedactionSecretsBox &RedactionSecretsBox::shared() {
    static RedactionSecretsBox box;
    return box;
}

void RedactionSecretsBox::setSecrets(QStringList secrets) {
    QMutexLocker locker(&lock_);
    // The old list leaves in the parameter and is let go only after the lock is released.
    secrets_.swap(secrets);
}

void RedactionSecretsBox::setOwnedSecrets(const QString &owner, QStringList secrets) {
    QMutexLocker locker(&lock_);
    if (secrets.isEmpty())
        owned_.remove(owner);
    else
        owned_.insert(owner, std::move(secrets));
}

QStringList RedactionSecretsBox::secrets() const {
    QMutexLocker locker(&lock_);
    if (owned_.isEmpty()) return secrets_;
    QStringList all = secrets_;
    for (const QStringList &list : owned_)
        all += list;
    return all;
}

ErrorLog::ErrorLog(QObject *parent) : QObject(parent) {}

ErrorLog &ErrorLog::shared() {
    // Made once and never deleted. The set-up calls created->log() directly, because shared()
    // would re-enter this unfinished initialisation.
    static ErrorLog *log = [] {
        auto *created = new ErrorLog;
        // Whoever logs first, the entries belong to the main thread.
        if (auto *app = QCoreApplication::instance()) created->moveToThread(app->thread());
        // The settings files' problems, those found before the log was made included.
        SettingsFileProblems &problems = SettingsFileProblems::shared();
        for (const QString &line : problems.logLines())
            created->log(QStringLiteral("settings"), QStringLiteral("error"), line);
        connect(&problems, &SettingsFileProblems::logged, created, [created](const QString &line) {
            created->log(QStringLiteral("settings"), QStringLiteral("error"), line);
        });
        return created;
    }();
    return *log;
}

void ErrorLog::setRedactionSecrets(QStringList secrets) {
    shared();
    RedactionSecretsBox::shared().setSecrets(std::move(secrets));
}

void ErrorLog::log(const QString &tag, const QString &level, const QString &message) {
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty()) return;
    Entry entry{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), level.toLower(), tag, {}};
    const QStringList secrets = RedactionSecretsBox::shared().secrets();
    try {
        entry.message = CoreBridge::typedCall<QString>("redact.scrubLog", ScrubParams{trimmed, secrets});
    } catch (...) {
        // The unscrubbed text is never kept.
        entry.message = QStringLiteral("<redacted>");
    }
    bool first = false;
    {
        QMutexLocker locker(&pendingLock_);
        // Only the entry that finds the list empty queues a call. Three lines logged before the
        // event loop turns cost one appendPending() and one entriesChanged().
        first = pending_.isEmpty();
        pending_.append(std::move(entry));
    }
    if (first) QMetaObject::invokeMethod(this, &ErrorLog::appendPending, Qt::QueuedConnection);
}

void ErrorLog::setEntries(QList<Entry> entries) {
    entries_ = std::move(entries);
    // The newest entries are at the end, so the surplus goes from the front: three over the cap
    // removes the first three.
    if (entries_.size() > kMaxEntries) entries_.remove(0, entries_.size() - kMaxEntries);
    Q_EMIT entriesChanged();
}

void ErrorLog::appendPending() {
    QList<Entry> batch;
    {
        QMutexLocker locker(&pendingLock_);
        // Swapped out under the lock, so loggers wait only briefly and the next one finds the list
        // empty and queues a new call.
        batch.swap(pending_);
    }
    if (batch.isEmpty()) return;
    if (batch.size() >= kMaxEntries) {
        // The batch alone fills the cap, so all older entries go and only its newest stay.
        entries_ = batch.sliced(batch.size() - kMaxEntries);
    } else {
        entries_.append(std::move(batch));
        if (entries_.size() > kMaxEntries) entries_.remove(0, entries_.size() - kMaxEntries);
    }
    Q_EMIT entriesChanged();
}

} // namespace marlune::app

#include "moc_ErrorLog.cpp"
