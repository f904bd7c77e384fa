// The manager's state, its switch and cushion setting, the recovery bookkeeping and what views read.
#include "SonosManager.h"

#include "SonosStreamServer.h"

#include "Marlune/model/LogoCache.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/PlayerManager.h"

#include <QHostAddress>

namespace marlune::sonos {

namespace {

constexpr double kRecoveryWindowSeconds = 300;

QVariantList deviceList(const QList<SonosDevice> &devices) {
    QVariantList out;
    out.reserve(devices.size());
    for (const SonosDevice &device : devices)
        out.append(device.toVariant());
    return out;
}

} // namespace

// Accepts the setting as a JSON string or, failing that, as raw UTF-8 bytes under the same key. A
// value that is present but not a string also falls through to the bytes. "max" gives 30, while
// "normal", a missing value or an unknown word gives 20.
int sonosBufferSeconds(const app::KeyValueFile &defaults) {
    QString stored = QStringLiteral("normal");
    if (const auto value = defaults.value(SonosManager::kBufferKey); value && value->is_string())
        stored = value->get<QString>();
    else if (const auto bytes = defaults.data(SonosManager::kBufferKey))
        stored = QString::fromUtf8(*bytes);
    if (stored == u"high") return 25;
    if (stored == u"max") return 30;
    if (stored == u"boost") return 35;
    return 20;
}

// Falls back to the channel's own name when the display form comes out empty, so the title is
// empty only if that name is.
QString speakerTitle(const app::Channel &channel) {
    const QString display = app::LogoCache::mcDisplayName(channel.name);
    return display.isEmpty() ? channel.name : display;
}

SonosManager::SonosManager(Dependencies deps, QObject *parent)
    : QObject(parent), server_(deps.server), clock_(deps.clock), defaults_(deps.defaults),
      disconnectLog_(deps.disconnectLog), browser_(deps.browser), soap_(deps.http, deps.clock) {
    // Set directly on the field, so construction emits no signal; a missing or non-boolean value
    // leaves the field's default.
    if (const auto stored = defaults_.value(kEnabledKey); stored && stored->is_boolean())
        enabled_ = stored->get<bool>();
    // The destructor does not take this handler back from the server, so it may be called after
    // the manager is gone; the QPointer then turns the call into a no-op.
    const QPointer<SonosManager> self(this);
    server_.setOnStreamWedged([self](const QString &peer) {
        if (self) self->handleStreamWedged(peer);
    });
    // Nothing listens yet; with a handler set, the server taps the decoded audio of every stream.
    server_.setOnPCMSample([](const streamserver::PCMBuffer &, const streamserver::PCMTime &) {});
}

// Teardown sends nothing to speakers and leaves the stream server as it is; tasks still running see
// that the manager is gone and end.
SonosManager::~SonosManager() = default;

void SonosManager::setEnabled(bool enabled) {
    defaults_.setValue(kEnabledKey, enabled);
    if (enabled_ != enabled) {
        enabled_ = enabled;
        Q_EMIT enabledChanged();
    }
    // This stands outside the change check, so switching off again while already off still ends an
    // active session.
    if (!enabled && activeDevice_) stop();
}

void SonosManager::setPlayer(app::PlayerManager *player) {
    player_ = player;
}

app::PlayerManager *SonosManager::player() const {
    return player_.data();
}

std::optional<app::Channel> SonosManager::playingChannel() const {
    return activeDevice_ ? sonosChannel_ : std::nullopt;
}

// Starting wins over the other two fields: a start with device and channel already set still reads
// as Starting. Playing needs both, so a channel without a device is Idle.
SonosManager::State SonosManager::state() const {
    if (starting_) return State::Starting;
    return activeDevice_ && sonosChannel_ ? State::Playing : State::Idle;
}

// State and playing channel are derived from several fields and have no setter of their own. A
// caller must take both values before it changes a field and call this afterwards; values taken
// after the change would compare equal and no signal would go out.
void SonosManager::publishState(State before, const std::optional<app::Channel> &playingBefore) {
    if (state() != before) Q_EMIT stateChanged();
    if (playingChannel() != playingBefore) Q_EMIT playingChannelChanged();
}

void SonosManager::setDevices(QList<SonosDevice> devices) {
    // The comparison covers order and every field, so a room whose grouping alone changed still
    // counts as a new list.
    if (devices_ == devices) return;
    devices_ = std::move(devices);
    Q_EMIT devicesChanged();
}

void SonosManager::setActiveDevice(std::optional<SonosDevice> device) {
    if (activeDevice_ == device) return;
    const State before = state();
    const auto playingBefore = playingChannel();
    activeDevice_ = std::move(device);
    Q_EMIT activeDeviceChanged();
    publishState(before, playingBefore);
}

void SonosManager::setSessionRooms(QList<SonosDevice> rooms) {
    // Runs before the equality check, so the server gets the hosts even when the rooms are
    // unchanged; it must also come before `rooms` is moved from.
    setGroupHosts(rooms);
    if (sessionRooms_ == rooms) return;
    sessionRooms_ = std::move(rooms);
    Q_EMIT sessionRoomsChanged();
}

void SonosManager::setGroupHosts(const QList<SonosDevice> &rooms) {
    QStringList hosts;
    for (const SonosDevice &room : rooms)
        hosts.append(room.host);
    server_.setGroupHosts(hosts);
}

// Compares parsed addresses, not text. TolerantConversion lets an IPv4-mapped IPv6 peer match a
// room's IPv4 host. The null check matters because two addresses that fail to parse would compare
// equal, making a malformed peer match a room with an unparsable host.
bool SonosManager::isGroupHost(const QString &address) const {
    const QHostAddress peer(address);
    const auto matches = [&](const SonosDevice &room) {
        return !peer.isNull() && QHostAddress(room.host).isEqual(peer, QHostAddress::TolerantConversion);
    };
    return (activeDevice_ && matches(*activeDevice_)) ||
           std::any_of(sessionRooms_.begin(), sessionRooms_.end(), matches);
}

void SonosManager::setRoomVolumes(const QMap<QString, double> &volumes) {
    if (roomVolumes_ == volumes) return;
    roomVolumes_ = volumes;
    Q_EMIT roomVolumesChanged();
}

void SonosManager::setIsDiscovering(bool discovering) {
    if (isDiscovering_ == discovering) return;
    isDiscovering_ = discovering;
    Q_EMIT isDiscoveringChanged();
}

void SonosManager::setError(std::optional<QString> error) {
    if (error_ == error) return;
    error_ = std::move(error);
    Q_EMIT errorChanged();
}

void SonosManager::setPublishedVolume(double volume) {
    if (volume_ == volume) return;
    volume_ = volume;
    Q_EMIT volumeChanged();
}

// Changes device, channel and starting flag as one step: all three are assigned before the first
// signal, so a slot never sees a mix of old and new. For example, going from no device, channel C
// and starting to device D, C and not starting emits activeDeviceChanged, startingChanged,
// stateChanged (Starting to Playing) and playingChannelChanged (none to C). Separate setters would
// expose states in between.
void SonosManager::setSession(std::optional<SonosDevice> device, std::optional<app::Channel> channel,
                              bool starting) {
    const State before = state();
    const auto playingBefore = playingChannel();
    // These comparisons must come before the moves below, which overwrite the old values and empty
    // the arguments.
    const bool newDevice = activeDevice_ != device;
    const bool newChannel = sonosChannel_ != channel;
    const bool flipped = starting_ != starting;
    activeDevice_ = std::move(device);
    sonosChannel_ = std::move(channel);
    starting_ = starting;
    if (newDevice) Q_EMIT activeDeviceChanged();
    if (newChannel) Q_EMIT sonosChannelChanged();
    if (flipped) Q_EMIT startingChanged();
    publishState(before, playingBefore);
}

double SonosManager::nowSeconds() const {
    return double(clock_.now().toMSecsSinceEpoch()) / 1000.0;
}

int SonosManager::pruneRecoveries(double now) {
    // An entry exactly 300 s old stays: at now = 1000, a recovery at 700 is kept and one at 699 is
    // removed. The result is the number left in the window.
    recoveryTimes_.removeIf([now](double at) { return now - at > kRecoveryWindowSeconds; });
    return int(recoveryTimes_.size());
}

// Appends without pruning, so the list may hold expired entries until pruneRecoveries() runs. The
// server's latest trouble time is stored in the same step, marking that trouble as answered.
void SonosManager::recordRecovery() {
    recoveryTimes_.append(nowSeconds());
    answeredTroubleAt_ = server_.lastUpstreamTroubleAt();
}

// Idle here means no active device; starting_ is not consulted, so this can stop the server while
// state() is Starting.
void SonosManager::stopProxyIfIdle() {
    if (!activeDevice_) server_.stop();
}

// --- for views ---

void SonosManager::discoverSpeakers() {
    // The returned task is dropped on purpose of a plain call: a QCoro task starts at once and
    // runs on without its handle, and discover() itself checks that the manager still exists after
    // waiting.
    discover();
}

void SonosManager::stopSpeakers() {
    stop();
}

void SonosManager::clearError() {
    setError(std::nullopt);
}

// Rooms keep the order of `roomIds`. An id no longer in the device list is skipped without an
// error, a repeated id adds its room twice, and the list passed on may be empty. Keys missing from
// `channel` become empty strings.
void SonosManager::playOnRoomIds(const QVariantMap &channel, const QStringList &roomIds) {
    QList<SonosDevice> rooms;
    for (const QString &id : roomIds) {
        const auto found =
            std::find_if(devices_.begin(), devices_.end(), [&](const SonosDevice &d) { return d.id == id; });
        if (found != devices_.end()) rooms.append(*found);
    }
    const app::Channel picked{
        channel.value(QStringLiteral("id")).toString(), channel.value(QStringLiteral("name")).toString(),
        channel.value(QStringLiteral("logo")).toString(), channel.value(QStringLiteral("catName")).toString(),
        channel.value(QStringLiteral("url")).toString()};
    playOnRooms(picked, rooms);
}

void SonosManager::commitVolume(double value) {
    setVolume(value);
}

void SonosManager::commitRoomVolume(const QString &id, double value) {
    setRoomVolume(id, value);
}

void SonosManager::refreshRoomVolumes() {
    refreshVolumes();
}

QVariantList SonosManager::deviceItems() const {
    return deviceList(devices_);
}

QVariant SonosManager::activeDeviceItem() const {
    // An invalid QVariant stands for "no device"; QML reads it as undefined.
    return activeDevice_ ? QVariant(activeDevice_->toVariant()) : QVariant();
}

QVariantList SonosManager::sessionRoomItems() const {
    return deviceList(sessionRooms_);
}

QStringList SonosManager::sessionRoomIds() const {
    QStringList ids;
    for (const SonosDevice &room : sessionRooms_)
        ids.append(room.id);
    return ids;
}

QVariantMap SonosManager::roomVolumeItems() const {
    QVariantMap out;
    for (auto it = roomVolumes_.cbegin(); it != roomVolumes_.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// Replaces the whole map, so a room left out of `volumes` loses its entry. A value that does not
// convert to a number becomes 0.
void SonosManager::setRoomVolumeItems(const QVariantMap &volumes) {
    QMap<QString, double> map;
    for (auto it = volumes.cbegin(); it != volumes.cend(); ++it)
        map.insert(it.key(), it.value().toDouble());
    setRoomVolumes(map);
}

// Gives the channel even while no device is active; playingChannelItem() answers an invalid
// QVariant in that case.
QVariant SonosManager::sonosChannelItem() const {
    return sonosChannel_ ? QVariant(app::channelToVariant(*sonosChannel_)) : QVariant();
}

QVariant SonosManager::playingChannelItem() const {
    const auto channel = playingChannel();
    return channel ? QVariant(app::channelToVariant(*channel)) : QVariant();
}

} // namespace marlune::sonos

#include "moc_SonosManager.cpp"
