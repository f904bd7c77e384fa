// The one object through which the app plays on Sonos speakers: finds the rooms, plays a channel on one
// room or a group of rooms through the local stream server, sets room and group volume, and watches the
// speaker's transport to recover a stalled stream or let the speaker go. Main thread only; its waits are
// coroutines that suspend on the main thread, and a newer play, stop or let-go supersedes older work
// through the play generation.
//
// Published state for views: `enabled` (the on/off switch), `devices` (rooms found, sorted by name),
// `activeDevice` (the coordinator playing, or null; its name labels what plays), `sessionRooms` /
// `sessionRoomIds` (the rooms playing together), `roomVolumes` (room id -> 0..100 while a group plays),
// `volume` (the main volume), `sonosChannel` / `playingChannel`, `isDiscovering`, `starting`, `state`
// and `error` ("Sonos: ..." or empty).
#pragma once

#include "ServiceBrowser.h"
#include "SonosDevice.h"
#include "SonosSoap.h"

#include "Marlune/model/Records.h"
#include "Marlune/platform/HttpClient.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <list>
#include <memory>
#include <optional>

namespace marlune::app {
class Clock;
class DisconnectLog;
class KeyValueFile;
class PlayerManager;
} // namespace marlune::app

namespace marlune::sonos {

class SonosStreamServer;

// Seconds of audio captured before a speaker is pointed at the stream, from the user default
// "sonos_buffer": "high" 25, "max" 30, "boost" 35, anything else (and "normal") 20.
int sonosBufferSeconds(const app::KeyValueFile &defaults);

class SonosManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged FINAL)
    Q_PROPERTY(QVariantList devices READ deviceItems NOTIFY devicesChanged FINAL)
    Q_PROPERTY(QVariant activeDevice READ activeDeviceItem NOTIFY activeDeviceChanged FINAL)
    Q_PROPERTY(QVariantList sessionRooms READ sessionRoomItems NOTIFY sessionRoomsChanged FINAL)
    Q_PROPERTY(QStringList sessionRoomIds READ sessionRoomIds NOTIFY sessionRoomsChanged FINAL)
    Q_PROPERTY(
        QVariantMap roomVolumes READ roomVolumeItems WRITE setRoomVolumeItems NOTIFY roomVolumesChanged FINAL)
    Q_PROPERTY(QVariant sonosChannel READ sonosChannelItem NOTIFY sonosChannelChanged FINAL)
    Q_PROPERTY(QVariant playingChannel READ playingChannelItem NOTIFY playingChannelChanged FINAL)
    Q_PROPERTY(bool isDiscovering READ isDiscovering NOTIFY isDiscoveringChanged FINAL)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged FINAL)
    Q_PROPERTY(double volume READ volume WRITE setPublishedVolume NOTIFY volumeChanged FINAL)
    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged FINAL)
    Q_PROPERTY(State state READ state NOTIFY stateChanged FINAL)

public:
    enum class State { Idle, Starting, Playing };
    Q_ENUM(State)

    struct Dependencies {
        SonosStreamServer &server; // the local stream server; outlives the manager
        app::HttpClient &http;
        app::Clock &clock;
        app::KeyValueFile &defaults; // "sonosEnabled", "sonos_buffer"
        app::DisconnectLog &disconnectLog;
        ServiceBrowser &browser;
    };

    static inline const QString kEnabledKey = QStringLiteral("sonosEnabled");
    static inline const QString kBufferKey = QStringLiteral("sonos_buffer");

    explicit SonosManager(Dependencies dependencies, QObject *parent = nullptr);
    ~SonosManager() override;

    // --- published state ---
    bool enabled() const { return enabled_; }
    // Stores the switch; turning it off while a speaker plays stops the speaker.
    void setEnabled(bool enabled);
    const QList<SonosDevice> &devices() const { return devices_; }
    const std::optional<SonosDevice> &activeDevice() const { return activeDevice_; }
    const QList<SonosDevice> &sessionRooms() const { return sessionRooms_; }
    const QList<SonosDevice> &joinedRooms() const { return joinedRooms_; }
    const QMap<QString, double> &roomVolumes() const { return roomVolumes_; }
    void setRoomVolumes(const QMap<QString, double> &volumes);
    const std::optional<app::Channel> &sonosChannel() const { return sonosChannel_; }
    // The channel on the speakers while one is active.
    std::optional<app::Channel> playingChannel() const;
    bool isDiscovering() const { return isDiscovering_; }
    const std::optional<QString> &error() const { return error_; }
    double volume() const { return volume_; }
    // What a slider shows while it is dragged; the speakers change on setVolume().
    void setPublishedVolume(double volume);
    bool starting() const { return starting_; }
    State state() const;

    // --- bookkeeping read by tests and the watchdog ---
    bool groupSnapshotStale() const { return groupSnapshotStale_; }
    qint64 playGeneration() const { return playGeneration_; }
    const QList<double> &recoveryTimes() const { return recoveryTimes_; }
    double lastRecoveryAttempt() const { return lastRecoveryAttempt_; }
    double answeredTroubleAt() const { return answeredTroubleAt_; }
    bool isWatching() const { return watchdog_.has_value(); }
    void setPlayer(app::PlayerManager *player);
    app::PlayerManager *player() const;

    // Drops recovery times more than 300 s before `now` (Unix seconds); returns how many remain.
    int pruneRecoveries(double now);
    // Notes a recovery now and marks the stream server's latest trouble as answered.
    void recordRecovery();

    // --- discovery ---
    // Empties `devices`, browses for speakers for 5 s and merges every room they report.
    QCoro::Task<> discover();
    QCoro::Task<> discoverMac();
    void addFoundService(const QString &name, const QString &type, const QString &domain);
    QCoro::Task<> loadRooms(QString host, qint64 port, std::optional<QString> name);
    QCoro::Task<std::optional<QList<SonosRoomInfo>>> fetchTopology(QString host, qint64 port);
    void mergeDevices(const QList<SonosRoomInfo> &rooms);

    // --- playback ---
    QCoro::Task<> play(app::Channel channel, SonosDevice device);
    QCoro::Task<> playOnRooms(app::Channel channel, QList<SonosDevice> rooms);
    QCoro::Task<> stop();
    QCoro::Task<> reconnect();
    void stopProxyIfIdle();

    // --- volume ---
    QCoro::Task<> setVolume(double value);
    QCoro::Task<> fetchVolume(SonosDevice device);
    QCoro::Task<> refreshVolumes();
    QCoro::Task<> setRoomVolume(QString id, double value);

    // --- watchdog ---
    void startWatchdog(SonosDevice device);
    void letGo(const QString &reason);
    // The stream server saw the client at `peer` stop reading; only a host of the playing group counts.
    QCoro::Task<> handleStreamWedged(QString peer);

    const SonosSoap &soap() const { return soap_; }

    // --- for views ---
    Q_INVOKABLE void discoverSpeakers();
    Q_INVOKABLE void stopSpeakers();
    Q_INVOKABLE void clearError();
    // Plays `channel` ({id, name, logo, catName, url}) on the rooms of `devices` with these ids, in order.
    Q_INVOKABLE void playOnRoomIds(const QVariantMap &channel, const QStringList &roomIds);
    Q_INVOKABLE void commitVolume(double value);
    Q_INVOKABLE void commitRoomVolume(const QString &id, double value);
    Q_INVOKABLE void refreshRoomVolumes();

    QVariantList deviceItems() const;
    QVariant activeDeviceItem() const;
    QVariantList sessionRoomItems() const;
    QStringList sessionRoomIds() const;
    QVariantMap roomVolumeItems() const;
    void setRoomVolumeItems(const QVariantMap &volumes);
    QVariant sonosChannelItem() const;
    QVariant playingChannelItem() const;
    QString errorText() const { return error_.value_or(QString()); }

Q_SIGNALS:
    void enabledChanged();
    void devicesChanged();
    void activeDeviceChanged();
    void sessionRoomsChanged();
    void roomVolumesChanged();
    void sonosChannelChanged();
    void playingChannelChanged();
    void isDiscoveringChanged();
    void errorChanged();
    void volumeChanged();
    void startingChanged();
    void stateChanged();

private:
    struct PendingResolve;

    void setDevices(QList<SonosDevice> devices);
    void setActiveDevice(std::optional<SonosDevice> device);
    void setSessionRooms(QList<SonosDevice> rooms);
    // Tells the stream server which hosts are the playing group's.
    void setGroupHosts(const QList<SonosDevice> &rooms);
    bool isGroupHost(const QString &address) const;
    void setIsDiscovering(bool discovering);
    void setError(std::optional<QString> error);
    // Moves the speaker, the channel and the starting flag together, so views never see a state between.
    void setSession(std::optional<SonosDevice> device, std::optional<app::Channel> channel, bool starting);
    void publishState(State before, const std::optional<app::Channel> &playingBefore);

    QCoro::Task<> browseWindow();
    void finishResolve(const std::shared_ptr<PendingResolve> &pending, std::optional<QString> host);
    bool superseded(qint64 generation);
    void failPlay(qint64 generation, const SonosError &error);
    void cancelWatchdog();
    QCoro::Task<> watch(SonosDevice device, app::CancelToken cancel);
    double nowSeconds() const;

    SonosStreamServer &server_;
    app::Clock &clock_;
    app::KeyValueFile &defaults_;
    app::DisconnectLog &disconnectLog_;
    ServiceBrowser &browser_;
    SonosSoap soap_;

    bool enabled_ = false;
    QList<SonosDevice> devices_;
    std::optional<SonosDevice> activeDevice_;
    QList<SonosDevice> sessionRooms_;
    QList<SonosDevice> joinedRooms_; // rooms this manager joined to the coordinator
    QMap<QString, double> roomVolumes_;
    bool groupSnapshotStale_ = true;
    std::optional<std::chrono::milliseconds> lastGroupSet_; // monotonic; none = the distant past
    std::optional<app::Channel> sonosChannel_;
    bool isDiscovering_ = false;
    std::optional<QString> error_;
    double volume_ = 50.0;
    bool starting_ = false;
    qint64 playGeneration_ = 0;
    std::unique_ptr<ServiceBrowser::Operation> macBrowser_; // the browse of the running search
    std::list<std::shared_ptr<PendingResolve>> activeResolvers_;
    std::optional<app::CancelToken> watchdog_; // the running watchdog; cancelling ends it
    double lastRecoveryAttempt_ = 0;
    QList<double> recoveryTimes_;
    double answeredTroubleAt_ = 0;
    QPointer<app::PlayerManager> player_;
};

// The title shown on a speaker: the channel's display name, else its name.
QString speakerTitle(const app::Channel &channel);

} // namespace marlune::sonos
