#pragma once
// The in-memory log of recent failures, shown in the settings and uploaded on request. log() may be
// called from any thread: it trims the message (blank -> nothing), scrubs it with the current
// secrets through the core's "redact.scrubLog" on the caller's thread ("<redacted>" when that
// fails, so raw text is never kept), then appends the entry on the main thread in the order of the
// hand-offs; the oldest entries beyond 300 go. Built into Marlune::Model (no libVLC).
//
//   ErrorLog::shared().log(u"channels"_s, u"error"_s, u"fetchChannels failed: "_s + description);

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace marlune::app {

// The process-wide secrets masked in every log line. Replaced whole by the settings store; copied
// by log(). The lock is held only for the replace or the copy.
class RedactionSecretsBox {
public:
    static RedactionSecretsBox &shared();
    void setSecrets(QStringList secrets);
    // Secrets a store derives itself (a login token in media addresses), kept beside the settings'
    // list and replaced whole per owner; an empty list removes the owner's.
    void setOwnedSecrets(const QString &owner, QStringList secrets);
    // The settings' list followed by every owner's.
    QStringList secrets() const;

private:
    mutable QMutex lock_;
    QStringList secrets_;
    QMap<QString, QStringList> owned_;
};

class ErrorLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY entriesChanged FINAL)
public:
    struct Entry {
        QUuid id;
        QDateTime date;
        QString level;   // lower-cased
        QString tag;     // as given
        QString message; // trimmed and scrubbed, or "<redacted>"
    };
    static constexpr int kMaxEntries = 300;

    // Made on first use from any thread; lives on the application's main thread.
    static ErrorLog &shared();
    static void setRedactionSecrets(QStringList secrets);

    void log(const QString &tag, const QString &level, const QString &message);

    // Main thread only.
    const QList<Entry> &entries() const { return entries_; }
    void setEntries(QList<Entry> entries); // the log view clears with an empty list
    Q_INVOKABLE void clear() { setEntries({}); }
    int count() const { return int(entries_.size()); }

Q_SIGNALS:
    void entriesChanged();

private:
    explicit ErrorLog(QObject *parent = nullptr);
    void appendPending();
    QList<Entry> entries_;
    // Entries handed over by log() and not yet appended; one queued call drains them all, so a
    // burst from many threads costs the main thread one short turn.
    QMutex pendingLock_;
    QList<Entry> pending_;
};

} // namespace marlune::app
