/*
 * Lists the provider's "mc" channels and tracks what is playing on them. load() fills channels_
 * from the provider. startMonitoring() follows the player and starts a poll of the service's crowd
 * feed, and needs a player provider set beforehand. Both recognition matches (handleMatch) and the
 * feed (refreshNowPlaying) write nowPlaying_, keyed by channel id, while crowdSnapshot_ holds the
 * feed itself, keyed by LogoCache::crowdKey(). Two separate counters, generation_ and
 * refreshGeneration_, keep outdated channel loads and feed answers from being published.
 */
#include "Marlune/sources/MusicChoiceStore.h"

#include "Marlune/model/APIError.h"
#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/model/ServiceAuth.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/sources/ProviderClient.h"
#include "Marlune/sources/SourcesLog.h"

#include <cmath>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

// Title, artist, "identified_at" and "age_s" are required, and their types are checked before
// anything is read. "art" may be absent or null, but any other value that is not a string rejects
// the entry.
std::optional<MusicChoiceStore::CrowdEntry> readCrowdEntry(const Json &value) {
    if (!value.is_object()) return std::nullopt;
    const auto title = value.find("title");
    const auto artist = value.find("artist");
    const auto identified = value.find("identified_at");
    const auto age = value.find("age_s");
    if (title == value.end() || !title->is_string() || artist == value.end() || !artist->is_string() ||
        identified == value.end() || !identified->is_number() || age == value.end() || !age->is_number())
        return std::nullopt;
    MusicChoiceStore::CrowdEntry entry;
    if (age->is_number_float()) {
        const double d = age->get<double>();
        // 12.0 is accepted as 12 and 12.5 is rejected. Infinity equals its own truncation, so it
        // needs the second test; NaN already fails the first, as it equals nothing.
        if (d != std::trunc(d) || !std::isfinite(d)) return std::nullopt; // "age_s" is a whole number
        entry.ageSeconds = qint64(d);
    } else {
        entry.ageSeconds = age->get<qint64>();
    }
    entry.title = title->get<QString>();
    entry.artist = artist->get<QString>();
    entry.identifiedAt = identified->get<double>();
    if (const auto art = value.find("art"); art != value.end() && !art->is_null()) {
        if (!art->is_string()) return std::nullopt;
        entry.art = art->get<QString>();
    }
    return entry;
}

// The whole feed, or nothing when any entry is unreadable.
std::optional<QHash<QString, MusicChoiceStore::CrowdEntry>> decodeCrowdFeed(const QByteArray &body) {
    // An empty object is a valid feed without entries, unlike nullopt, which makes the caller keep
    // what it has.
    const auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    QHash<QString, MusicChoiceStore::CrowdEntry> feed;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        auto entry = readCrowdEntry(it.value());
        if (!entry) return std::nullopt;
        feed.insert(QString::fromStdString(it.key()), std::move(*entry));
    }
    return feed;
}

// An unusable address costs only the picture: the entry's title and artist are still shown.
std::optional<QUrl> artURL(const std::optional<QString> &art) {
    if (!art) return std::nullopt;
    const QUrl url = outsideUrl(*art);
    if (!url.isValid() || url.isEmpty()) return std::nullopt;
    return url;
}

} // namespace

// The default providers give no channels and no player, so both can be called before the real ones
// are set.
MusicChoiceStore::MusicChoiceStore(SettingsStore &settings, HttpClient &http, Clock &clock,
                                   const RuntimeConfig &config, QObject *parent)
    : QObject(parent), settings_(settings), http_(http), clock_(clock), config_(config),
      allChannelsProvider_([] { return QList<Channel>(); }), playerProvider_([] { return nullptr; }) {}

MusicChoiceStore::~MusicChoiceStore() = default;

void MusicChoiceStore::setAllChannelsProvider(std::function<QList<Channel>()> provider) {
    // An empty function is replaced by the default, because calling an empty std::function throws.
    allChannelsProvider_ = provider ? std::move(provider) : [] { return QList<Channel>(); };
}

void MusicChoiceStore::setPlayerProvider(std::function<CrowdPlayer *()> provider) {
    playerProvider_ = provider ? std::move(provider) : [] { return static_cast<CrowdPlayer *>(nullptr); };
}

// Channels ---------------------------------------------------------------------------------------

QCoro::Task<> MusicChoiceStore::load() {
    // Without a primary source nothing changes: hasLoaded_, the error and the channels stay as
    // they are.
    if (!settings_.hasPrimarySource()) co_return;
    co_await fetchAndPublish(++generation_);
}

// Fetches the categories, then the streams of each matching category one after another, and
// publishes the whole list at the end. The store can be destroyed during any wait, so self is
// tested before members are used again.
QCoro::Task<> MusicChoiceStore::fetchAndPublish(quint64 generation) {
    const QPointer<MusicChoiceStore> self(this);
    setLoading(true);
    setError(std::nullopt);

    // Always the stored primary provider, whatever source is active.
    const AppSettings stored = settings_.settings();
    QList<Channel> result;
    std::optional<SourceFailure> failure;
    // A playlist provider has no player API to ask: it simply carries no Music Choice channels.
    if (!isPlaylistSource(stored)) {
        const auto categories = co_await playerApiRequest<std::vector<LiveCategory>>(
            http_, QLatin1String(provider::kLiveCategories), QString(), stored);
        if (!self) co_return;
        if (!categories) failure = categories.failure();
        const QString base = trimSlashes(stored.serverUrl);
        const std::vector<LiveCategory> none;
        // If the categories failed, the empty list skips the loop and the failure is handled
        // below.
        for (const LiveCategory &category : categories ? *categories : none) {
            // Decided by the category's name before its streams are requested, so other categories
            // cost no request. The streams are then filtered by their own names as well.
            if (LogoCache::classifyCategory(category.category_name) != u"mc") continue;
            const auto streams = co_await playerApiRequest<std::vector<LiveStream>>(
                http_, QLatin1String(provider::kLiveStreams),
                u"category_id="_s + percentEncoded(category.category_id), stored);
            if (!self) co_return;
            if (!streams) {
                // One failed category gives up the whole load; the channels gathered so far are
                // not published.
                failure = streams.failure();
                break;
            }
            for (const LiveStream &stream : *streams) {
                if (!LogoCache::isMusicChoice(stream.name)) continue;
                result.append(
                    Channel{QString::number(stream.stream_id), stream.name,
                            stream.stream_icon.value_or(QString()), category.category_name,
                            providerStreamURL(base, stored.username, stored.password, stream.stream_id)});
            }
        }
    }
    // The older load also leaves isLoading_ alone: the newer one is still running or has already
    // cleared it.
    if (generation != generation_) co_return; // a newer load publishes its own outcome

    // On failure channels_ keeps the last good list, so only the error changes.
    if (failure) {
        setError(failure->userMessage());
        ErrorLog::shared().log(u"mc"_s, u"error"_s, u"fetchChannels failed: "_s + failure->description());
    } else {
        channels_ = std::move(result);
        Q_EMIT channelsChanged();
    }
    // Loaded before no longer loading: nobody sees a started store as neither (the music tab would
    // go away for that moment).
    if (!hasLoaded_) {
        // Set after a failed load too: it means that a load has finished, not that it brought
        // channels.
        hasLoaded_ = true;
        Q_EMIT hasLoadedChanged();
    }
    setLoading(false);
}

void MusicChoiceStore::setLoading(bool loading) {
    if (isLoading_ == loading) return;
    isLoading_ = loading;
    Q_EMIT isLoadingChanged();
}

void MusicChoiceStore::setError(std::optional<QString> error) {
    if (error_ == error) return;
    error_ = std::move(error);
    Q_EMIT errorChanged();
}

// Crowd now-playing ------------------------------------------------------------------------------

QUrl MusicChoiceStore::serviceURL(const QString &path) const {
    const QString base = config_.apiBaseURL();
    if (base.isEmpty()) {
        // Static, so the warning appears once per process and not on each poll.
        static bool told = false;
        if (!std::exchange(told, true))
            qCWarning(lcSources).noquote()
                << u"[MusicChoice] no service API base URL (apiBaseURL) is configured: "
                   u"crowd now-playing and identify reports are off"_s;
        return {};
    }
    return QUrl(base + path, QUrl::StrictMode);
}

void MusicChoiceStore::startMonitoring() {
    // Once for the life of the store: a player that goes away must not let a second poll start.
    if (monitoring_) return;
    CrowdPlayer *player = playerProvider_();
    // monitoring_ is still false here, so a later call can try again once there is a player.
    if (!player) return;
    monitoring_ = true;
    player_ = player;
    connect(player, &CrowdPlayer::shazamMatchChanged, this, &MusicChoiceStore::onShazamMatchChanged);
    connect(player, &CrowdPlayer::currentChannelChanged, this, &MusicChoiceStore::onCurrentChannelChanged);
    // Following a value starts with its current state: a present match, and the channel always.
    onShazamMatchChanged();
    onCurrentChannelChanged();
    // The task is not awaited: the loop carries on by itself until the store is gone.
    pollLoop();
}

void MusicChoiceStore::onShazamMatchChanged() {
    if (!player_) return;
    const std::optional<TaggedMatch> match = player_->shazamMatch();
    // A missing match does not clear lastMatch_, so the sequence A, none, A handles A once.
    if (!match || match == lastMatch_) return; // absent values go before the comparison
    lastMatch_ = match;
    handleMatch(*match);
}

void MusicChoiceStore::onCurrentChannelChanged() {
    if (!player_) return;
    const std::optional<Channel> channel = player_->currentChannel();
    const std::optional<QString> id = channel ? std::optional<QString>(channel->id) : std::nullopt;
    // lastChannelKnown_ tells "not looked yet" from "no channel". The first call goes through even
    // when nothing is playing; a second one with still no channel stops here.
    if (lastChannelKnown_ && id == lastChannelId_) return;
    lastChannelKnown_ = true;
    lastChannelId_ = id;
    refreshNowPlaying();
}

QCoro::Task<> MusicChoiceStore::pollLoop() {
    const QPointer<MusicChoiceStore> self(this);
    Clock &clock = clock_;
    // Each wait is followed by a test of self, the sleep by this condition. The interval starts
    // once the refresh is done, so the loop's own requests do not overlap.
    while (self) {
        co_await self->refreshNowPlaying();
        if (!self) co_return;
        co_await clock.sleepFor(kPollInterval);
    }
}

void MusicChoiceStore::handleMatch(const TaggedMatch &match) {
    if (!player_) return;
    const QList<Channel> all = allChannelsProvider_();
    // A match for a channel that is no longer listed is dropped entirely: it is neither shown nor
    // reported.
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const Channel &c) { return c.id == match.channelId; });
    if (found == all.end()) return;
    const std::optional<Channel> current = player_->currentChannel();
    // The match may arrive after the user has switched. If it belongs to A while B is playing,
    // nowPlaying_ stays unchanged, but the report for A is still sent.
    if (current && current->id == found->id) {
        nowPlaying_.insert(found->id, match.track);
        Q_EMIT nowPlayingChanged();
    }
    postIdentify(LogoCache::crowdKey(found->name, found->url), match.track);
}

// The parameters are copies because handleMatch() does not wait for this coroutine, and its own
// values are gone when the request resumes.
QCoro::Task<> MusicChoiceStore::postIdentify(QString crowdKey, MCTrack track) {
    const QUrl url = serviceURL(u"/mc/identify"_s);
    if (url.isEmpty() || !url.isValid()) co_return;
    Json report{{"channel", crowdKey}, {"title", track.title}, {"artist", track.artist}};
    if (track.albumArtURL) report["art"] = track.albumArtURL->toString(QUrl::FullyEncoded);
    HttpRequest request{url};
    request.method = QByteArrayLiteral("POST");
    request.body = json::dump(report);
    request.timeout = kServiceTimeout;
    request.acceptAnyStatus = true;
    request.setHeader("Content-Type", "application/json");
    authorizeAPIRequest(request, config_);
    co_await http_.send(request); // the answer and any failure are ignored: the report is best effort
}

// Fetches the crowd feed and rebuilds nowPlaying_ from it. Runs from the poll and on each channel
// change; a failed request or an unreadable feed leaves both crowdSnapshot_ and nowPlaying_ as
// they were.
QCoro::Task<> MusicChoiceStore::refreshNowPlaying() {
    const QUrl url = serviceURL(u"/mc/now-playing"_s);
    if (url.isEmpty() || !url.isValid()) co_return;
    const QPointer<MusicChoiceStore> self(this);
    // Taken before sending, so the latest request wins: if request 5 is answered after request 6
    // has started, it finds refreshGeneration_ at 6 and stops.
    const quint64 generation = ++refreshGeneration_;
    HttpRequest request{url};
    request.timeout = kServiceTimeout;
    request.acceptAnyStatus = true;
    authorizeAPIRequest(request, config_);
    const HttpResult reply = co_await http_.send(request);
    // A channel change and the poll can overlap: an older answer must not replace a newer one.
    if (!self || generation != refreshGeneration_ || !reply) co_return;
    auto feed = decodeCrowdFeed(reply->body);
    if (!feed) co_return; // the next poll tries again

    // Read after the wait, so it is the channel playing now and not the one playing when the
    // request went out.
    const std::optional<Channel> current = player_ ? player_->currentChannel() : std::nullopt;
    crowdSnapshot_ = std::move(*feed);
    Q_EMIT crowdSnapshotChanged();

    // Built from scratch, so a channel that has left the feed loses its old entry; the playing
    // channel is the exception.
    QHash<QString, MCTrack> next;
    for (const Channel &channel : allChannelsProvider_()) {
        // The playing channel keeps what it has (a recognition match or an earlier crowd entry).
        if (current && current->id == channel.id) {
            // A playing channel without an entry falls through and takes the crowd's, if there is
            // one.
            if (const auto kept = nowPlaying_.constFind(channel.id); kept != nowPlaying_.constEnd()) {
                next.insert(channel.id, *kept);
                continue;
            }
        }
        // The feed does not know channel ids, so the lookup uses the same key that handleMatch()
        // reports under.
        const auto entry = crowdSnapshot_.constFind(LogoCache::crowdKey(channel.name, channel.url));
        if (entry == crowdSnapshot_.constEnd()) continue;
        next.insert(channel.id, MCTrack{entry->title, entry->artist, artURL(entry->art)});
    }
    nowPlaying_ = std::move(next);
    Q_EMIT nowPlayingChanged();
}

bool MusicChoiceStore::isCrowdFresh(const Channel &channel, double maxAgeSeconds) const {
    const auto entry = crowdSnapshot_.constFind(LogoCache::crowdKey(channel.name, channel.url));
    if (entry == crowdSnapshot_.constEnd()) return false;
    // Milliseconds become seconds, the unit that identifiedAt is compared in. An entry identified
    // at 1000.0 is 180.5 seconds old at 1180.5: fresh for a limit of 200, not for 180. An age
    // equal to the limit is no longer fresh.
    const double now = double(clock_.now().toMSecsSinceEpoch()) / 1000.0;
    return now - entry->identifiedAt < maxAgeSeconds;
}

} // namespace marlune::app

#include "moc_MusicChoiceStore.cpp"
