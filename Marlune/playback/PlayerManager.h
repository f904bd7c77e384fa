#pragma once

#include "Marlune/model/Records.h"
#include "Marlune/playback/MediaPlayer.h"
#include "Marlune/playback/PendingAction.h"
#include "Marlune/playback/QueuePlayer.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marlune::app {

class Clock;
class DisconnectLog;
class HttpClient;
class KeyValueFile;
class LogoSession;
class MprisService;

// What the desktop's now-playing display shows; every field is optional, as a writer may set
// only some of them and merges keep the rest.
struct NowPlayingInfo {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> albumTitle;
    std::optional<QString> artworkFile; // local image file
    std::optional<double> duration;     // seconds
    std::optional<bool> isLiveStream;
    std::optional<double> playbackRate;
    std::optional<double> elapsed; // seconds
    bool operator==(const NowPlayingInfo &) const = default;
};

// Image bytes to a local file the desktop can show as artwork; nullopt when the bytes are no image.
// Only the latest kNowPlayingArtworkFiles files are kept.
inline constexpr int kNowPlayingArtworkFiles = 8;
std::optional<QString> makeNowPlayingArtwork(const QByteArray &data);

// The name under which a channel is shown in the disconnect log and written as the playing marker.
std::optional<QString> stationDisplayName(const std::optional<Channel> &channel);

// The one local playback engine: live channels and Plex tracks through libVLC, personal-library
// songs through a QueuePlayer. Published state is read by the views; the desktop's media keys
// reach it through handleRemoteCommand(). Main thread only.
class PlayerManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged FINAL)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged FINAL)
    Q_PROPERTY(QDateTime sleepUntil READ sleepUntilValue NOTIFY sleepUntilChanged FINAL)
    Q_PROPERTY(bool isReconnecting READ isReconnecting NOTIFY isReconnectingChanged FINAL)
    Q_PROPERTY(int queueIndex READ queueIndex NOTIFY queueIndexChanged FINAL)
    Q_PROPERTY(double queueElapsed READ queueElapsed NOTIFY queueElapsedChanged FINAL)
    Q_PROPERTY(double queueDuration READ queueDuration NOTIFY queueDurationChanged FINAL)
    Q_PROPERTY(bool queueBuffering READ queueBuffering NOTIFY queueBufferingChanged FINAL)
    // The id of the Plex track playing; empty when none (the Plex browser marks its row).
    Q_PROPERTY(QString currentPlexTrackId READ currentPlexTrackId NOTIFY currentPlexTrackChanged FINAL)
public:
    enum class RemoteCommand {
        Play,
        Pause,
        Stop,
        TogglePlayPause,
        NextTrack,
        PreviousTrack,
        ChangePlaybackPosition
    };
    Q_ENUM(RemoteCommand)
    enum class SystemPlaybackState { Unknown, Playing, Paused };
    enum class ArtworkSource { LogoSession, SharedLoader };

    using ArtworkFetcher =
        std::function<QCoro::Task<std::optional<QByteArray>>(QUrl url, ArtworkSource source)>;
    using ChannelResolver = std::function<std::optional<Channel>()>;

    struct Dependencies {
        MediaPlayerFactory &players;
        Clock &clock;
        DisconnectLog &disconnectLog;
        ArtworkFetcher fetchArtwork; // may be empty: no artwork
        bool publishOnSessionBus = true;
        // The user defaults holding "buffer_profile" (the Playback settings' local buffer), read at
        // every start of a live channel; none: the normal profile.
        const KeyValueFile *defaults = nullptr;
    };

    static constexpr int maxReconnectAttempts = 3;
    static constexpr std::chrono::milliseconds kReconnectAfterEnd{500};
    static constexpr std::chrono::milliseconds kReconnectAfterError{1500};
    static constexpr std::chrono::milliseconds kStartupWatchdog{20000};
    static constexpr auto kBufferProfileKey = "buffer_profile";
    // libVLC's network caching for a live channel under a buffer profile: "high" 30 s, "max" 40 s,
    // "boost" 45 s of reserve; "normal" and anything else the usual half second.
    static std::chrono::milliseconds networkCaching(const QString &profile);
    static constexpr std::chrono::milliseconds kErrorShown{5000};

    // Artwork through the logo session (cache-first) or through `shared`, the app's plain loader.
    // Both must outlive the engine.
    static ArtworkFetcher artworkFetcher(HttpClient &shared, LogoSession &logos);

    explicit PlayerManager(Dependencies dependencies, QObject *parent = nullptr);
    ~PlayerManager() override;

    // The engine created last, for code with no other path to it.
    static PlayerManager *current();

    const std::optional<Channel> &currentChannel() const { return currentChannel_; }
    const std::optional<PlexTrack> &currentPlexTrack() const { return currentPlexTrack_; }
    QString currentPlexTrackId() const { return currentPlexTrack_ ? currentPlexTrack_->id : QString(); }
    bool isPlaying() const { return isPlaying_; }
    const std::optional<QString> &error() const { return error_; }
    QString errorText() const { return error_.value_or(QString()); }
    const std::optional<QDateTime> &sleepUntil() const { return sleepUntil_; }
    QDateTime sleepUntilValue() const { return sleepUntil_.value_or(QDateTime()); }
    bool isReconnecting() const { return isReconnecting_; }
    const QList<Channel> &queue() const { return queue_; }
    int queueIndex() const { return queueIndex_; }
    double queueElapsed() const { return queueElapsed_; }
    double queueDuration() const { return queueDuration_; }
    bool queueBuffering() const { return queueBuffering_; }
    const std::optional<Channel> &lastPlayedChannel() const { return lastPlayedChannel_; }
    int reconnectAttempts() const { return reconnectAttempts_; }
    MediaPlayer *mediaPlayer() const { return mediaPlayer_.get(); }
    QueuePlayer *queuePlayer() const { return queuePlayer_.get(); }

    // The desktop's view of what plays.
    const std::optional<NowPlayingInfo> &nowPlayingInfo() const { return nowPlayingInfo_; }
    SystemPlaybackState systemPlaybackState() const { return systemPlaybackState_; }
    bool changePlaybackPositionEnabled() const { return changePlaybackPositionEnabled_; }
    MprisService *mpris() const { return mpris_; }

    void setNextChannelResolver(ChannelResolver resolver) { nextChannelResolver_ = std::move(resolver); }
    void setPreviousChannelResolver(ChannelResolver resolver) {
        previousChannelResolver_ = std::move(resolver);
    }
    void setOnRemoteStop(std::function<void()> onStop) { onRemoteStop_ = std::move(onStop); }

    // Channels and Plex tracks.
    void play(const Channel &channel);
    Q_INVOKABLE void stop();
    // The user dismissed the error notice: it goes at once instead of after its delay.
    void clearError();
    void playPlexTrack(const PlexTrack &track, const QString &server, const QString &token);

    // Sleep timer.
    Q_INVOKABLE void setSleepTimer(int minutes);
    Q_INVOKABLE void cancelSleepTimer();

    // Song queue.
    void playQueue(const QList<Channel> &songs, int startIndex);
    void playNext(const Channel &song);
    void playLater(const Channel &song);
    Q_INVOKABLE void pauseQueue();
    Q_INVOKABLE void resumeQueue();
    Q_INVOKABLE void skipQueue(int delta);
    Q_INVOKABLE void seekQueue(double seconds);

    // Now-playing display and media keys.
    void publishChannelNowPlaying(const Channel &channel, bool playing);
    void updateNowPlaying(const QString &title, const QString &artist, const std::optional<QString> &artURL);
    void setNowPlayingArtwork(const QString &artworkFile);
    void setupRemoteCommands();
    // Answers at once; the command's work runs in a later main-thread step.
    void handleRemoteCommand(RemoteCommand command, double position = 0);

Q_SIGNALS:
    void currentChannelChanged();
    void currentPlexTrackChanged();
    void isPlayingChanged();
    void errorChanged();
    void sleepUntilChanged();
    void isReconnectingChanged();
    void queueChanged();
    void queueIndexChanged();
    void queueElapsedChanged();
    void queueDurationChanged();
    void queueBufferingChanged();
    // The now-playing info, the system playback state or the enabled commands changed.
    void nowPlayingChanged();
    // The song queue jumped to `seconds` (a seek, not the time running on).
    void queueSeeked(double seconds);
    // The desktop's media controls asked to bring the app's window forward.
    void raiseRequested();

private:
    void teardownPlayers();
    void scheduleReconnect(std::chrono::milliseconds delay);
    bool startStream(const Channel &channel);
    void armStartupWatchdog(std::chrono::milliseconds extra = std::chrono::milliseconds{0});
    // Reports of the current player only: a late report of a player already let go must not act
    // on what plays now.
    void handlePlayerState(MediaPlayer::State state);
    void openMediaPlayer(const QUrl &url, const QStringList &options);
    void releaseMediaPlayer();
    void showError(const QString &message);
    void runRemoteCommand(RemoteCommand command, double position);
    void remoteStop();

    void teardownQueue();
    // Both pass over songs whose address does not parse; they return the index of the song
    // loaded first, nullopt when none could be.
    std::optional<int> loadQueueWindow(int index);
    std::optional<int> appendQueueItem(int index);
    void showQueueUnplayable();
    void trimQueueToCurrent();
    void activateQueueIndex(int index);
    void publishQueueNowPlaying();
    void loadQueueArtwork(const QString &cover, const QString &songId);
    void setQueueNowPlayingRate(double rate);
    void handleQueueItemChange();
    void handleQueueTick(double seconds);
    void handleQueueStatus(QueuePlayer::Status status);

    void startArtworkTask(const QUrl &url, ArtworkSource source);
    QCoro::Task<> artworkTask(QUrl url, ArtworkSource source, quint64 generation);
    QCoro::Task<> queueArtworkTask(QUrl url, QString songId);
    void cancelArtworkTask() { ++artworkGeneration_; }

    void setCurrentChannel(const std::optional<Channel> &channel);
    void setCurrentPlexTrack(const std::optional<PlexTrack> &track);
    void setIsPlaying(bool value);
    void setError(const std::optional<QString> &value);
    void setSleepUntil(const std::optional<QDateTime> &value);
    void setIsReconnecting(bool value);
    void setQueue(const QList<Channel> &value);
    void setQueueIndex(int value);
    void setQueueElapsed(double value);
    void setQueueDuration(double value);
    void setQueueBuffering(bool value);
    void setNowPlayingInfo(const std::optional<NowPlayingInfo> &info);
    void setSystemPlaybackState(SystemPlaybackState state);
    void setChangePlaybackPositionEnabled(bool enabled);

    Dependencies deps_;

    std::optional<Channel> currentChannel_;
    std::optional<PlexTrack> currentPlexTrack_;
    bool isPlaying_ = false;
    std::optional<QString> error_;
    std::optional<QDateTime> sleepUntil_;
    bool isReconnecting_ = false;
    QList<Channel> queue_;
    int queueIndex_ = 0;
    double queueElapsed_ = 0;
    double queueDuration_ = 0;
    bool queueBuffering_ = false;
    std::unique_ptr<QueuePlayer> queuePlayer_;
    QHash<QueuePlayer::ItemId, int> queueItemIndex_;
    quint64 queueGeneration_ = 0; // tells a released queue player's late reports from the current one's
    bool queueNowPlayingHasDuration_ = false;
    bool queuePausedByUser_ = false;
    ChannelResolver nextChannelResolver_;
    ChannelResolver previousChannelResolver_;
    std::function<void()> onRemoteStop_;
    std::unique_ptr<MediaPlayer> mediaPlayer_;
    quint64 mediaPlayerGeneration_ = 0;
    std::optional<Channel> lastPlayedChannel_;
    // Where the current Plex track came from, so a finished or failed track can be played again.
    QString plexServer_;
    QString plexToken_;
    quint64 artworkGeneration_ = 0;
    PendingAction sleepTask_;
    PendingAction errorTask_;
    PendingAction reconnectTask_;
    PendingAction vlcStartupTask_;
    int reconnectAttempts_ = 0;

    std::optional<NowPlayingInfo> nowPlayingInfo_;
    SystemPlaybackState systemPlaybackState_ = SystemPlaybackState::Unknown;
    bool changePlaybackPositionEnabled_ = false;
    MprisService *mpris_ = nullptr;
};

} // namespace marlune::app
