#include "Marlune/sources/ChannelStore.h"

#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/sources/Playlist.h"
#include "Marlune/sources/ProviderClient.h"

#include <QFuture>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

struct ChannelCache {
    double ts = 0;
    QString serverUrl;
    QList<Channel> channels;
};

// Caches this big are decoded and encoded on a worker thread.
constexpr qsizetype kOffThreadCacheBytes = 256 * 1024;
constexpr qsizetype kOffThreadChannels = 2000;

// Reads the cache straight from the JSON events, without a JSON tree in between (a cache of
// 50,000 channels is read in a fraction of the time). As strict as the record: every channel needs
// its five texts, ts a number and serverUrl a text; other members are ignored.
class ChannelCacheReader final : public nlohmann::json_sax<Json> {
public:
    ChannelCache cache;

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
            seen_ |= 1 << field;
            return true;
        }
        return scalar(true);
    }
    bool start_object(std::size_t) override {
        if (depth_ == 0) return ++depth_, true;
        if (inChannelsArray()) {
            current_ = Channel();
            seen_ = 0;
            return ++depth_, true;
        }
        if (!nestedAllowed()) return false;
        return ++depth_, true;
    }
    bool end_object() override {
        if (inChannelObject()) {
            if (seen_ != 0x1F) return false;
            cache.channels.append(std::move(current_));
        }
        return --depth_, true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 1 && key_ == "channels") {
            channelsDepth_ = ++depth_;
            return true;
        }
        if (depth_ == 0 || !nestedAllowed()) return false;
        return ++depth_, true;
    }
    bool end_array() override {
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
    bool nestedAllowed() const {
        if (inChannelsArray()) return false;
        if (inChannelObject()) return channelField() < 0;
        return !(depth_ == 1 && (key_ == "serverUrl" || key_ == "ts"));
    }

    int depth_ = 0;
    int channelsDepth_ = -1;
    std::string key_;
    Channel current_;
    int seen_ = 0;
    bool haveTs_ = false;
    bool haveServer_ = false;
    bool haveChannels_ = false;
};

std::optional<ChannelCache> decodeChannelCache(const QByteArray &bytes) {
    ChannelCacheReader reader;
    const bool ok = Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader);
    if (!ok || !reader.complete()) return std::nullopt;
    return std::move(reader.cache);
}

void appendJsonString(QByteArray &out, const QString &text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

// {"ts":..,"serverUrl":..,"channels":[{"id","name","logo","catName","url"}...]}, written directly:
// a cache of 100,000 channels is written without building a JSON tree first.
QByteArray encodeChannelCache(double ts, const QString &serverUrl, const QList<Channel> &channels) {
    QByteArray out;
    out.reserve(channels.size() * 200 + 128);
    out += "{\"ts\":";
    out += QByteArray::fromStdString(Json(ts).dump());
    out += ",\"serverUrl\":";
    appendJsonString(out, serverUrl);
    out += ",\"channels\":[";
    for (qsizetype i = 0; i < channels.size(); ++i) {
        const Channel &c = channels[i];
        out += i ? ",{\"id\":" : "{\"id\":";
        appendJsonString(out, c.id);
        out += ",\"name\":";
        appendJsonString(out, c.name);
        out += ",\"logo\":";
        appendJsonString(out, c.logo);
        out += ",\"catName\":";
        appendJsonString(out, c.catName);
        out += ",\"url\":";
        appendJsonString(out, c.url);
        out += '}';
    }
    out += "]}";
    return out;
}

bool isFresh(const ChannelCache &cache, const QString &serverUrl, double now) {
    return cache.serverUrl == serverUrl && now - cache.ts < ChannelStore::kCacheLifetimeSeconds;
}

double secondsSinceEpoch(const Clock &clock) {
    return double(clock.now().toMSecsSinceEpoch()) / 1000.0;
}

// "Radio:" and the white space after it, at the start of a provider's stream name.
QString stripRadioPrefix(const QString &name) {
    static const QRegularExpression prefix(u"^Radio:\\s*"_s,
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString out = name;
    return out.remove(prefix);
}

} // namespace

ChannelStore::ChannelStore(SettingsStore &settings, HttpClient &http, UserDefaults &defaults, Clock &clock,
                           QObject *parent)
    : QObject(parent), settings_(settings), http_(http), defaults_(defaults), clock_(clock) {}

QCoro::Task<> ChannelStore::load() {
    if (!settings_.hasPrimarySource()) co_return;
    const quint64 generation = ++generation_;
    const QPointer<ChannelStore> self(this);

    setError(std::nullopt);
    setLoading(true);
    loadEPGCache();

    // Read once: a provider switched mid-load must not mix into this load's requests or cache.
    const AppSettings active = settings_.activeSourceSettings();
    const QString serverUrl = active.serverUrl;
    std::optional<ChannelCache> cache;
    if (const auto bytes = defaults_.data(QLatin1String(kChannelCacheKey))) {
        if (bytes->size() < kOffThreadCacheBytes) {
            cache = decodeChannelCache(*bytes);
        } else {
            const QByteArray data = *bytes;
            QFuture<std::optional<ChannelCache>> future = QtConcurrent::run(decodeChannelCache, data);
            cache = co_await future;
            if (!self || !isCurrent(generation)) co_return;
        }
    }
    if (cache && isFresh(*cache, serverUrl, secondsSinceEpoch(clock_))) {
        setChannels(std::move(cache->channels));
        setLoading(false);
        co_await preloadEPG(generation);
        co_return;
    }

    defaults_.remove(QLatin1String(kEPGCacheKey));
    clearEPG();
    SourceResult<QList<Channel>> fetched = co_await fetchChannels(active);
    if (!self || !isCurrent(generation)) co_return; // closed, or a newer load (another provider) won

    if (fetched) {
        setChannels(std::move(*fetched));
        if (channels_.size() < kOffThreadChannels) {
            saveChannelCache(channels_, serverUrl);
        } else {
            QFuture<QByteArray> encoding =
                QtConcurrent::run(encodeChannelCache, secondsSinceEpoch(clock_), serverUrl, channels_);
            const QByteArray bytes = co_await encoding;
            if (!self || !isCurrent(generation)) co_return;
            defaults_.setData(QLatin1String(kChannelCacheKey), bytes);
        }
        setLoading(false);
        if (!channels_.isEmpty()) co_await preloadEPG(generation);
        co_return;
    }
    const SourceFailure &failure = fetched.failure();
    setError(failure.userMessage());
    ErrorLog::shared().log(u"channels"_s, u"error"_s, u"fetchChannels failed: "_s + failure.description());
    setLoading(false);
    if (!channels_.isEmpty()) co_await preloadEPG(generation);
}

QCoro::Task<> ChannelStore::reload() {
    ++generation_; // whatever load still runs must not publish into the emptied lists
    defaults_.remove(QLatin1String(kChannelCacheKey));
    defaults_.remove(QLatin1String(kEPGCacheKey));
    clearEPG();
    setChannels({});
    setLoading(false); // a superseded load no longer ends it
    co_await load();
}

QCoro::Task<SourceResult<QList<Channel>>> ChannelStore::fetchChannels(AppSettings active) {
    if (isPlaylistSource(active)) {
        SourceResult<QList<Channel>> channels = co_await fetchFromPlaylist(active.serverUrl);
        co_return channels;
    }
    SourceResult<QList<Channel>> channels = co_await fetchFromProviderAPI(active);
    co_return channels;
}

QCoro::Task<SourceResult<QList<Channel>>> ChannelStore::fetchFromProviderAPI(AppSettings active) {
    const QPointer<ChannelStore> self(this);
    const auto categories = co_await playerApiRequest<std::vector<LiveCategory>>(
        http_, QLatin1String(provider::kLiveCategories), QString(), active);
    if (!categories) co_return categories.failure();
    if (!self) co_return HttpError::cancelled(); // the store is gone; nobody reads this

    std::vector<LiveCategory> kept;
    QStringList available;
    for (const LiveCategory &category : *categories) {
        available.append(category.category_name);
        if (LogoCache::classifyCategory(category.category_name) == u"sxm") kept.push_back(category);
    }
    if (kept.empty()) co_return APIError::noCategories(u"SiriusXM"_s, available);

    const QString base = trimSlashes(active.serverUrl);
    QList<Channel> channels;
    for (const LiveCategory &category : kept) {
        const auto streams = co_await playerApiRequest<std::vector<LiveStream>>(
            http_, QLatin1String(provider::kLiveStreams),
            u"category_id="_s + percentEncoded(category.category_id), active);
        if (!streams) co_return streams.failure();
        if (!self) co_return HttpError::cancelled(); // the store is gone; nobody reads this
        for (const LiveStream &stream : *streams) {
            channels.append(
                Channel{QString::number(stream.stream_id), stripRadioPrefix(stream.name),
                        stream.stream_icon.value_or(QString()), category.category_name,
                        providerStreamURL(base, active.username, active.password, stream.stream_id)});
        }
    }
    co_return channels;
}

QCoro::Task<SourceResult<QList<Channel>>> ChannelStore::fetchFromPlaylist(QString url) {
    const SourceResult<QString> text = co_await fetchPlaylistText(http_, url);
    if (!text) {
        // A refused redirect to plain http says so; other transport failures show like any other
        // playlist failure, as a network error.
        const HttpError *transport = text.failure().transportError();
        if (transport && transport->insecureRedirect) co_return text.failure();
        co_return text.failure().asAPIError();
    }
    QList<Channel> channels = co_await parseM3UOffThread(*text);
    co_return channels;
}

std::optional<QList<Channel>> ChannelStore::loadChannelCache() const {
    const auto bytes = defaults_.data(QLatin1String(kChannelCacheKey));
    if (!bytes) return std::nullopt;
    auto cache = decodeChannelCache(*bytes);
    if (!cache || !isFresh(*cache, settings_.activeSourceSettings().serverUrl, secondsSinceEpoch(clock_)))
        return std::nullopt;
    return std::move(cache->channels);
}

void ChannelStore::saveChannelCache(const QList<Channel> &channels, const QString &serverUrl) {
    defaults_.setData(QLatin1String(kChannelCacheKey),
                      encodeChannelCache(secondsSinceEpoch(clock_), serverUrl, channels));
}

void ChannelStore::setChannels(QList<Channel> channels) {
    channels_ = std::move(channels);
    Q_EMIT channelsChanged();
}

void ChannelStore::setLoading(bool loading) {
    if (isLoading_ == loading) return;
    isLoading_ = loading;
    Q_EMIT isLoadingChanged();
}

void ChannelStore::setError(std::optional<QString> error) {
    if (error_ == error) return;
    error_ = std::move(error);
    Q_EMIT errorChanged();
}

void ChannelStore::setEPGStatus(const QString &status) {
    if (epgStatus_ == status) return;
    epgStatus_ = status;
    Q_EMIT epgStatusChanged();
}

void ChannelStore::clearEPG() {
    if (epgMap_.isEmpty()) return;
    epgMap_.clear();
    Q_EMIT epgMapChanged();
}

} // namespace marlune::app
