// The records that carry Sonos rooms: the app's SonosDevice, and the room and group-plan records the
// core's "sonos.rooms" and "sonos.groupPlan" exchange. Plain values, made and read on the main thread.
#pragma once

#include "Marlune/model/JsonCoding.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace marlune::sonos {

// One room as the core reports it from a topology reply.
struct SonosRoomInfo {
    QString uuid;
    QString name;
    QString host;
    qint64 port = 1400;
    QString coordinator; // uuid of the coordinator of the room's zone group
    QStringList groupedWith;
    bool operator==(const SonosRoomInfo &) const = default;
};

// The core's plan for playing one channel on a set of picked rooms.
struct SonosGroupPlan {
    SonosRoomInfo coordinator;
    bool standaloneFirst = false;
    QList<SonosRoomInfo> join;
    QList<SonosRoomInfo> rooms;
    QString label;
    bool operator==(const SonosGroupPlan &) const = default;
};

// Strict: every key present with the right type, else nlohmann's exception or app::DecodingError.
void to_json(app::Json &j, const SonosRoomInfo &room);
void from_json(const app::Json &j, SonosRoomInfo &room);
void to_json(app::Json &j, const SonosGroupPlan &plan);
void from_json(const app::Json &j, SonosGroupPlan &plan);

// One room that can be played on.
struct SonosDevice {
    QString id; // the zone-player uuid, or the room name for a room known only from the service browse
    QString name;
    QString host;
    std::optional<QString> fallbackHost; // an alternative address; nothing fills it today
    qint64 port = 1400;
    std::optional<QString> uuid;
    QStringList groupedWith;
    bool operator==(const SonosDevice &) const = default;

    // "http://<host>:<port><path>"; callers check that the text parses as a URL (see controlUrl()).
    QString avTransportControlURL() const;
    QString renderingControlURL() const;
    QString groupRenderingControlURL() const;

    static SonosDevice fromRoom(const SonosRoomInfo &room);
    // A room known only by its service name and resolved address.
    static SonosDevice bonjourOnly(const QString &name, const QString &host);

    // id, name, host, port, uuid ("" when none) and groupedWith, for views.
    QVariantMap toVariant() const;
};

// The control URL text of a host, port and path.
QString controlURLText(const QString &host, qint64 port, const QString &path);

// Sorts by name, localized and case-insensitive; names that compare equal keep their order.
void sortDevices(QList<SonosDevice> &devices);

// The core's Sonos rules. Any core or decoding failure answers none.
namespace SonosCore {

std::optional<QList<SonosRoomInfo>> rooms(const QString &topologyBody);
// None also when the core answers null (none of the picked uuids is a room of the list).
std::optional<SonosGroupPlan> groupPlan(const QList<SonosRoomInfo> &rooms, const QStringList &picked);

} // namespace SonosCore

} // namespace marlune::sonos
