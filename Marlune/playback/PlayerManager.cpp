/*
 * Plays live channels, Plex tracks and song queues, one source at a time. Channels and Plex tracks
 * run on mediaPlayer_, songs on queuePlayer_, and stop() tears both down before another source
 * starts. Player reports come back as queued steps carrying a generation number, and are dropped
 * once the player they came from has been replaced. State is changed through setters that signal
 * it, and nowPlayingInfo_ together with the playing flag feeds the desktop. The startup watchdog,
 * reconnects and the sleep timer are delayed steps that stop() cancels.
 */
#include "PlayerManager.h"

#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/model/LogoSession.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/Paths.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/playback/MprisService.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcPlayback, "marlune.playback")

namespace marlune::app {

namespace {
using namespace std::chrono_literals;

PlayerManager *currentEngine = nullptr;

// Two spaces, a middle dot and two spaces. publishQueueNowPlaying splits a song's catName on
// exactly this text to get artist and album.
const QString kSongSeparator = QStringLiteral("  \u00B7  ");

// Per-media options of a live channel with this much network caching. The caching is held after
// the demuxer, which reads a live stream as it arrives: libVLC's read-ahead ring (16 MiB unless told)
// would only grow resident by every byte of the stream until it wraps, 16 MB after a quarter of an
// hour at 128 kbit/s. 1 MiB is a minute of such a stream and a second of a 8 Mbit/s one; the read
// size may not exceed it or the ring grows to the read size.
QStringList channelOptions(std::chrono::milliseconds caching) {
    const QString ms = QString::number(caching.count());
    // The two prefetch sizes have different units: 1024 is in KiB, the 1 MiB named above, while
    // 65536 is in bytes, so 64 KiB and well below that limit.
    return {
        u"network-caching=" + ms,
        u"live-caching=" + ms,
        QStringLiteral("http-reconnect=1"),
        QStringLiteral("http-timeout=20000"),
        QStringLiteral("clock-jitter=0"),
        QStringLiteral("clock-synchro=0"),
        QStringLiteral("prefetch-buffer-size=1024"),
        QStringLiteral("prefetch-read-size=65536"),
    };
}
const QStringList kPlexOptions{QStringLiteral("network-caching=3000")};

// A URL we can hand to a player: well-formed and absolute. Addresses come from provider,
// playlist and directory data, where spaces and the like are common: they are encoded.
std::optional<QUrl> parseUrl(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    const QUrl url = outsideUrl(text);
    // A text such as "songs/a.mp3" can parse as a valid relative URL, so validity alone is not
    // enough.
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    return url;
}

// The address a channel is played from: a provider's HLS address is asked for as its transport
// stream.
std::optional<QUrl> streamUrl(const Channel &channel) {
    QString address = channel.url;
    // Only an address that ends in .m3u8 is changed: "live/12.m3u8" becomes "live/12.ts", while
    // "live/12.m3u8?k=1" stays as it is.
    if (address.endsWith(u".m3u8")) address = address.chopped(5) + u".ts";
    return parseUrl(address);
}

// The URL is taken by value because a reference could dangle once the coroutine suspends. The two
// loaders are plain pointers and must outlive the fetch. A failed request or a status outside 200
// to 299 gives nullopt.
QCoro::Task<std::optional<QByteArray>> fetchArtworkBytes(HttpClient *shared, LogoSession *logos, QUrl url,
                                                         PlayerManager::ArtworkSource source) {
    // Two plain awaits: GCC 12 miscompiles co_await inside a conditional expression.
    std::optional<HttpResult> result;
    if (source == PlayerManager::ArtworkSource::LogoSession) {
        result = co_await logos->fetch(url);
    } else {
        HttpRequest request(url);
        request.timeout = std::chrono::seconds(30);
        request.maxBodyBytes = LogoSession::kMaxBodyBytes;
        // Artwork is public unless its address signs in (a Plex thumbnail).
        if (!carriesLogin(url)) request.redirects = HttpRequest::Redirects::Any;
        result = co_await shared->send(std::move(request));
    }
    // The first star opens the optional, which both branches have filled. The HttpResult inside is
    // then tested itself, since there is a status to read only if a response came.
    if (!*result || (*result)->status < 200 || (*result)->status > 299) co_return std::nullopt;
    co_return (*result)->body;
}
} // namespace

// The returned function keeps the bare addresses of both loaders, so they must live as long as it
// may be called or a fetch is under way.
PlayerManager::ArtworkFetcher PlayerManager::artworkFetcher(HttpClient &shared, LogoSession &logos) {
    return [shared = &shared, logos = &logos](QUrl url, ArtworkSource source) {
        return fetchArtworkBytes(shared, logos, std::move(url), source);
    };
}

// Falls back to the channel's own name when mcDisplayName returns an empty text, so nullopt comes
// back only when there is no channel.
std::optional<QString> stationDisplayName(const std::optional<Channel> &channel) {
    if (!channel) return std::nullopt;
    const QString display = LogoCache::mcDisplayName(channel->name);
    return display.isEmpty() ? channel->name : display;
}

// Stores the image in the cache folder and returns its path, or nullopt if the data is empty, not
// a readable image, or cannot be written. The name is the SHA-1 of the bytes plus the detected
// format, so the same image lands on the same file and a different image gets a different path.
std::optional<QString> makeNowPlayingArtwork(const QByteArray &data) {
    if (data.isEmpty()) return std::nullopt;
    // Only the header is read here: the bytes are written as they came, so the main thread
    // never decodes or re-encodes a large image.
    QBuffer buffer;
    // The buffer is left closed: QImageReader opens a closed device for reading itself.
    buffer.setData(data);
    QImageReader reader(&buffer);
    if (!reader.canRead()) return std::nullopt;
    const QByteArray format = reader.format();
    const QString folder = paths::cacheDir() + u"/nowplaying";
    if (!QDir().mkpath(folder)) return std::nullopt;
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
    const QString path = folder + u'/' + name + u'.' + QString::fromLatin1(format);
    QFile file(path);
    if (file.exists()) {
        // Shown again: it counts as new so that pruning keeps it.
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    } else {
        // QSaveFile puts the data under its final name only on commit(). A half-written image
        // would otherwise be taken for a complete one by the exists() check next time.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
            return std::nullopt;
    }
    // Only the latest few images are ever shown; older ones would pile up for good.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Time);
    // QDir::Time lists the newest first, so the entries from this index on are the oldest. The
    // file just chosen is spared by path, because equal time stamps or a failed touch could place
    // it among them.
    for (qsizetype i = kNowPlayingArtworkFiles; i < files.size(); ++i) {
        if (files.at(i).absoluteFilePath() != QFileInfo(path).absoluteFilePath())
            QFile::remove(files.at(i).absoluteFilePath());
    }
    return path;
}

PlayerManager::PlayerManager(Dependencies dependencies, QObject *parent)
    : QObject(parent), deps_(std::move(dependencies)) {
    currentEngine = this;
    // Runs from the event loop, when construction is complete. If the engine is destroyed before
    // that, Qt drops the call and nothing is registered.
    QMetaObject::invokeMethod(this, &PlayerManager::setupRemoteCommands, Qt::QueuedConnection);
}

PlayerManager::~PlayerManager() {
    // With several engines the newest one is current, so an older one going away must not clear
    // the pointer to it.
    if (currentEngine == this) currentEngine = nullptr;
}

PlayerManager *PlayerManager::current() {
    return currentEngine;
}

// MARK: channels

void PlayerManager::play(const Channel &channel) {
    // Ids with this prefix are played as a queue of one song, which gives them pausing and
    // seeking.
    if (channel.id.startsWith(u"mrl-")) {
        playQueue({channel}, 0);
        return;
    }
    // Playing the current channel again switches it off. This also works while it reconnects,
    // since currentChannel_ stays set between tries.
    if (currentChannel_ && currentChannel_->id == channel.id) {
        stop();
        return;
    }
    // An address that cannot be opened is checked before anything stops: what plays goes on, and
    // the user sees why the click did nothing.
    if (!streamUrl(channel)) {
        showError(
            QStringLiteral("Can't play \u201c%1\u201d: its stream address is not valid").arg(channel.name));
        return;
    }
    reconnectAttempts_ = 0;
    stop();
    if (!startStream(channel)) return;
    setCurrentChannel(channel);
    // Unlike currentChannel_ this outlives stop(), so the play key can bring the channel back
    // after a remote stop. Songs and Plex tracks do not set it.
    lastPlayedChannel_ = channel;
    setIsPlaying(true);
    publishChannelNowPlaying(channel, true);
    deps_.disconnectLog.setMarker(stationDisplayName(channel));
}

void PlayerManager::stop() {
    deps_.disconnectLog.clearMarker();
    reconnectAttempts_ = 0;
    reconnectTask_.cancel();
    setIsReconnecting(false);
    teardownPlayers();
    // Kept because the field is cleared before the final publish. A stopped channel stays on
    // display with rate 0, while after a Plex track the info is removed.
    const auto previous = currentChannel_;
    setCurrentChannel(std::nullopt);
    setCurrentPlexTrack(std::nullopt);
    plexServer_.clear();
    plexToken_.clear();
    setIsPlaying(false);
    if (previous) {
        publishChannelNowPlaying(*previous, false);
    } else {
        setNowPlayingInfo(std::nullopt);
    }
}

// Part of every stop() and so of each change of source, which means a sleep timer ends with what
// it was set on. A reconnect releases only the media player and leaves the timer running.
void PlayerManager::teardownPlayers() {
    cancelSleepTimer();
    cancelArtworkTask();
    vlcStartupTask_.cancel();
    releaseMediaPlayer();
    teardownQueue();
}

void PlayerManager::openMediaPlayer(const QUrl &url, const QStringList &options) {
    // This raises the generation, so the number captured below belongs to the new player alone.
    releaseMediaPlayer();
    mediaPlayer_ = deps_.players.create(url, options);
    const quint64 generation = mediaPlayerGeneration_;
    // Queued, because the handler may release the player, which must not happen inside its own
    // signal; the generation tells the reports of a player let go in between (whose address a
    // new player may already reuse) from those of the current one.
    connect(
        mediaPlayer_.get(), &MediaPlayer::stateChanged, this,
        [this, generation](MediaPlayer::State state) {
            if (generation == mediaPlayerGeneration_) handlePlayerState(state);
        },
        Qt::QueuedConnection);
    // Started only once the connection stands, so that no early state report is missed.
    mediaPlayer_->play();
}

void PlayerManager::releaseMediaPlayer() {
    // State reports that are already queued carry the old number and are ignored when they arrive.
    ++mediaPlayerGeneration_;
    mediaPlayer_.reset();
}

// An unknown name, or the empty text startStream passes when nothing usable is stored, gives half
// a second.
std::chrono::milliseconds PlayerManager::networkCaching(const QString &profile) {
    if (profile == u"high") return 30s;
    if (profile == u"max") return 40s;
    if (profile == u"boost") return 45s;
    return 500ms;
}

// Shared by play() and the reconnect step. The profile is read at each start, so a changed setting
// takes effect with the next start or reconnect. currentChannel_ and isPlaying_ are left to the
// caller.
bool PlayerManager::startStream(const Channel &channel) {
    const auto url = streamUrl(channel);
    if (!url) return false;
    QString profile;
    if (deps_.defaults) {
        const auto stored = deps_.defaults->value(QLatin1String(kBufferProfileKey));
        if (stored && stored->is_string()) profile = QString::fromStdString(stored->get<std::string>());
    }
    const auto caching = networkCaching(profile);
    openMediaPlayer(*url, channelOptions(caching));
    // A larger reserve takes longer to fill before the first sound.
    armStartupWatchdog(caching > 500ms ? caching : 0ms);
    return true;
}

// Catches a stream that neither plays nor reports an error. The Playing state cancels it; if it
// does fire, the conditions are tested afresh. The extra wait is zero with the 500 ms default and
// the whole caching time otherwise, so "high" waits 30 s longer.
void PlayerManager::armStartupWatchdog(std::chrono::milliseconds extra) {
    vlcStartupTask_.arm(deps_.clock, kStartupWatchdog + extra, this, [this] {
        if (isPlaying_ && mediaPlayer_ && !mediaPlayer_->isPlaying()) scheduleReconnect(kReconnectAfterError);
    });
}

// Drops the failed player and opens the current channel again after the delay. While
// isReconnecting_ is set further calls are ignored, so an error and an end reported for the same
// dropout cost one try.
void PlayerManager::scheduleReconnect(std::chrono::milliseconds delay) {
    if (isReconnecting_) return;
    if (!currentChannel_) return;
    // Tested before counting, so maxReconnectAttempts tries are made and the failure after them
    // ends the channel. stop() has to come last here, because it clears the channel whose name
    // goes into the log.
    if (reconnectAttempts_ >= maxReconnectAttempts) {
        reconnectAttempts_ = 0;
        setIsReconnecting(false);
        showError(u"Stream unavailable after " + QString::number(maxReconnectAttempts) + u" attempts");
        deps_.disconnectLog.record(DisconnectLog::Kind::StreamFailed, stationDisplayName(currentChannel_),
                                   u"gave up after " + QString::number(maxReconnectAttempts) + u" tries");
        stop();
        return;
    }
    ++reconnectAttempts_;
    setIsReconnecting(true);
    releaseMediaPlayer();
    const Channel channel = *currentChannel_;
    reconnectTask_.arm(deps_.clock, delay, this, [this, channel] {
        if (!currentChannel_ || currentChannel_->id != channel.id) return;
        startStream(channel);
        setIsPlaying(true);
        // Cleared as soon as the new player is opened, not when it plays. With the flag still set,
        // scheduleReconnect would return early and a second failure would get no further try.
        setIsReconnecting(false);
    });
}

void PlayerManager::handlePlayerState(MediaPlayer::State state) {
    if (currentPlexTrack_) {
        // A finished or failed track is no longer playing; nothing advances.
        if (state == MediaPlayer::State::Ended || state == MediaPlayer::State::Error) {
            setIsPlaying(false);
            if (nowPlayingInfo_) {
                // The info is changed in a copy because setNowPlayingInfo compares it with the
                // stored one; a change made in place would look equal and send no signal.
                auto info = *nowPlayingInfo_;
                info.playbackRate = 0.0;
                setNowPlayingInfo(info);
            }
            if (state == MediaPlayer::State::Error)
                showError(QStringLiteral("This track could not be played"));
        }
        return;
    }
    switch (state) {
    case MediaPlayer::State::Ended:
        // A live channel has no natural end, so an end counts as a dropout.
        if (isPlaying_) scheduleReconnect(kReconnectAfterEnd);
        break;
    case MediaPlayer::State::Error:
        scheduleReconnect(kReconnectAfterError);
        break;
    case MediaPlayer::State::Playing:
        vlcStartupTask_.cancel();
        setIsReconnecting(false);
        break;
    default:
        break;
    }
}

void PlayerManager::showError(const QString &message) {
    setError(message);
    ErrorLog::shared().log(QStringLiteral("playback"), QStringLiteral("error"), message);
    // Arming again drops the earlier timer, so a second message gets its full time and is not
    // removed by the timer of the first.
    errorTask_.arm(deps_.clock, kErrorShown, this, [this] { setError(std::nullopt); });
}

void PlayerManager::clearError() {
    errorTask_.cancel();
    setError(std::nullopt);
}

// MARK: Plex

void PlayerManager::playPlexTrack(const PlexTrack &track, const QString &server, const QString &token) {
    const auto url = track.streamURL(server, token);
    // Checked before stop(), so an unusable address leaves the current playback alone.
    if (!url) return;
    stop();
    // Has to follow stop(), which clears both. They are kept so that the play key can start the
    // track again.
    plexServer_ = server;
    plexToken_ = token;
    setCurrentPlexTrack(track);
    setIsPlaying(true);
    openMediaPlayer(*url, kPlexOptions);
    NowPlayingInfo info;
    info.title = track.title;
    info.artist = track.artist;
    info.isLiveStream = false;
    info.playbackRate = 1.0;
    setNowPlayingInfo(info);
    cancelArtworkTask();
    if (const auto thumb = track.thumbURL(server, token))
        startArtworkTask(*thumb, ArtworkSource::SharedLoader);
}

// MARK: sleep timer

void PlayerManager::setSleepTimer(int minutes) {
    cancelSleepTimer();
    // Negative minutes count as 0; 45 gives 2700 seconds. The same figure sets the published end
    // time and the delay.
    const auto seconds = std::chrono::seconds(std::max(0, minutes) * 60);
    setSleepUntil(deps_.clock.now().addSecs(seconds.count()));
    sleepTask_.arm(deps_.clock, seconds, this, [this] {
        // Recorded before stop(), which clears the channel the name comes from.
        deps_.disconnectLog.record(DisconnectLog::Kind::SleepTimer, stationDisplayName(currentChannel_),
                                   std::nullopt);
        stop();
    });
}

void PlayerManager::cancelSleepTimer() {
    sleepTask_.cancel();
    setSleepUntil(std::nullopt);
}

// MARK: now playing and remote commands

void PlayerManager::publishChannelNowPlaying(const Channel &channel, bool playing) {
    NowPlayingInfo info;
    info.title = channel.name;
    info.isLiveStream = true;
    info.playbackRate = playing ? 1.0 : 0.0;
    // The picture already shown is carried over, so the display does not lose it while a new logo
    // loads.
    if (nowPlayingInfo_ && nowPlayingInfo_->artworkFile) info.artworkFile = nowPlayingInfo_->artworkFile;
    setNowPlayingInfo(info);
    cancelArtworkTask();
    if (channel.logo.isEmpty()) return;
    QString address = channel.logo;
    address.replace(QStringLiteral("http://"), QStringLiteral("https://"));
    if (const auto url = parseUrl(address)) startArtworkTask(*url, ArtworkSource::LogoSession);
}

void PlayerManager::updateNowPlaying(const QString &title, const QString &artist,
                                     const std::optional<QString> &artURL) {
    // Starting from the present info keeps artwork and rate. For a channel the title now names the
    // item on air, and the channel's name moves to the album field.
    NowPlayingInfo info = nowPlayingInfo_.value_or(NowPlayingInfo{});
    info.title = title;
    info.artist = artist;
    if (currentChannel_) info.albumTitle = currentChannel_->name;
    setNowPlayingInfo(info);
    const auto url = artURL ? parseUrl(*artURL) : std::nullopt;
    // Without a usable address a fetch already running, such as the channel's logo, may still
    // finish. With one it is cancelled first, so that a late logo cannot replace the new picture.
    if (!url) return;
    cancelArtworkTask();
    startArtworkTask(*url, ArtworkSource::SharedLoader);
}

void PlayerManager::setNowPlayingArtwork(const QString &artworkFile) {
    NowPlayingInfo info = nowPlayingInfo_.value_or(NowPlayingInfo{});
    info.artworkFile = artworkFile;
    setNowPlayingInfo(info);
}

// A fetch already under way is not stopped by this. The higher number only makes artworkTask
// discard its result.
void PlayerManager::startArtworkTask(const QUrl &url, ArtworkSource source) {
    artworkTask(url, source, ++artworkGeneration_);
}

QCoro::Task<> PlayerManager::artworkTask(QUrl url, ArtworkSource source, quint64 generation) {
    if (!deps_.fetchArtwork) co_return;
    const QPointer<PlayerManager> self(this);
    std::optional<QByteArray> bytes;
    // A fetch that throws leaves the display as it is; no error is shown for a missing picture.
    try {
        bytes = co_await deps_.fetchArtwork(url, source);
    } catch (...) {
        co_return;
    }
    // The order matters: the engine may have been destroyed during the wait, so self is tested
    // before any member is read.
    if (!self || generation != artworkGeneration_ || !bytes) co_return;
    if (const auto artwork = makeNowPlayingArtwork(*bytes)) setNowPlayingArtwork(*artwork);
}

void PlayerManager::setupRemoteCommands() {
    // After a successful registration further calls do nothing; after a failed one mpris_ is still
    // null and another call would try again.
    if (mpris_ || !deps_.publishOnSessionBus) return;
    mpris_ = MprisService::registerOnSessionBus(this);
    if (mpris_) connect(mpris_, &MprisService::raiseRequested, this, &PlayerManager::raiseRequested);
}

void PlayerManager::handleRemoteCommand(RemoteCommand command, double position) {
    // Queued even when called on the engine's own thread, so the caller returns before players are
    // torn down or replaced. Commands from one thread keep their order.
    QMetaObject::invokeMethod(
        this, [this, command, position] { runRemoteCommand(command, position); }, Qt::QueuedConnection);
}

// A handler in onRemoteStop_ replaces stop() altogether, so ending playback is then up to that
// handler.
void PlayerManager::remoteStop() {
    if (onRemoteStop_) {
        onRemoteStop_();
    } else {
        stop();
    }
}

void PlayerManager::runRemoteCommand(RemoteCommand command, double position) {
    const bool queue = queuePlayer_ != nullptr;
    const auto playLast = [this] {
        if (isPlaying_) return;
        // A Plex track that ended or failed stays current: play starts it again, not a channel.
        if (const auto track = currentPlexTrack_) {
            const QString server = plexServer_, token = plexToken_; // stop() forgets them
            playPlexTrack(*track, server, token);
            return;
        }
        // This is a copy because play() takes a reference, and the stop() inside it resets
        // currentChannel_.
        if (const auto channel = currentChannel_ ? currentChannel_ : lastPlayedChannel_) play(*channel);
    };
    switch (command) {
    case RemoteCommand::Play:
        queue ? resumeQueue() : playLast();
        break;
    case RemoteCommand::Pause:
        // Only a queue can pause. For a live channel this ends playback, and a later Play opens it
        // again through lastPlayedChannel_.
        queue ? pauseQueue() : remoteStop();
        break;
    case RemoteCommand::Stop:
        remoteStop();
        break;
    case RemoteCommand::TogglePlayPause:
        if (queue) {
            isPlaying_ ? pauseQueue() : resumeQueue();
        } else if (isPlaying_) {
            remoteStop();
        } else {
            playLast();
        }
        break;
    case RemoteCommand::NextTrack:
    case RemoteCommand::PreviousTrack: {
        const bool next = command == RemoteCommand::NextTrack;
        // In a queue the keys move between songs, otherwise a resolver names the neighbouring
        // channel. Without a resolver, or if it returns nothing, playback goes on unchanged.
        if (queue) {
            skipQueue(next ? 1 : -1);
        } else if (const auto &resolver = next ? nextChannelResolver_ : previousChannelResolver_) {
            if (const auto channel = resolver()) play(*channel);
        }
        break;
    }
    case RemoteCommand::ChangePlaybackPosition:
        seekQueue(position);
        break;
    }
}

// MARK: song queue

void PlayerManager::playQueue(const QList<Channel> &songs, int startIndex) {
    if (songs.isEmpty()) return;
    // For three songs an index of 7 becomes 2 and -1 becomes 0. The empty list must be ruled out
    // first, since the upper bound would be -1, below the lower one.
    const int i = std::clamp(startIndex, 0, int(songs.size()) - 1);
    const Channel first = songs.at(i);
    // Choosing the song that is playing stops it. A paused song does not match and starts over in
    // a new queue.
    if (queuePlayer_ && isPlaying_ && currentChannel_ && currentChannel_->id == first.id) {
        stop();
        return;
    }
    stop();
    setIsReconnecting(false);
    setQueue(songs);
    queuePlayer_ = std::make_unique<QueuePlayer>(deps_.players);
    const quint64 generation = ++queueGeneration_;
    QueuePlayer *player = queuePlayer_.get();
    // Reports are posted instead of being handled inside the player's signals, because a step may
    // call stop(), which destroys that player. The generation drops steps posted by an earlier
    // queue.
    const auto onMainThread = [this, generation](auto step) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, step] {
                if (generation == queueGeneration_ && queuePlayer_) step();
            },
            Qt::QueuedConnection);
    };
    connect(player, &QueuePlayer::currentItemChanged, this,
            [onMainThread, this] { onMainThread([this] { handleQueueItemChange(); }); });
    connect(player, &QueuePlayer::tick, this, [onMainThread, this](double seconds) {
        onMainThread([this, seconds] { handleQueueTick(seconds); });
    });
    connect(player, &QueuePlayer::statusChanged, this, [onMainThread, this](QueuePlayer::Status status) {
        onMainThread([this, status] { handleQueueStatus(status); });
    });
    queuePausedByUser_ = false;
    setChangePlaybackPositionEnabled(true);
    // The result can lie beyond i: if songs 0 and 1 have unusable addresses, asking for 0 gives 2.
    // From here on *loaded counts, not i.
    const auto loaded = loadQueueWindow(i);
    if (!loaded) {
        stop();
        showQueueUnplayable();
        return;
    }
    queuePlayer_->play();
    setIsPlaying(true);
    activateQueueIndex(*loaded);
    deps_.disconnectLog.setMarker(queue_.at(*loaded).name);
}

void PlayerManager::showQueueUnplayable() {
    showError(QStringLiteral("None of these songs can be played: their addresses are not valid"));
}

// Gives the player at most two songs, the one asked for and its successor; handleQueueItemChange
// adds later ones as playback advances. For index 4 with song 5 unusable it loads 4 and 6 and
// returns 4. Songs before the index are not searched.
std::optional<int> PlayerManager::loadQueueWindow(int index) {
    if (!queuePlayer_) return std::nullopt;
    queuePlayer_->removeAll();
    queueItemIndex_.clear();
    const auto first = appendQueueItem(index);
    if (first) appendQueueItem(*first + 1);
    return first;
}

std::optional<int> PlayerManager::appendQueueItem(int index) {
    if (!queuePlayer_ || index < 0) return std::nullopt;
    // A song whose address does not parse is passed over for the next one; otherwise the list
    // would end there and the songs after it would never play.
    for (; index < queue_.size(); ++index) {
        if (const auto url = parseUrl(queue_.at(index).url)) {
            // The map leads from the player's item back to the place in queue_, which is how
            // handleQueueItemChange learns which song has begun.
            queueItemIndex_.insert(queuePlayer_->append(*url), index);
            return index;
        }
    }
    return std::nullopt;
}

// Replaces what was loaded behind the current song without interrupting it. queueIndex_ must still
// point at the playing song in the new queue_, so callers may change only what lies behind it.
void PlayerManager::trimQueueToCurrent() {
    if (!queuePlayer_) return;
    const auto current = queuePlayer_->currentItem();
    if (!current) return;
    queuePlayer_->removeAllButCurrent();
    queueItemIndex_.clear();
    queueItemIndex_.insert(*current, queueIndex_);
    appendQueueItem(queueIndex_ + 1);
}

// Moves the published state to this song and does not touch the player. Clearing
// queueNowPlayingHasDuration_ lets the first tick that knows the new song's length publish it.
void PlayerManager::activateQueueIndex(int index) {
    if (index < 0 || index >= queue_.size()) return;
    setQueueIndex(index);
    setCurrentChannel(queue_.at(index));
    setQueueElapsed(0);
    setQueueDuration(0);
    queueNowPlayingHasDuration_ = false;
    publishQueueNowPlaying();
}

void PlayerManager::handleQueueItemChange() {
    if (!queuePlayer_) return;
    const auto current = queuePlayer_->currentItem();
    if (!current) {
        // With no item current and none left, the queue has played to its end. If items remain,
        // the state is left alone.
        if (queuePlayer_->items().isEmpty()) stop();
        return;
    }
    const auto found = queueItemIndex_.constFind(*current);
    if (found == queueItemIndex_.cend()) return;
    const int k = *found;
    // playQueue and skipQueue activate their song at once, so the report that follows finds index
    // and id matching and does not reset the elapsed time.
    if (k != queueIndex_ || !currentChannel_ || currentChannel_->id != queue_.at(k).id) activateQueueIndex(k);
    const auto items = queuePlayer_->items();
    const auto last = items.isEmpty() ? std::nullopt : std::optional(items.last());
    // Loads a successor only if nothing known waits behind song k. On moving from song 2 to 3 the
    // last item is 3, so 4 is added; a repeated report finds 4 last and adds nothing.
    if (!last || !queueItemIndex_.contains(*last) || queueItemIndex_.value(*last) == k)
        appendQueueItem(k + 1);
}

void PlayerManager::handleQueueTick(double seconds) {
    if (!queuePlayer_) return;
    if (std::isfinite(seconds)) setQueueElapsed(std::max(0.0, seconds));
    const double duration = queuePlayer_->currentItem() ? queuePlayer_->currentDuration()
                                                        : std::numeric_limits<double>::quiet_NaN();
    if (std::isfinite(duration) && duration > 0) {
        setQueueDuration(duration);
        // The length goes into the now-playing info once per song. Later ticks change only
        // queueElapsed_, so the desktop is not sent an update with every tick.
        if (!queueNowPlayingHasDuration_) {
            queueNowPlayingHasDuration_ = true;
            NowPlayingInfo info = nowPlayingInfo_.value_or(NowPlayingInfo{});
            info.duration = duration;
            info.elapsed = queueElapsed_;
            info.playbackRate = 1.0;
            setNowPlayingInfo(info);
        }
    }
}

void PlayerManager::handleQueueStatus(QueuePlayer::Status status) {
    if (!queuePlayer_ || !queuePlayer_->currentItem()) return;
    setQueueBuffering(status == QueuePlayer::Status::WaitingToPlay);
    if (status == QueuePlayer::Status::Playing) {
        if (!isPlaying_) {
            setIsPlaying(true);
            setQueueNowPlayingRate(1.0);
        }
    } else if (status == QueuePlayer::Status::Paused) {
        // The pause a song passes through while it starts is not shown; one mid-song is.
        if (isPlaying_ && !queuePausedByUser_ &&
            queuePlayer_->currentItemStatus() == QueuePlayer::ItemStatus::ReadyToPlay &&
            queueElapsed_ > 0.5) {
            // A pause reported at 0.3 s is passed over, while one at 12 s that pauseQueue did not
            // ask for gets here. A later Playing report sets flag and rate back.
            setIsPlaying(false);
            setQueueNowPlayingRate(0.0);
        }
    }
}

void PlayerManager::pauseQueue() {
    if (!queuePlayer_ || !isPlaying_) return;
    queuePausedByUser_ = true;
    queuePlayer_->pause();
    setIsPlaying(false);
    setQueueNowPlayingRate(0.0);
    deps_.disconnectLog.clearMarker();
}

void PlayerManager::resumeQueue() {
    if (!queuePlayer_ || isPlaying_ || !queuePlayer_->currentItem()) return;
    queuePausedByUser_ = false;
    queuePlayer_->play();
    setIsPlaying(true);
    setQueueNowPlayingRate(1.0);
    deps_.disconnectLog.setMarker(currentChannel_ ? std::optional(currentChannel_->name) : std::nullopt);
}

void PlayerManager::skipQueue(int delta) {
    if (!queuePlayer_) return;
    const int t = queueIndex_ + delta;
    // Next on the last song does nothing. Previous on the first gives t = -1 and goes back to the
    // start of that song instead.
    if (t >= 0 && t < queue_.size()) {
        const auto loaded = loadQueueWindow(t);
        if (!loaded) {
            stop();
            showQueueUnplayable();
            return;
        }
        queuePausedByUser_ = false;
        queuePlayer_->play();
        setIsPlaying(true);
        activateQueueIndex(*loaded);
    } else if (delta < 0) {
        queuePlayer_->seek(0);
    }
}

void PlayerManager::seekQueue(double seconds) {
    if (!queuePlayer_) return;
    // Stays half a second short of the end, so a jump to the end does not finish the song: with a
    // length of 200 s, 250 becomes 199.5. An unknown length is 0 and sets no upper limit. A song
    // shorter than half a second gives a negative value, which the next line raises to 0.
    double t = queueDuration_ > 0 ? std::min(seconds, queueDuration_ - 0.5) : seconds;
    if (!(t >= 0)) t = 0; // negative or not a number
    queuePlayer_->seek(t);
    setQueueElapsed(t);
    setQueueNowPlayingRate(isPlaying_ ? 1.0 : 0.0);
    // Reports the clamped position, not the one asked for, and only after elapsed time and rate
    // are published.
    Q_EMIT queueSeeked(t);
}

void PlayerManager::playNext(const Channel &song) {
    if (!queuePlayer_) {
        playQueue({song}, 0);
        return;
    }
    QList<Channel> next = queue_;
    next.insert(std::min(queueIndex_ + 1, int(next.size())), song);
    setQueue(next);
    // The new song takes the place right behind the current one, so the successor already loaded
    // is no longer the right one.
    trimQueueToCurrent();
}

void PlayerManager::playLater(const Channel &song) {
    if (!queuePlayer_) {
        playQueue({song}, 0);
        return;
    }
    QList<Channel> next = queue_;
    next.append(song);
    setQueue(next);
    // queue_ already holds the new song here. It matters to the player only if it directly follows
    // the current one: at index 2 of formerly three songs, 2 + 1 equals 4 - 1 and it is loaded
    // now. Otherwise the loaded songs stay as they are.
    if (queueIndex_ + 1 == queue_.size() - 1) trimQueueToCurrent();
}

void PlayerManager::publishQueueNowPlaying() {
    if (!currentChannel_) return;
    const QStringList parts = currentChannel_->catName.split(kSongSeparator);
    // Built afresh and not from the last info, so the previous song's length and picture do not
    // carry over.
    NowPlayingInfo info;
    info.title = currentChannel_->name;
    info.isLiveStream = false;
    info.playbackRate = 1.0;
    info.elapsed = 0.0;
    // A catName of "A", separator, "B" gives artist A and album B. Without a separator the whole
    // text is the artist; parts after the second are ignored.
    if (!parts.isEmpty() && !parts.at(0).isEmpty()) info.artist = parts.at(0);
    if (parts.size() > 1 && !parts.at(1).isEmpty()) info.albumTitle = parts.at(1);
    setNowPlayingInfo(info);
    loadQueueArtwork(currentChannel_->logo, currentChannel_->id);
}

void PlayerManager::loadQueueArtwork(const QString &cover, const QString &songId) {
    if (const auto url = parseUrl(cover)) queueArtworkTask(*url, songId);
}

QCoro::Task<> PlayerManager::queueArtworkTask(QUrl url, QString songId) {
    if (!deps_.fetchArtwork) co_return;
    const QPointer<PlayerManager> self(this);
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await deps_.fetchArtwork(url, ArtworkSource::LogoSession);
    } catch (...) {
        co_return;
    }
    // The result is tied to the song's id: a cover that arrives after the song has changed is
    // dropped. Testing self first keeps a destroyed engine's members from being read.
    if (!self || !bytes || !currentChannel_ || currentChannel_->id != songId) co_return;
    if (const auto artwork = makeNowPlayingArtwork(*bytes)) setNowPlayingArtwork(*artwork);
}

void PlayerManager::setQueueNowPlayingRate(double rate) {
    NowPlayingInfo info = nowPlayingInfo_.value_or(NowPlayingInfo{});
    info.playbackRate = rate;
    // Written together with the rate, so the info holds the position at which playing began or
    // halted.
    info.elapsed = queueElapsed_;
    setNowPlayingInfo(info);
    setSystemPlaybackState(rate > 0 ? SystemPlaybackState::Playing : SystemPlaybackState::Paused);
}

void PlayerManager::teardownQueue() {
    queuePausedByUser_ = false;
    setQueueBuffering(false);
    if (queuePlayer_) {
        setChangePlaybackPositionEnabled(false);
        queuePlayer_->pause();
        queuePlayer_->removeAll();
    }
    // Steps the old queue has already posted now fail the comparison in playQueue. The player is
    // gone before the signals below go out, so their slots no longer find a queue player.
    ++queueGeneration_;
    queuePlayer_.reset();
    queueItemIndex_.clear();
    // setQueue signals without comparing, so this test keeps a stop() without songs from
    // announcing a queue change.
    if (!queue_.isEmpty()) setQueue({});
    setQueueIndex(0);
    setQueueElapsed(0);
    setQueueDuration(0);
}

// MARK: published state

void PlayerManager::setCurrentChannel(const std::optional<Channel> &channel) {
    // An equal value sends nothing, and the field is stored before the signal, so a slot that
    // reads the engine sees the new state. The comparing setters below follow the same pattern.
    if (currentChannel_ == channel) return;
    currentChannel_ = channel;
    Q_EMIT currentChannelChanged();
}

void PlayerManager::setCurrentPlexTrack(const std::optional<PlexTrack> &track) {
    if (currentPlexTrack_ == track) return;
    currentPlexTrack_ = track;
    Q_EMIT currentPlexTrackChanged();
}

void PlayerManager::setIsPlaying(bool value) {
    if (isPlaying_ == value) return;
    isPlaying_ = value;
    Q_EMIT isPlayingChanged();
    // MprisService derives the playback status from this flag but listens only to
    // nowPlayingChanged and queueSeeked, so the desktop would miss the change without this second
    // signal.
    Q_EMIT nowPlayingChanged();
}

void PlayerManager::setError(const std::optional<QString> &value) {
    if (error_ == value) return;
    error_ = value;
    Q_EMIT errorChanged();
}

void PlayerManager::setSleepUntil(const std::optional<QDateTime> &value) {
    if (sleepUntil_ == value) return;
    sleepUntil_ = value;
    Q_EMIT sleepUntilChanged();
}

void PlayerManager::setIsReconnecting(bool value) {
    if (isReconnecting_ == value) return;
    isReconnecting_ = value;
    Q_EMIT isReconnectingChanged();
}

void PlayerManager::setQueue(const QList<Channel> &value) {
    queue_ = value;
    Q_EMIT queueChanged();
}

void PlayerManager::setQueueIndex(int value) {
    if (queueIndex_ == value) return;
    queueIndex_ = value;
    Q_EMIT queueIndexChanged();
}

void PlayerManager::setQueueElapsed(double value) {
    if (queueElapsed_ == value) return;
    queueElapsed_ = value;
    Q_EMIT queueElapsedChanged();
}

void PlayerManager::setQueueDuration(double value) {
    if (queueDuration_ == value) return;
    queueDuration_ = value;
    Q_EMIT queueDurationChanged();
}

void PlayerManager::setQueueBuffering(bool value) {
    if (queueBuffering_ == value) return;
    queueBuffering_ = value;
    Q_EMIT queueBufferingChanged();
}

void PlayerManager::setNowPlayingInfo(const std::optional<NowPlayingInfo> &info) {
    if (nowPlayingInfo_ == info) return;
    nowPlayingInfo_ = info;
    Q_EMIT nowPlayingChanged();
}

void PlayerManager::setSystemPlaybackState(SystemPlaybackState state) {
    if (systemPlaybackState_ == state) return;
    systemPlaybackState_ = state;
    Q_EMIT nowPlayingChanged();
}

void PlayerManager::setChangePlaybackPositionEnabled(bool enabled) {
    if (changePlaybackPositionEnabled_ == enabled) return;
    changePlaybackPositionEnabled_ = enabled;
    // MprisService reads this flag as CanSeek and learns of a change through this signal.
    Q_EMIT nowPlayingChanged();
}

} // namespace marlune::app

#include "moc_PlayerManager.cpp"
