#pragma once
// What went wrong with the app's settings files this session: a file that could not be read and
// was kept aside, a file that could not be saved. Each is said once: a warning, a line for the
// error log (which also takes the lines said before it was made) and a line of the one notice the
// window shows until it is dismissed (saves that fail make one line per folder). Main thread only,
// except logLines().

#include <QLoggingCategory>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace marlune::app {

// "marlune.settings.files": what the settings files' readers and writers have to say.
Q_DECLARE_LOGGING_CATEGORY(lcSettingsFiles)

class SettingsFileProblems : public QObject {
    Q_OBJECT
public:
    static SettingsFileProblems &shared();

    // `path` could not be read and was renamed to `keptPath`; `reason` says what was wrong with it.
    void keptAside(const QString &path, const QString &keptPath, const QString &reason);
    // `path` could not be read, nor moved aside for `cause`.
    void cannotKeepAside(const QString &path, const QString &reason, const QString &cause);
    // `path` could not be saved; `cause` is the system's reason ("Permission denied").
    void cannotSave(const QString &path, const QString &cause);

    // Every error-log line said so far, oldest first. Any thread.
    QStringList logLines() const;
    // The window's notice, a line per problem; empty once dismissed (until the next problem).
    QString notice() const { return notice_.join(u'\n'); }
    void dismissNotice();

Q_SIGNALS:
    void logged(const QString &line);
    void noticeChanged();

private:
    using QObject::QObject;
    // Says `logLine` unless `logKey` was said, and adds `noticeLine` unless `noticeKey` was.
    void say(const QString &logKey, const QString &logLine, const QString &noticeKey,
             const QString &noticeLine);

    mutable QMutex linesLock_;
    QStringList logLines_;
    QStringList notice_;
    QSet<QString> said_;
};

} // namespace marlune::app
