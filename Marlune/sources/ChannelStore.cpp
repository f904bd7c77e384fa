#include "Marlune/sources/ChannelStore.h"

#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/sources/ChannelCacheFile.h"
#include "Marlune/sources/Playlist.h"
#include "Marlune/sources/ProviderClient.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

bool isFresh(const ChannelCache &cache, const QString &serverUrl, double now) {
    return cache.serverUrl == serverUrl && now - cache.ts < ChannelStore::kCacheLifetimeSeconds;
}

// What the window's lists ask of the core as soon as the channels are published (their canonical
// order and genres, memoised by their last list), worked out here on the file worker so that the
// main thread finds the answers ready.
void prepareForLists(const QList<Channel> &channels) {
    LogoCache::sxmCanonicalOrder(channels);
    SxmGenres::group(channels);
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
    : QObject(parent), settings_(settings), http_(http), defaults_(defaults), clock_(clock),
      cachePath_(QFileInfo(defaults.filePath()).dir().filePath(QLatin1String(channelcache::kFileName))) {
    // One worker, so reads, writes and removals of the file happen in the order they were asked for.
    fileWorker_.setMaxThreadCount(1);
    // The first load's cache is read now, while the window is still being made.
    startupRead_ = readCache();
}

ChannelStore::~ChannelStore() {
    fileWorker_.waitForDone(); // a cache being written is finished, not torn
}

QFuture<ChannelStore::CacheRead> ChannelStore::readCache() {
    // A cache still in the user defaults (where earlier versions kept it) is moved into its file.
    if (auto old = defaults_.data(QLatin1String(kChannelCacheKey))) {
        return QtConcurrent::run(&fileWorker_, [path = cachePath_, json = std::move(*old)] {
            CacheRead read{channelcache::decodeSettingsForm(json), true, false};
            read.moved = read.cache && channelcache::writeFile(path, *read.cache);
            if (read.cache) prepareForLists(read.cache->channels);
            return read;
        });
    }
    return QtConcurrent::run(&fileWorker_, [path = cachePath_] {
        CacheRead read{channelcache::readFile(path), false, false};
        if (read.cache) prepareForLists(read.cache->channels);
        return read;
    });
}

void ChannelStore::tookCacheRead(const CacheRead &read) {
    // The old key goes once the file holds its channels; an unreadable old cache is dropped with it.
    if (read.fromDefaults && (read.moved || !read.cache)) defaults_.remove(QLatin1String(kChannelCacheKey));
}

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
    QFuture<CacheRead> reading = startupRead_.isValid() ? std::exchange(startupRead_, {}) : readCache();
    CacheRead read = co_await reading;
    if (!self) co_return;
    tookCacheRead(read);
    if (!isCurrent(generation)) co_return;
    std::optional<ChannelCache> cache = std::move(read.cache);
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
        // Encoded and written by the file worker; the window goes on meanwhile.
        QFuture<bool> writing = writeCache(ChannelCache{secondsSinceEpoch(clock_), serverUrl, channels_});
        co_await writing;
        if (!self || !isCurrent(generation)) co_return;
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
    startupRead_ = {};
    defaults_.remove(QLatin1String(kChannelCacheKey));
    (void)QtConcurrent::run(&fileWorker_, [path = cachePath_] { channelcache::removeFile(path); });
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
    fileWorker_.waitForDone();
    std::optional<ChannelCache> cache;
    if (const auto old = defaults_.data(QLatin1String(kChannelCacheKey)))
        cache = channelcache::decodeSettingsForm(*old);
    else
        cache = channelcache::readFile(cachePath_);
    if (!cache || !isFresh(*cache, settings_.activeSourceSettings().serverUrl, secondsSinceEpoch(clock_)))
        return std::nullopt;
    return std::move(cache->channels);
}

void ChannelStore::saveChannelCache(const QList<Channel> &channels, const QString &serverUrl) {
    writeCache(ChannelCache{secondsSinceEpoch(clock_), serverUrl, channels}).waitForFinished();
}

QFuture<bool> ChannelStore::writeCache(ChannelCache cache) {
    // Whatever was read before this write is outdated, and the old key must not be moved over it.
    startupRead_ = {};
    if (defaults_.contains(QLatin1String(kChannelCacheKey)))
        defaults_.remove(QLatin1String(kChannelCacheKey));
    return QtConcurrent::run(&fileWorker_, [path = cachePath_, cache = std::move(cache)] {
        return channelcache::writeFile(path, cache);
    });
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

#include "moc_ChannelStore.cpp"
