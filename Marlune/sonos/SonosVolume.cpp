// Room and group volume. One room: its Master volume. A group: the coordinator's group volume, which
// keeps the rooms' balance from a snapshot taken again whenever it may be out of date.
#include "SonosManager.h"

#include "Marlune/platform/Clock.h"

#include <cmath>

namespace marlune::sonos {

using namespace std::chrono_literals;

namespace {

// Measured from the previous group change, not from the snapshot, so a steady run of changes
// shares one: after a good snapshot, changes at 0, 1 and 2 s need no second.
constexpr auto kSnapshotReuse = 1500ms;

QString masterArguments() {
    return soap::kInstance + u"<Channel>Master</Channel>";
}

QString desiredVolume(double value) {
    return u"<DesiredVolume>" + soap::wholeVolume(value) + u"</DesiredVolume>";
}

} // namespace

QCoro::Task<> SonosManager::setVolume(double value) {
    // Not a number has no whole volume to send.
    if (std::isnan(value) || !activeDevice_) co_return;
    // The manager can be destroyed while a request is in flight, so self is tested before members
    // are touched again. The device is copied because activeDevice_ may change meanwhile.
    const QPointer<SonosManager> self(this);
    const SonosSoap soap = soap_;
    app::Clock &clock = clock_;
    const SonosDevice device = *activeDevice_;
    if (sessionRooms_.size() > 1) {
        const auto now = clock.elapsed();
        const bool reuseSnapshot =
            !groupSnapshotStale_ && lastGroupSet_ && now - *lastGroupSet_ <= kSnapshotReuse;
        if (!reuseSnapshot) {
            const SoapText snapshot =
                co_await soap.groupRendering(QStringLiteral("SnapshotGroupVolume"), soap::kInstance, device);
            if (!self) co_return;
            // A failed snapshot does not stop the volume change, but leaves the flag set so that
            // the next change tries again.
            groupSnapshotStale_ = !snapshot.ok();
        }
        lastGroupSet_ = clock.elapsed();
        co_await soap.groupRendering(QStringLiteral("SetGroupVolume"), soap::kInstance + desiredVolume(value),
                                     device);
        if (!self) co_return;
        co_await refreshVolumes();
        co_return;
    }
    co_await soap.renderingControl(QStringLiteral("SetVolume"), masterArguments() + desiredVolume(value),
                                   device);
}

QCoro::Task<> SonosManager::fetchVolume(SonosDevice device) {
    const QPointer<SonosManager> self(this);
    const SonosSoap soap = soap_;
    // The group volume is asked only of the active speaker; another device passed in is read by
    // its own Master volume.
    const bool group = sessionRooms_.size() > 1 && activeDevice_ && activeDevice_->id == device.id;
    // GCC 12 destroys the result of a co_await inside ?: too early: one await per statement.
    SoapText reply;
    if (group)
        reply = co_await soap.groupRendering(QStringLiteral("GetGroupVolume"), soap::kInstance, device);
    else
        reply = co_await soap.renderingControl(QStringLiteral("GetVolume"), masterArguments(), device);
    if (!self || !reply.ok()) co_return;
    // renderingControl also returns the body of an HTTP error reply; such a body without a
    // CurrentVolume yields none, and the published volume stays.
    if (const auto value = soap::parseVolume(reply.text)) setPublishedVolume(*value);
}

QCoro::Task<> SonosManager::refreshVolumes() {
    if (sessionRooms_.size() < 2) {
        setRoomVolumes({});
        co_return;
    }
    const QPointer<SonosManager> self(this);
    const SonosSoap soap = soap_;
    // Iterates over a copy, since sessionRooms_ may be replaced while a room's answer is awaited.
    const QList<SonosDevice> rooms = sessionRooms_;
    QMap<QString, double> volumes;
    for (const SonosDevice &room : rooms) {
        // Rooms are asked one after another, so three silent rooms can take about 12 s at 4 s
        // each. A room that fails keeps its last known volume, or 0 if it had none.
        const std::optional<double> value = co_await soap.roomVolume(room);
        if (!self) co_return;
        volumes.insert(room.id, value ? *value : roomVolumes_.value(room.id, 0.0));
    }
    setRoomVolumes(volumes);
    if (activeDevice_) co_await fetchVolume(*activeDevice_);
}

QCoro::Task<> SonosManager::setRoomVolume(QString id, double value) {
    const auto room = std::find_if(sessionRooms_.begin(), sessionRooms_.end(),
                                   [&](const SonosDevice &r) { return r.id == id; });
    // Not a number is ignored rather than taken as full volume.
    if (room == sessionRooms_.end() || std::isnan(value)) co_return;
    const QPointer<SonosManager> self(this);
    const SonosSoap soap = soap_;
    const SonosDevice device = *room;
    // 130 becomes 100 and -5 becomes 0. The result is published before the request goes out, so
    // the shown value does not wait for the speaker.
    const double clamped = std::max(0.0, std::min(value, 100.0));
    QMap<QString, double> volumes = roomVolumes_;
    volumes.insert(id, clamped);
    setRoomVolumes(volumes);

    const SoapText reply = co_await soap.renderingControl(QStringLiteral("SetVolume"),
                                                          masterArguments() + desiredVolume(clamped), device);
    // A bad URL means nothing was sent. After other errors, such as a timeout, the speaker may
    // still have taken the value, so the snapshot is treated as out of date.
    if (!self || (reply.error && reply.error->isBadURL())) co_return;
    groupSnapshotStale_ = true;
    if (activeDevice_) co_await fetchVolume(*activeDevice_);
}

} // namespace marlune::sonos
