/*
 * Turns a channel cache into checksummed bytes and back, and also accepts an older JSON form of
 * the same data. Encoding appends the fields in a fixed order to one buffer, then adds a checksum
 * of that buffer. Decoding tests the leading bytes and the checksum before it reads a field, and
 * its reads must mirror the order in which encoding wrote them. The JSON path builds the same
 * structure from parser events. Bad input on either path gives an empty optional, not a partial
 * cache. The file functions are thin wrappers around these conversions.
 */
#include "Marlune/sources/ChannelCacheFile.h"

#include "Marlune/model/JsonCoding.h"
#include "Marlune/platform/Paths.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace marlune::app::channelcache {

namespace {

constexpr char kMagic[8] = {'M', 'L', 'N', 'C', 'H', 'C', 0, 1};
// Must stay the size of the quint64 that encode() appends and decode() copies out.
constexpr qsizetype kChecksumBytes = 8;

// FNV-1a over 8-byte words: a few milliseconds for a 50,000-channel file, enough to tell a torn or
// damaged file from a whole one (it is no defence against a crafted file, which needs none here).
quint64 checksum(QByteArrayView bytes) {
    quint64 hash = 14695981039346656037ull;
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    for (; left >= 8; p += 8, left -= 8) {
        // Copied instead of cast, because `p` need not be aligned for a quint64.
        quint64 word;
        std::memcpy(&word, p, 8);
        hash = (hash ^ word) * 1099511628211ull;
    }
    // The last 0 to 7 bytes go in singly: 20 bytes make two word steps and four byte steps.
    for (; left > 0; ++p, --left)
        hash = (hash ^ quint8(*p)) * 1099511628211ull;
    return hash;
}

class Writer {
public:
    // The capacity is an estimate; a larger result just makes the buffer grow.
    explicit Writer(qsizetype capacity) { out_.reserve(capacity); }
    void raw(const void *data, qsizetype size) { out_.append(static_cast<const char *>(data), size); }
    template <class T> void number(T value) {
        const T le = qToLittleEndian(value);
        raw(&le, sizeof le);
    }
    // "abc" takes 10 bytes: 4 for the length and 6 for its units. A null and an empty string are
    // both written as length 0, so the difference is lost.
    void text(const QString &s) {
        number(quint32(s.size()));
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            raw(s.constData(), s.size() * 2);
        } else {
            for (const QChar c : s)
                number(quint16(c.unicode()));
        }
    }
    QByteArray take() { return std::move(out_); }

private:
    QByteArray out_;
};

// A bounds-checked cursor over bytes it does not own, which must outlive it. Failure is sticky:
// after it, numbers read as zero and texts as empty, so a caller can do several reads and test
// ok() once.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    bool ok() const { return ok_; }
    template <class T> T number() {
        T value{};
        if (end_ - p_ < qsizetype(sizeof value)) return fail(), value;
        std::memcpy(&value, p_, sizeof value);
        p_ += sizeof value;
        return qFromLittleEndian(value);
    }
    QString text() {
        const quint32 length = number<quint32>();
        // The bytes left are halved because doubling a 32-bit length could wrap: 0x80000000 * 2
        // gives 0 and would pass. The test also comes before the allocation, so a damaged length
        // cannot ask for a huge string.
        if (!ok_ || quint64(end_ - p_) / 2 < length) return fail(), QString();
        if (length == 0) return QString();
        QString s(qsizetype(length), Qt::Uninitialized);
        std::memcpy(s.data(), p_, std::size_t(length) * 2);
        if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN) {
            for (QChar &c : s)
                c = QChar(qFromLittleEndian(c.unicode()));
        }
        p_ += std::size_t(length) * 2;
        return s;
    }
    // The next text when it equals `previous` (then shared with it, no allocation), else a new one.
    QString textLike(const QString &previous) {
        // Kept because the length has to be consumed before the texts can be compared.
        const char *at = p_;
        const quint32 length = number<quint32>();
        if (ok_ && length == quint32(previous.size()) && quint64(end_ - p_) / 2 >= length &&
            std::memcmp(p_, previous.constData(), std::size_t(length) * 2) == 0 &&
            Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            p_ += std::size_t(length) * 2;
            return previous;
        }
        // Steps back so that text() reads the length again. If that length was itself cut short,
        // ok_ is already false and text() fails as well.
        p_ = at;
        return text();
    }
    bool atEnd() const { return p_ == end_; }
    qsizetype left() const { return end_ - p_; }

private:
    // Moving to the end makes later reads fail too, but it also makes atEnd() true, so atEnd()
    // alone does not prove success.
    void fail() {
        ok_ = false;
        p_ = end_;
    }
    const char *p_;
    const char *end_;
    bool ok_ = true;
};

// Reads the cache straight from the JSON events, without a JSON tree in between (a cache of
// 50,000 channels is read in a fraction of the time). As strict as the record: every channel needs
// its five texts, ts a number and serverUrl a text; other members are ignored.
class ChannelCacheReader final : public nlohmann::json_sax<Json> {
public:
    ChannelCache cache;

    // Needed besides a successful parse, since `{}` is valid JSON but sets none of these flags.
    bool complete() const { return haveTs_ && haveServer_ && haveChannels_; }

    bool null() override { return scalar(false); }
    bool boolean(bool) override { return scalar(false); }
    bool number_integer(number_integer_t v) override { return number(double(v)); }
    bool number_unsigned(number_unsigned_t v) override { return number(double(v)); }
    bool number_float(number_float_t v, const string_t &) override { return number(v); }
    bool binary(binary_t &) override { return false; }
    bool string(string_t &v) override {
        if (depth_ == 1 && key_ == "serverUrl") {
            cache.serverUrl = QString::fromUtf8(v.data(), qsizetype(v.size()));
            haveServer_ = true;
            return true;
        }
        if (inChannelObject()) {
            const int field = channelField();
            if (field < 0) return true;
            QString text = QString::fromUtf8(v.data(), qsizetype(v.size()));
            switch (field) {
            case 0:
                current_.id = std::move(text);
                break;
            case 1:
                current_.name = std::move(text);
                break;
            case 2:
                current_.logo = std::move(text);
                break;
            case 3:
                current_.catName = std::move(text);
                break;
            default:
                current_.url = std::move(text);
                break;
            }
            // One bit per field, so a repeated "id" overwrites the text but cannot stand in for a
            // missing "url".
            seen_ |= 1 << field;
            return true;
        }
        // Other texts follow the rules for scalars: refused as "ts", as "channels" or directly
        // inside the channels array, ignored elsewhere.
        return scalar(true);
    }
    bool start_object(std::size_t) override {
        if (depth_ == 0) return ++depth_, true;
        if (inChannelsArray()) {
            // A fresh channel is needed here because end_object() moved the previous one out.
            current_ = Channel();
            seen_ = 0;
            return ++depth_, true;
        }
        if (!nestedAllowed()) return false;
        return ++depth_, true;
    }
    bool end_object() override {
        if (inChannelObject()) {
            // 0x1F is the five field bits together. A channel without "url" reaches 0x0F, and
            // returning false ends the whole parse, not just that channel.
            if (seen_ != 0x1F) return false;
            cache.channels.append(std::move(current_));
        }
        return --depth_, true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 1 && key_ == "channels") {
            // The root object is depth 1, so this becomes 2 and the channel objects inside are at
            // depth 3.
            channelsDepth_ = ++depth_;
            return true;
        }
        if (depth_ == 0 || !nestedAllowed()) return false;
        return ++depth_, true;
    }
    bool end_array() override {
        // Arrays nested in ignored members lie deeper and do not match, so they cannot end the
        // channel list early.
        if (depth_ == channelsDepth_) {
            haveChannels_ = true;
            channelsDepth_ = -1;
        }
        return --depth_, true;
    }
    bool key(string_t &k) override {
        key_ = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override {
        return false;
    }

private:
    bool inChannelsArray() const { return depth_ == channelsDepth_; }
    // The first test matters while no channels array is open: channelsDepth_ is then -1, and -1 +
    // 1 would match depth 0, outside the root object.
    bool inChannelObject() const { return channelsDepth_ > 0 && depth_ == channelsDepth_ + 1; }
    int channelField() const {
        static const char *const kFields[] = {"id", "name", "logo", "catName", "url"};
        for (int i = 0; i < 5; ++i)
            if (key_ == kFields[i]) return i;
        return -1;
    }
    // A value that is no text: allowed only under a member nobody reads.
    bool scalar(bool) {
        if (inChannelsArray()) return false;
        if (inChannelObject()) return channelField() < 0;
        if (depth_ == 1 && (key_ == "serverUrl" || key_ == "ts" || key_ == "channels")) return false;
        return true;
    }
    bool number(double v) {
        if (depth_ == 1 && key_ == "ts") {
            cache.ts = v;
            haveTs_ = true;
            return true;
        }
        return scalar(false);
    }
    // An object under "channels" is let through here, but it does not set haveChannels_, so
    // complete() still turns down a document with no channels array.
    bool nestedAllowed() const {
        if (inChannelsArray()) return false;
        if (inChannelObject()) return channelField() < 0;
        return !(depth_ == 1 && (key_ == "serverUrl" || key_ == "ts"));
    }

    int depth_ = 0;
    // -1 while no channels array is open, otherwise the value of depth_ directly inside it.
    int channelsDepth_ = -1;
    std::string key_;
    Channel current_;
    int seen_ = 0;
    bool haveTs_ = false;
    bool haveServer_ = false;
    bool haveChannels_ = false;
};

} // namespace

QByteArray encode(const ChannelCache &cache) {
    // Avoids repeated growth for long lists. Of 180 bytes per channel, the five lengths take 20,
    // leaving room for 80 UTF-16 units; longer texts still fit by growing the buffer.
    Writer out(cache.channels.size() * 180 + cache.serverUrl.size() * 2 + 64);
    out.raw(kMagic, sizeof kMagic);
    out.number(cache.ts);
    out.text(cache.serverUrl);
    out.number(quint32(cache.channels.size()));
    for (const Channel &c : cache.channels) {
        out.text(c.id);
        out.text(c.name);
        out.text(c.logo);
        out.text(c.catName);
        out.text(c.url);
    }
    QByteArray bytes = out.take();
    // Computed before the append, so the sum covers the leading magic and all fields but not
    // itself.
    const quint64 sum = qToLittleEndian(checksum(bytes));
    bytes.append(reinterpret_cast<const char *>(&sum), sizeof sum);
    return bytes;
}

std::optional<ChannelCache> decode(QByteArrayView bytes) {
    // At least 16 bytes are needed, which keeps the magic comparison and the subtraction below in
    // range.
    if (bytes.size() < qsizetype(sizeof kMagic) + kChecksumBytes) return std::nullopt;
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    const QByteArrayView body = bytes.first(bytes.size() - kChecksumBytes);
    quint64 stored;
    std::memcpy(&stored, bytes.data() + body.size(), sizeof stored);
    if (qFromLittleEndian(stored) != checksum(body)) return std::nullopt;

    // The view starts after the magic and stops before the checksum, so atEnd() means that the
    // fields filled the body exactly.
    Reader in(body.sliced(sizeof kMagic));
    ChannelCache cache;
    cache.ts = in.number<double>();
    cache.serverUrl = in.text();
    const quint32 count = in.number<quint32>();
    // Each channel takes at least five lengths: a count beyond that is damage, not a reason to reserve.
    if (!in.ok() || quint64(in.left()) / 20 < count) return std::nullopt;
    // The check above bounds this by the input size: 100 bytes left allow at most 5 channels.
    cache.channels.reserve(qsizetype(count));
    // Gives the first channel, which has no neighbour, empty texts to compare with.
    const Channel none;
    for (quint32 i = 0; i < count && in.ok(); ++i) {
        // Neighbours mostly share their category (and often an empty logo): share those texts.
        const Channel &previous = cache.channels.isEmpty() ? none : cache.channels.constLast();
        Channel c;
        c.id = in.text();
        c.name = in.text();
        c.logo = in.textLike(previous.logo);
        c.catName = in.textLike(previous.catName);
        c.url = in.text();
        // Appended after the last use of `previous`, which refers into this same list.
        cache.channels.append(std::move(c));
    }
    // Both tests are needed: a failed read also stands at the end, and a good read may leave
    // unread bytes behind the last channel.
    if (!in.ok() || !in.atEnd()) return std::nullopt;
    return cache;
}

std::optional<ChannelCache> decodeSettingsForm(QByteArrayView json) {
    ChannelCacheReader reader;
    // A callback that returns false stops the parser, and malformed JSON does so through
    // parse_error() instead of an exception.
    const bool ok = Json::sax_parse(json.begin(), json.end(), &reader);
    if (!ok || !reader.complete()) return std::nullopt;
    // The explicit move avoids copying the cache, as a member of a local object is not moved by
    // itself on return.
    return std::move(reader.cache);
}

// The bytes read live until decode() returns, which is long enough because its texts are copies.
std::optional<ChannelCache> readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Read, not mapped: a file cut short by another program meanwhile must not bring the app down.
    return decode(file.readAll());
}

bool writeFile(const QString &path, const ChannelCache &cache) {
    return paths::writePrivateFile(path, encode(cache));
}

bool removeFile(const QString &path) {
    // An absent file counts as success; QFile::remove() alone would report false for it.
    return !QFile::exists(path) || QFile::remove(path);
}

} // namespace marlune::app::channelcache
