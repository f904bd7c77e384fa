#include "Marlune/platform/KeyValueFile.h"

#include "Marlune/platform/JsonDepth.h"
#include "Marlune/platform/Paths.h"
#include "Marlune/platform/SettingsFileProblems.h"
#include "marlune-core/json.h"
#include "marlune-core/text.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include <algorithm>

#include <sys/stat.h>

namespace marlune::app {

namespace {

constexpr auto kText = "text"; // bytes that are UTF-8 text (the stored JSON records), readable
constexpr auto kData = "data"; // any other bytes, base64
constexpr auto kValues = "values";

// Larger files are written by a background thread.
constexpr qsizetype kBackgroundWriteBytes = 1 << 20;

// Another writer holds the lock only for one read and write; a lock never freed is taken over.
constexpr int kLockWaitMs = 5000;

// How many unreadable copies of a file are kept beside it, the newest.
constexpr int kKeptUnreadableCopies = 3;

// Takes the lock of the file at `path`; says why when another writer keeps it (a folder that cannot
// be written is said by the write that follows).
std::shared_ptr<QLockFile> lockFile(const QString &path) {
    auto lock = std::make_shared<QLockFile>(path + u".lock");
    if (!lock->tryLock(kLockWaitMs) && lock->error() == QLockFile::LockFailedError)
        qCWarning(lcSettingsFiles) << "Key-value file is locked by another writer; saving anyway";
    return lock;
}

// The names unreadable copies of a file get: "<name>.unreadable-<UTC date>[-<n>]".
const QRegularExpression &keptCopySuffix() {
    static const QRegularExpression suffix(QStringLiteral(R"(^(\d{4}-\d\d-\d\dT\d{6}Z)(?:-(\d+))?$)"));
    return suffix;
}

struct KeptCopy {
    QString date;
    int number; // 1 for the first of its second
    QString path;
};

// The unreadable copies of `path`, oldest first.
QList<KeptCopy> keptCopies(const QString &path) {
    const QFileInfo target(path);
    const QString prefix = target.fileName() + u".unreadable-";
    QList<KeptCopy> copies;
    for (const QFileInfo &copy : target.dir().entryInfoList({prefix + u'*'}, QDir::Files | QDir::Hidden)) {
        // The match reads its captures from the subject later, so the name must outlive it.
        const QString name = copy.fileName();
        const auto match = keptCopySuffix().match(QStringView(name).mid(prefix.size()));
        if (match.hasMatch())
            copies.append({match.captured(1), match.hasCaptured(2) ? match.captured(2).toInt() : 1,
                           copy.absoluteFilePath()});
    }
    std::sort(copies.begin(), copies.end(), [](const KeptCopy &a, const KeptCopy &b) {
        return std::tie(a.date, a.number) < std::tie(b.date, b.number);
    });
    return copies;
}

// A name for a new unreadable copy of `path` that sorts after every earlier one.
QString nextKeptCopy(const QString &path) {
    const QString date = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HHmmss'Z'"));
    int number = 1;
    for (const KeptCopy &copy : keptCopies(path))
        if (copy.date == date) number = std::max(number, copy.number + 1);
    const QString name = path + u".unreadable-" + date;
    return number == 1 ? name : name + u'-' + QString::number(number);
}

bool isUtf8(const QByteArray &bytes) {
    return marlune::text::is_valid_utf8(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

void appendString(std::string &out, QByteArrayView text) {
    marlune::json::Writer::append_string(out, std::string_view(text.data(), std::size_t(text.size())));
}

} // namespace

KeyValueFile::Stamp KeyValueFile::stampOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {qint64(st.st_size), quint64(st.st_ino),
            qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

// The file's text, one member per line, keys in byte order. Byte entries go through the core's
// escaper, which is many times faster than the general one on the multi-megabyte channel cache.
QByteArray KeyValueFile::serialize(const Entries &entries) {
    QList<QString> keys = entries.bytes.keys();
    std::sort(keys.begin(), keys.end(),
              [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    std::size_t size = 64;
    QList<QString> text;
    QList<QString> data;
    for (const QString &key : std::as_const(keys)) {
        const QByteArray &bytes = *entries.bytes.constFind(key);
        (isUtf8(bytes) ? text : data).append(key);
        size += std::size_t(key.size()) * 3 + std::size_t(bytes.size()) * 4 / 3 + 16;
    }
    std::string out;
    out.reserve(size);
    out += "{\n";
    const auto section = [&](const char *name, const QList<QString> &members, bool base64) {
        out += "  ";
        marlune::json::Writer::append_string(out, name);
        out += ": {";
        const char *separator = "\n    ";
        for (const QString &key : members) {
            out += std::exchange(separator, ",\n    ");
            appendString(out, key.toUtf8());
            out += ": ";
            const QByteArray &bytes = *entries.bytes.constFind(key);
            appendString(out, base64 ? bytes.toBase64() : bytes);
        }
        out += members.isEmpty() ? "},\n" : "\n  },\n";
    };
    section(kText, text, false);
    section(kData, data, true);
    out += "  ";
    marlune::json::Writer::append_string(out, kValues);
    out += ": ";
    out += entries.values.dump(2);
    out += "\n}\n";
    return QByteArray::fromStdString(out);
}

// A half-valid file keeps what is usable; one nested too deeply to copy safely is unreadable.
std::optional<KeyValueFile::Entries> KeyValueFile::parse(const QByteArray &bytes) {
    if (json::nestsDeeperThan(bytes)) return std::nullopt;
    const auto doc = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    Entries out;
    for (const bool base64 : {false, true}) {
        const auto it = doc.find(base64 ? kData : kText);
        if (it == doc.end() || !it->is_object()) continue;
        for (const auto &[key, value] : it->items()) {
            if (!value.is_string()) continue;
            const std::string &text = value.get_ref<const std::string &>();
            QByteArray stored(text.data(), qsizetype(text.size()));
            if (base64) stored = QByteArray::fromBase64(stored);
            out.bytes.insert(QString::fromStdString(key), stored);
        }
    }
    if (const auto it = doc.find(kValues); it != doc.end() && it->is_object()) out.values = *it;
    return out;
}

QString KeyValueFile::damage(const QByteArray &bytes) {
    if (bytes.isEmpty()) return QStringLiteral("no bytes could be read");
    return QStringLiteral("%1 bytes that are not a settings file").arg(bytes.size());
}

KeyValueFile::KeyValueFile(QString filePath, QObject *parent) : QObject(parent), path_(std::move(filePath)) {
    lastStamp_ = stampOf(path_); // before reading: a write in between is then seen as a change
    std::optional<QByteArray> bytes = readBytes();
    std::optional<Entries> entries = bytes ? parse(*bytes) : Entries{};
    if (!entries) {
        // Read again under the lock: another instance may have moved it aside or saved meanwhile.
        const auto lock = lockFile(path_);
        lastStamp_ = stampOf(path_);
        bytes = readBytes();
        entries = bytes ? parse(*bytes) : Entries{};
        if (!entries) {
            if (keepAside(damage(*bytes))) bytes.reset();
            lastStamp_ = stampOf(path_);
            entries = Entries{};
        }
    }
    lastBytes_ = bytes.value_or(QByteArray());
    entries_ = std::move(*entries);
    // A write still running when the app quits is finished first.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &KeyValueFile::flush);
}

KeyValueFile::~KeyValueFile() {
    flush();
}

std::optional<QByteArray> KeyValueFile::readBytes() const {
    QFile file(path_);
    if (file.open(QIODevice::ReadOnly)) return file.readAll();
    if (!file.exists()) return std::nullopt;
    return QByteArray();
}

bool KeyValueFile::keepAside(const QString &reason) {
    const QString kept = nextKeptCopy(path_);
    QFile file(path_);
    if (!file.rename(kept)) {
        SettingsFileProblems::shared().cannotKeepAside(path_, reason, file.errorString());
        return false;
    }
    QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QList<KeptCopy> copies = keptCopies(path_);
    for (qsizetype i = 0; i + kKeptUnreadableCopies < copies.size(); ++i)
        QFile::remove(copies.at(i).path);
    SettingsFileProblems::shared().keptAside(path_, kept, reason);
    return true;
}

std::optional<QByteArray> KeyValueFile::data(const QString &key) const {
    const auto it = entries_.bytes.constFind(key);
    if (it == entries_.bytes.constEnd()) return std::nullopt;
    return *it;
}

void KeyValueFile::setData(const QString &key, const QByteArray &bytes) {
    mutate(key, [&](Entries &entries) {
        entries.values.erase(key.toStdString());
        entries.bytes.insert(key, bytes);
        return true;
    });
}

std::optional<nlohmann::json> KeyValueFile::value(const QString &key) const {
    const auto it = entries_.values.find(key.toStdString());
    if (it == entries_.values.end()) return std::nullopt;
    return *it;
}

void KeyValueFile::setValue(const QString &key, const nlohmann::json &value) {
    mutate(key, [&](Entries &entries) {
        entries.bytes.remove(key);
        entries.values[key.toStdString()] = value;
        return true;
    });
}

void KeyValueFile::remove(const QString &key) {
    mutate(key, [&](Entries &entries) {
        const bool hadBytes = entries.bytes.remove(key);
        return entries.values.erase(key.toStdString()) > 0 || hadBytes;
    });
}

std::optional<nlohmann::json>
KeyValueFile::takeValue(const QString &key, const std::function<bool(const nlohmann::json &)> &accept) {
    finishWrite(); // so the change below is applied to the file, not queued behind a write
    std::optional<nlohmann::json> taken;
    mutate(key, [&](Entries &entries) {
        const auto it = entries.values.find(key.toStdString());
        if (it == entries.values.end() || !accept(*it)) return false;
        taken = std::move(*it);
        entries.values.erase(it);
        return true;
    });
    return taken;
}

bool KeyValueFile::contains(const QString &key) const {
    return entries_.bytes.contains(key) || entries_.values.contains(key.toStdString());
}

QStringList KeyValueFile::keys() const {
    QStringList out = entries_.bytes.keys();
    for (const auto &[key, value] : entries_.values.items())
        out << QString::fromStdString(key);
    return out;
}

void KeyValueFile::flush() {
    finishWrite();
    if (!pending_.isEmpty()) {
        save({}, {});
        finishWrite();
    }
}

void KeyValueFile::finishWrite() {
    if (writing_.valid()) tookWrite(writing_.get());
}

void KeyValueFile::tookWrite(Written written) {
    if (!written.ok) {
        // The changes stay in memory and go with the next save that succeeds.
        SettingsFileProblems::shared().cannotSave(path_, written.error);
        return;
    }
    lastBytes_ = std::move(written.bytes);
    lastStamp_ = written.stamp;
}

void KeyValueFile::onWriteFinished(quint64 write) {
    // The thread announces itself just before its future becomes ready, so this may run a moment
    // early: waiting is then brief, and returning would leave later changes unsaved for good.
    if (!writing_.valid() || write != writeSerial_) return;
    finishWrite();
    if (!pending_.isEmpty()) save({}, {});
}

bool KeyValueFile::mutate(const QString &key, const Change &change) {
    if (writing_.valid() && writing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (!change(entries_)) return false;
        pending_.insert(key);
        Q_EMIT changed(key);
        return true;
    }
    if (!save(key, change)) return false;
    Q_EMIT changed(key);
    return true;
}

bool KeyValueFile::save(const QString &key, const Change &change) {
    finishWrite(); // one write at a time, in order
    QDir().mkpath(QFileInfo(path_).absolutePath());
    const auto lock = lockFile(path_);
    // Only a file that changed since our last read or write is read again: the channel cache makes
    // it many megabytes, too much to read on every change of a small key.
    if (const Stamp stamp = stampOf(path_); stamp != lastStamp_) {
        const std::optional<QByteArray> current = readBytes();
        lastStamp_ = stamp;
        const QByteArray bytes = current.value_or(QByteArray());
        std::optional<Entries> next;
        if (bytes != lastBytes_) next = current ? parse(*current) : Entries{};
        if (bytes != lastBytes_ && !next) {
            // Someone left a file we cannot read: it is kept, and ours replace it.
            keepAside(damage(bytes));
            lastBytes_.clear();
        } else if (next) {
            const Entries mine = entries_;
            for (const QString &changedKey : absorb(bytes, std::move(*next)))
                if (changedKey != key && !pending_.contains(changedKey) && !unreported_.contains(changedKey))
                    unreported_ << changedKey;
            for (const QString &unsaved : std::as_const(pending_)) {
                const std::string name = unsaved.toStdString();
                entries_.bytes.remove(unsaved);
                entries_.values.erase(name);
                if (const auto it = mine.bytes.constFind(unsaved); it != mine.bytes.constEnd())
                    entries_.bytes.insert(unsaved, *it);
                if (const auto it = mine.values.find(name); it != mine.values.end())
                    entries_.values[name] = *it;
            }
        }
    }
    if (change && !change(entries_) && pending_.isEmpty()) return false;
    pending_.clear();

    // The whole file counts: a large values section costs as much to write as large bytes. The last
    // file's size stands for the values, which only serialising would measure.
    qsizetype size = 0;
    for (const QByteArray &bytes : std::as_const(entries_.bytes))
        size += bytes.size();
    size = std::max(size, lastBytes_.size());
    // The entries are copied by reference count only; the lock is released after the write.
    const auto write = [entries = entries_, path = path_, lock]() {
        Written written;
        written.bytes = serialize(entries);
        written.ok = paths::writePrivateFile(path, written.bytes, &written.error);
        written.stamp = stampOf(path); // still under the lock: nobody else wrote since
        lock->unlock();
        return written;
    };
    if (size < kBackgroundWriteBytes) {
        tookWrite(write());
    } else {
        const quint64 serial = ++writeSerial_;
        writing_ = std::async(std::launch::async, [this, write, serial] {
            Written written = write();
            // The destructor waits for this thread, so the object is still there.
            QMetaObject::invokeMethod(
                this, [this, serial] { onWriteFinished(serial); }, Qt::QueuedConnection);
            return written;
        });
    }
    return true;
}

QStringList KeyValueFile::absorb(const QByteArray &bytes, Entries next) {
    lastBytes_ = bytes;
    QStringList changedKeys;
    for (auto it = next.bytes.cbegin(); it != next.bytes.cend(); ++it)
        if (entries_.bytes.value(it.key()) != it.value() || !entries_.bytes.contains(it.key()))
            changedKeys << it.key();
    for (auto it = entries_.bytes.cbegin(); it != entries_.bytes.cend(); ++it)
        if (!next.bytes.contains(it.key())) changedKeys << it.key();
    for (const auto &[key, value] : next.values.items())
        if (!entries_.values.contains(key) || entries_.values[key] != value)
            changedKeys << QString::fromStdString(key);
    for (const auto &[key, value] : entries_.values.items())
        if (!next.values.contains(key)) changedKeys << QString::fromStdString(key);
    changedKeys.removeDuplicates();
    entries_ = std::move(next);
    return changedKeys;
}

QStringList KeyValueFile::reload() {
    flush();
    QStringList changedKeys = std::exchange(unreported_, {});
    const Stamp stamp = stampOf(path_);
    const std::optional<QByteArray> current = readBytes();
    const QByteArray bytes = current.value_or(QByteArray());
    std::optional<Entries> next;
    if (bytes != lastBytes_) next = current ? parse(*current) : Entries{};
    if (bytes != lastBytes_ && !next) {
        // Another writer left a file we cannot read: saving moves it aside and puts ours back.
        save({}, {});
        finishWrite();
    } else {
        lastStamp_ = stamp;
        if (next) changedKeys << absorb(bytes, std::move(*next));
    }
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

#include "moc_KeyValueFile.cpp"
