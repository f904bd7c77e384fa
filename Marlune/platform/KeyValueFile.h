#pragma once
// A key -> value store kept in one owner-only JSON file; the base of UserDefaults and
// CloudKeyValueStore. A key holds either bytes (data(), setData(): kept byte for byte and shared,
// not copied) or a JSON value (value(), setValue()). Every change takes a lock file
// (path + ".lock"), picks up what other writers saved since, applies the one key and replaces the
// file atomically, so stores and app instances sharing the file never erase each other's keys. The
// file is {"text": {key: bytes that are UTF-8, as a string}, "data": {key: other bytes, base64},
// "values": {key: json}}, so stored JSON records stay readable.
// A file that cannot be read (empty, cut short, not JSON) is never replaced: it is renamed to
// "<name>.unreadable-<date>" first, and SettingsFileProblems says so, as it says a save that failed
// (the change then stays in memory and goes with the next save that succeeds).
// A file of more than a megabyte (the channel cache) is written by a background thread, still under
// the lock: the change is visible at once. Changes made meanwhile are kept and saved together when
// that write is done; reload(), flush(), the destructor and the app's quit wait for it. Main thread
// only.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace marlune::app {

class KeyValueFile : public QObject {
    Q_OBJECT
public:
    explicit KeyValueFile(QString filePath, QObject *parent = nullptr);
    ~KeyValueFile() override; // waits for a write in progress

    std::optional<QByteArray> data(const QString &key) const;
    void setData(const QString &key, const QByteArray &bytes);
    std::optional<nlohmann::json> value(const QString &key) const;
    void setValue(const QString &key, const nlohmann::json &value);
    void remove(const QString &key);
    // Removes the JSON value under `key` when `accept` takes it, and returns it; decided under the
    // lock on the newest file, so a value another process writes meanwhile is never lost.
    std::optional<nlohmann::json> takeValue(const QString &key,
                                            const std::function<bool(const nlohmann::json &)> &accept);
    bool contains(const QString &key) const;
    QStringList keys() const;

    QString filePath() const { return path_; }
    // Re-reads the file (picks up what another process wrote); returns the keys whose value changed.
    QStringList reload();
    // Returns once every change made so far is in the file.
    void flush();
    // Whether a change is not in the file yet: a background write has not been taken back on this
    // thread, or changes wait for it. The event loop saves them by itself.
    bool hasUnsavedChanges() const { return writing_.valid() || !pending_.isEmpty(); }

Q_SIGNALS:
    // A key was written or removed through this object.
    void changed(const QString &key);

private:
    struct Entries {
        QHash<QString, QByteArray> bytes; // stored under "text" or "data" depending on the bytes
        nlohmann::json values = nlohmann::json::object();
    };
    // What stat() says of the file: size, inode, modification and change times (ns).
    struct Stamp {
        qint64 size = -1;
        quint64 inode = 0;
        qint64 modified = 0;
        qint64 changed = 0;
        bool operator==(const Stamp &) const = default;
    };
    struct Written {
        bool ok = false;
        QString error; // why it failed
        QByteArray bytes;
        Stamp stamp;
    };

    using Change = std::function<bool(Entries &)>;
    // Applies `change` to the newest contents of the file under the lock and saves them, or, while a
    // background write runs, keeps it for the next save. `change` answers false when it changed
    // nothing (then nothing is written and false is returned).
    bool mutate(const QString &key, const Change &change);
    // Under the lock: picks up what other writers saved (our unsaved keys stay ours), applies
    // `change` when given, and writes everything.
    bool save(const QString &key, const Change &change);
    void onWriteFinished(quint64 write);
    // Takes `bytes` (read as `next`) as the file's contents; returns the keys whose value differs
    // from before.
    QStringList absorb(const QByteArray &bytes, Entries next);
    // The file's bytes; nullopt when there is no file, empty when it cannot be opened.
    std::optional<QByteArray> readBytes() const;
    // Renames the file, which cannot be read, to "<name>.unreadable-<date>" (owner-only, the newest
    // few kept) so no save replaces it, and says so; the caller holds the lock.
    bool keepAside(const QString &reason);
    // Waits for the background write, if any, and takes its result.
    void finishWrite();
    void tookWrite(Written written);
    static Stamp stampOf(const QString &path);
    static QByteArray serialize(const Entries &entries);
    // nullopt for bytes that are not a key-value file (empty, cut short, not JSON, not an object).
    static std::optional<Entries> parse(const QByteArray &bytes);
    // What is wrong with such bytes, for the log (never their content, which may hold a password).
    static QString damage(const QByteArray &bytes);

    QString path_;
    // The file's bytes as last read or written by us; tells our own writes from others'.
    QByteArray lastBytes_;
    Stamp lastStamp_; // of the file when lastBytes_ were read or written
    // Keys another writer changed, picked up while saving ours and not yet reported by reload().
    QStringList unreported_;
    Entries entries_;
    std::future<Written> writing_;
    quint64 writeSerial_ = 0; // which background write `writing_` is
    // Keys changed while a background write ran, not yet in the file.
    QSet<QString> pending_;
};

// The standard user defaults (settings.json) and the app-group store (group.json, shared with
// the widgets), both in the config folder. Made on first use, main thread only.
class UserDefaults : public KeyValueFile {
    Q_OBJECT
public:
    using KeyValueFile::KeyValueFile;
    static UserDefaults &standard();
    static UserDefaults &appGroup();
};

} // namespace marlune::app
