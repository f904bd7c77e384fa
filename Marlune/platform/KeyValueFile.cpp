#include "Marlune/platform/KeyValueFile.h"

#include "Marlune/platform/Paths.h"
#include "marlune-core/json.h"
#include "marlune-core/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <sys/stat.h>

namespace marlune::app {

namespace {

constexpr auto kText = "text"; // bytes that are UTF-8 text (the stored JSON records), readable
constexpr auto kData = "data"; // any other bytes, base64
constexpr auto kValues = "values";

nlohmann::json emptyDoc() {
    return {{kText, nlohmann::json::object()},
            {kData, nlohmann::json::object()},
            {kValues, nlohmann::json::object()}};
}

bool isUtf8(const QByteArray &bytes) {
    // Checked in place: a channel cache is many megabytes, too much to decode only to test it.
    return marlune::text::is_valid_utf8(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// The file's text, one member per line. Byte and text entries go through the core's escaper,
// which is many times faster than the general one on the multi-megabyte channel cache.
QByteArray serialize(const nlohmann::json &doc) {
    std::size_t size = 64;
    for (const char *section : {kText, kData})
        for (const auto &[key, value] : doc[section].items())
            size += key.size() + value.get_ref<const std::string &>().size() + 16;
    std::string out;
    out.reserve(size);
    out += "{\n";
    for (const char *section : {kText, kData}) {
        out += "  ";
        marlune::json::Writer::append_string(out, section);
        out += ": {";
        const char *separator = "\n    ";
        for (const auto &[key, value] : doc[section].items()) {
            out += std::exchange(separator, ",\n    ");
            marlune::json::Writer::append_string(out, key);
            out += ": ";
            marlune::json::Writer::append_string(out, value.get_ref<const std::string &>());
        }
        out += doc[section].empty() ? "},\n" : "\n  },\n";
    }
    out += "  ";
    marlune::json::Writer::append_string(out, kValues);
    out += ": ";
    out += doc[kValues].dump(2);
    out += "\n}\n";
    return QByteArray::fromStdString(out);
}

// A file that is missing or unreadable counts as empty; a half-valid one keeps what is usable.
nlohmann::json parseDoc(const QByteArray &bytes) {
    auto doc = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    nlohmann::json out = emptyDoc();
    if (doc.is_discarded() || !doc.is_object()) return out;
    for (const char *section : {kText, kData})
        if (doc.contains(section) && doc[section].is_object())
            for (auto &[key, value] : doc[section].items())
                if (value.is_string()) out[section][key] = value;
    if (doc.contains(kValues) && doc[kValues].is_object()) out[kValues] = doc[kValues];
    return out;
}

} // namespace

KeyValueFile::Stamp KeyValueFile::stampOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {qint64(st.st_size), quint64(st.st_ino),
            qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

KeyValueFile::KeyValueFile(QString filePath, QObject *parent) : QObject(parent), path_(std::move(filePath)) {
    lastStamp_ = stampOf(path_); // before reading: a write in between is then seen as a change
    lastBytes_ = readBytes();
    doc_ = parseDoc(lastBytes_);
}

QByteArray KeyValueFile::readBytes() const {
    QFile file(path_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<QByteArray> KeyValueFile::data(const QString &key) const {
    const std::string k = key.toStdString();
    if (const auto it = doc_[kText].find(k); it != doc_[kText].end())
        return QByteArray::fromStdString(it->get_ref<const std::string &>());
    if (const auto it = doc_[kData].find(k); it != doc_[kData].end())
        return QByteArray::fromBase64(QByteArray::fromStdString(it->get_ref<const std::string &>()));
    return std::nullopt;
}

void KeyValueFile::setData(const QString &key, const QByteArray &bytes) {
    mutate(key, [&](nlohmann::json &doc) {
        const std::string k = key.toStdString();
        doc[kValues].erase(k);
        doc[kText].erase(k);
        doc[kData].erase(k);
        if (isUtf8(bytes))
            doc[kText][k] = bytes.toStdString();
        else
            doc[kData][k] = bytes.toBase64().toStdString();
        return true;
    });
}

std::optional<nlohmann::json> KeyValueFile::value(const QString &key) const {
    const auto &section = doc_[kValues];
    const auto it = section.find(key.toStdString());
    if (it == section.end()) return std::nullopt;
    return *it;
}

void KeyValueFile::setValue(const QString &key, const nlohmann::json &value) {
    mutate(key, [&](nlohmann::json &doc) {
        const std::string k = key.toStdString();
        doc[kText].erase(k);
        doc[kData].erase(k);
        doc[kValues][k] = value;
        return true;
    });
}

void KeyValueFile::remove(const QString &key) {
    mutate(key, [&](nlohmann::json &doc) {
        const std::string k = key.toStdString();
        return doc[kText].erase(k) + doc[kData].erase(k) + doc[kValues].erase(k) > 0;
    });
}

bool KeyValueFile::contains(const QString &key) const {
    const std::string k = key.toStdString();
    return doc_[kText].contains(k) || doc_[kData].contains(k) || doc_[kValues].contains(k);
}

QStringList KeyValueFile::keys() const {
    QStringList out;
    for (const char *section : {kText, kData, kValues})
        for (const auto &[key, value] : doc_[section].items())
            out << QString::fromStdString(key);
    return out;
}

bool KeyValueFile::mutate(const QString &key, const std::function<bool(nlohmann::json &)> &change) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QLockFile lock(path_ + u".lock");
    // Another writer holds it only for one read and write; a lock never freed is taken over.
    const bool locked = lock.tryLock(5000);
    if (!locked) qWarning("Key-value file is locked by another writer; saving anyway");
    // Only a file that changed since our last read or write is read again: the channel cache makes
    // it many megabytes, too much to read on every change of a small key.
    if (const Stamp stamp = stampOf(path_); stamp != lastStamp_) {
        const QByteArray current = readBytes();
        lastStamp_ = stamp;
        if (current != lastBytes_) {
            for (const QString &changedKey : absorb(current))
                if (changedKey != key && !unreported_.contains(changedKey)) unreported_ << changedKey;
        }
    }
    if (!change(doc_)) return false;
    const QByteArray bytes = serialize(doc_);
    if (paths::writePrivateFile(path_, bytes)) {
        lastBytes_ = bytes;
        lastStamp_ = stampOf(path_); // still under the lock: nobody else wrote since
    } else {
        qWarning("Could not save a key-value file; the change is kept only until the app quits");
    }
    Q_EMIT changed(key);
    return true;
}

QStringList KeyValueFile::absorb(const QByteArray &bytes) {
    lastBytes_ = bytes;
    nlohmann::json next = parseDoc(bytes);
    QStringList changedKeys;
    for (const char *section : {kText, kData, kValues}) {
        for (const auto &[key, value] : next[section].items())
            if (!doc_[section].contains(key) || doc_[section][key] != value)
                changedKeys << QString::fromStdString(key);
        for (const auto &[key, value] : doc_[section].items())
            if (!next[section].contains(key)) changedKeys << QString::fromStdString(key);
    }
    changedKeys.removeDuplicates();
    doc_ = std::move(next);
    return changedKeys;
}

QStringList KeyValueFile::reload() {
    QStringList changedKeys = std::exchange(unreported_, {});
    lastStamp_ = stampOf(path_);
    const QByteArray bytes = readBytes();
    if (bytes != lastBytes_) changedKeys << absorb(bytes);
    changedKeys.removeDuplicates();
    return changedKeys;
}

UserDefaults &UserDefaults::standard() {
    static auto *store = new UserDefaults(paths::configDir() + u"/settings.json");
    return *store;
}

UserDefaults &UserDefaults::appGroup() {
    static auto *store = new UserDefaults(paths::configDir() + u"/group.json");
    return *store;
}

} // namespace marlune::app
