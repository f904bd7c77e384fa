#pragma once
// A key -> value store kept in one owner-only JSON file; the base of UserDefaults and
// CloudKeyValueStore. A key holds either bytes (data(), setData(): kept byte for byte) or a JSON
// value (value(), setValue()). Every change takes a lock file (path + ".lock"), picks up what
// other writers saved since, applies the one key and replaces the file atomically, so stores and
// app instances sharing the file never erase each other's keys. The file is
// {"text": {key: bytes that are UTF-8, as a string}, "data": {key: other bytes, base64},
//  "values": {key: json}}, so stored JSON records stay readable. Main thread only.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace marlune::app {

class KeyValueFile : public QObject {
    Q_OBJECT
public:
    explicit KeyValueFile(QString filePath, QObject *parent = nullptr);

    std::optional<QByteArray> data(const QString &key) const;
    void setData(const QString &key, const QByteArray &bytes);
    std::optional<nlohmann::json> value(const QString &key) const;
    void setValue(const QString &key, const nlohmann::json &value);
    void remove(const QString &key);
    bool contains(const QString &key) const;
    QStringList keys() const;

    QString filePath() const { return path_; }
    // Re-reads the file (picks up what another process wrote); returns the keys whose value changed.
    QStringList reload();

Q_SIGNALS:
    // A key was written or removed through this object.
    void changed(const QString &key);

private:
    // Applies `change` to the newest contents of the file under the lock and saves them. `change`
    // answers false when it changed nothing (then nothing is written and false is returned).
    bool mutate(const QString &key, const std::function<bool(nlohmann::json &)> &change);
    // Takes `bytes` as the file's contents; returns the keys whose value differs from before.
    QStringList absorb(const QByteArray &bytes);
    QByteArray readBytes() const;

    // What stat() says of the file: size, inode, modification and change times (ns).
    struct Stamp {
        qint64 size = -1;
        quint64 inode = 0;
        qint64 modified = 0;
        qint64 changed = 0;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const QString &path);

    QString path_;
    // The file's bytes as last read or written by us; tells our own writes from others'.
    QByteArray lastBytes_;
    Stamp lastStamp_; // of the file when lastBytes_ were read or written
    // Keys another writer changed, picked up while saving ours and not yet reported by reload().
    QStringList unreported_;
    nlohmann::json doc_ = nlohmann::json::object();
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
