// Finding the rooms: a 5 s browse for "_sonos._tcp", each service resolved to an IPv4 address whose
// speaker is asked for the household topology; a speaker that cannot tell is listed as a bare room.
#include "SonosLog.h"
#include "SonosManager.h"

#include "Marlune/platform/Clock.h"

#include <QCoreApplication>

namespace marlune::sonos {

using namespace std::chrono_literals;

namespace {

const QString kServiceType = QStringLiteral("_sonos._tcp");
const QString kDomain = QStringLiteral("local.");
constexpr auto kBrowseWindow = 5s;
constexpr auto kResolveTimeout = 4s;
// A service's own port is not used: speakers answer control requests on this one.
constexpr qint64 kControlPort = 1400;

// "RINCON_...@Kitchen" names the room Kitchen; a name without "@" is the room name itself.
QString roomName(const QString &serviceName) {
    return serviceName.section(u'@', -1);
}

} // namespace

// One resolve that has started and not finished; it ends once, by answer, failure or time-out.
struct SonosManager::PendingResolve {
    std::unique_ptr<ServiceBrowser::Operation> operation;
    std::unique_ptr<app::ClockTimer> timeout;
    QString room;
    bool finished = false;
};

QCoro::Task<> SonosManager::discover() {
    const QPointer<SonosManager> self(this);
    setDevices({});
    setError(std::nullopt);
    setIsDiscovering(true);
    co_await discoverMac();
    if (!self) co_return;
    setIsDiscovering(false);
}

QCoro::Task<> SonosManager::discoverMac() {
    macBrowser_.reset();
    const QPointer<SonosManager> self(this);
    macBrowser_ = browser_.browse(
        kServiceType, kDomain,
        [self](const ServiceBrowser::Service &service) {
            logLine(QStringLiteral("[Sonos] found a speaker service (room %1)").arg(roomName(service.name)));
            if (self) self->addFoundService(service.name, service.type, service.domain);
        },
        [](const QString &error) { logLine(QStringLiteral("[Sonos] browse failed: ") + error); });
    co_await browseWindow();
}

// Ends the browse running when the window closes, which may be a later discovery's browse.
QCoro::Task<> SonosManager::browseWindow() {
    const QPointer<SonosManager> self(this);
    co_await clock_.sleepFor(kBrowseWindow);
    if (self) macBrowser_.reset();
}

void SonosManager::addFoundService(const QString &name, const QString &type, const QString &domain) {
    auto pending = std::make_shared<PendingResolve>();
    pending->room = roomName(name);
    activeResolvers_.push_back(pending);
    const std::weak_ptr<PendingResolve> weak = pending;
    pending->timeout = clock_.schedule(kResolveTimeout, app::ClockTimer::Once, [this, weak] {
        if (const auto resolve = weak.lock()) {
            logLine(QStringLiteral("[Sonos] resolve failed: timed out"));
            finishResolve(resolve, std::nullopt);
        }
    });
    pending->operation = browser_.resolve(
        ServiceBrowser::Service{name, type, domain},
        [this, weak](const QList<QHostAddress> &addresses) {
            const auto resolve = weak.lock();
            if (!resolve) return;
            std::optional<QString> host;
            for (const QHostAddress &address : addresses) {
                if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                    host = address.toString();
                    break;
                }
            }
            finishResolve(resolve, host);
        },
        [this, weak](const QString &error) {
            if (const auto resolve = weak.lock()) {
                logLine(QStringLiteral("[Sonos] resolve failed: ") + error);
                finishResolve(resolve, std::nullopt);
            }
        });
}

void SonosManager::finishResolve(const std::shared_ptr<PendingResolve> &pending,
                                 std::optional<QString> host) {
    if (pending->finished) return;
    pending->finished = true;
    if (pending->timeout) pending->timeout->stop();
    // The operation and the timer may be the ones calling us: they are released from the event loop.
    QMetaObject::invokeMethod(
        this, [this] { activeResolvers_.remove_if([](const auto &p) { return p->finished; }); },
        Qt::QueuedConnection);
    if (!host) {
        logLine(QStringLiteral("[Sonos] %1: no IPv4 address").arg(pending->room));
        return;
    }
    loadRooms(*host, kControlPort, pending->room);
}

QCoro::Task<std::optional<QList<SonosRoomInfo>>> SonosManager::fetchTopology(QString host, qint64 port) {
    const SonosSoap soap = soap_;
    co_return co_await soap.fetchTopology(std::move(host), port);
}

QCoro::Task<> SonosManager::loadRooms(QString host, qint64 port, std::optional<QString> name) {
    const QPointer<SonosManager> self(this);
    const SonosSoap soap = soap_;
    const std::optional<QList<SonosRoomInfo>> rooms = co_await soap.fetchTopology(host, port);
    if (!self) co_return;
    if (rooms && !rooms->isEmpty()) {
        mergeDevices(*rooms);
        co_return;
    }
    if (!name) co_return;
    const bool listed =
        std::any_of(devices_.begin(), devices_.end(), [&](const SonosDevice &d) { return d.name == *name; });
    if (listed) co_return;
    QList<SonosDevice> devices = devices_;
    SonosDevice bare = SonosDevice::bonjourOnly(*name, host);
    bare.port = port;
    devices.append(bare);
    sortDevices(devices);
    setDevices(std::move(devices));
}

void SonosManager::mergeDevices(const QList<SonosRoomInfo> &rooms) {
    QList<SonosDevice> kept;
    for (const SonosDevice &device : devices_) {
        const bool replacedByRoom =
            !device.uuid && std::any_of(rooms.begin(), rooms.end(),
                                        [&](const SonosRoomInfo &r) { return r.name == device.name; });
        if (!replacedByRoom) kept.append(device);
    }
    for (const SonosRoomInfo &room : rooms) {
        const SonosDevice device = SonosDevice::fromRoom(room);
        const auto existing =
            std::find_if(kept.begin(), kept.end(), [&](const SonosDevice &d) { return d.id == room.uuid; });
        if (existing != kept.end())
            *existing = device;
        else
            kept.append(device);
    }
    sortDevices(kept);
    setDevices(std::move(kept));
}

} // namespace marlune::sonos
