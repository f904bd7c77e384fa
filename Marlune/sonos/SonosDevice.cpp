/*
 * Converts Sonos rooms between the core's JSON, the app's device records and the maps that views
 * read. For a call into the core, the arguments go into a params struct that to_json turns into an
 * object, and the answer comes back through from_json, whose strict readers throw on a missing key
 * or a wrong type. The two SonosCore functions catch whatever is thrown and answer none. Nothing
 * is kept between calls. The two factories decide whether a device has a uuid, and discovery
 * relies on that to tell full rooms from bare ones.
 */
#include "SonosDevice.h"

#include "Marlune/model/CoreBridge.h"

#include <QCollator>

#include <algorithm>

namespace marlune::sonos {

using app::Json;

namespace {

qint64 requireInteger(const Json &j, const char *key) {
    const Json &value = j.at(key);
    if (!value.is_number_integer()) throw app::DecodingError(std::string("not an integer: ") + key);
    return value.get<qint64>();
}

QStringList requireStrings(const Json &j, const char *key) {
    QStringList out;
    for (const Json &item : app::json::requireArray(j, key))
        out.append(item.get<QString>());
    return out;
}

QList<SonosRoomInfo> requireRooms(const Json &j, const char *key) {
    QList<SonosRoomInfo> out;
    for (const Json &item : app::json::requireArray(j, key))
        out.append(item.get<SonosRoomInfo>());
    return out;
}

Json stringsToJson(const QStringList &list) {
    // Starting from an array keeps an empty list as [] in the JSON; a default Json would stay
    // null.
    Json out = Json::array();
    for (const QString &s : list)
        out.push_back(s);
    return out;
}

struct RoomsParams {
    QString body;
};
void to_json(Json &j, const RoomsParams &p) {
    // nlohmann reads a braced list of pairs that start with a string as an object, so this gives
    // {"body": ...} and not an array.
    j = Json{{"body", p.body}};
}

struct PlanParams {
    QList<SonosRoomInfo> rooms;
    QStringList picked;
};
void to_json(Json &j, const PlanParams &p) {
    Json rooms = Json::array();
    for (const SonosRoomInfo &room : p.rooms)
        rooms.push_back(room);
    j = Json{{"rooms", std::move(rooms)}, {"picked", stringsToJson(p.picked)}};
}

} // namespace

void to_json(Json &j, const SonosRoomInfo &room) {
    j = Json{{"uuid", room.uuid},
             {"name", room.name},
             {"host", room.host},
             {"port", room.port},
             {"coordinator", room.coordinator},
             {"groupedWith", stringsToJson(room.groupedWith)}};
}

// Fields are filled one after another, so a throw part-way leaves `room` half written; a caller
// must drop it when this fails.
void from_json(const Json &j, SonosRoomInfo &room) {
    app::json::expectObject(j, "room");
    room.uuid = app::json::requireString(j, "uuid");
    room.name = app::json::requireString(j, "name");
    room.host = app::json::requireString(j, "host");
    room.port = requireInteger(j, "port");
    room.coordinator = app::json::requireString(j, "coordinator");
    room.groupedWith = requireStrings(j, "groupedWith");
}

void to_json(Json &j, const SonosGroupPlan &plan) {
    Json join = Json::array();
    for (const SonosRoomInfo &room : plan.join)
        join.push_back(room);
    Json rooms = Json::array();
    for (const SonosRoomInfo &room : plan.rooms)
        rooms.push_back(room);
    j = Json{{"coordinator", plan.coordinator},
             {"standaloneFirst", plan.standaloneFirst},
             {"join", std::move(join)},
             {"rooms", std::move(rooms)},
             {"label", plan.label}};
}

void from_json(const Json &j, SonosGroupPlan &plan) {
    app::json::expectObject(j, "group plan");
    plan.coordinator = app::json::requireObject(j, "coordinator").get<SonosRoomInfo>();
    const Json &standalone = j.at("standaloneFirst");
    if (!standalone.is_boolean()) throw app::DecodingError("not a boolean: standaloneFirst");
    plan.standaloneFirst = standalone.get<bool>();
    plan.join = requireRooms(j, "join");
    plan.rooms = requireRooms(j, "rooms");
    plan.label = app::json::requireString(j, "label");
}

QString controlURLText(const QString &host, qint64 port, const QString &path) {
    return u"http://" + host + u':' + QString::number(port) + path;
}

QString SonosDevice::avTransportControlURL() const {
    return controlURLText(host, port, QStringLiteral("/MediaRenderer/AVTransport/Control"));
}

QString SonosDevice::renderingControlURL() const {
    return controlURLText(host, port, QStringLiteral("/MediaRenderer/RenderingControl/Control"));
}

QString SonosDevice::groupRenderingControlURL() const {
    return controlURLText(host, port, QStringLiteral("/MediaRenderer/GroupRenderingControl/Control"));
}

SonosDevice SonosDevice::fromRoom(const SonosRoomInfo &room) {
    // The initializers go by position (id, name, host, fallbackHost, port, uuid, groupedWith), so
    // reordering the struct's fields changes their meaning here. The uuid is both id and uuid; the
    // room's coordinator is not carried over.
    return SonosDevice{room.uuid, room.name, room.host, std::nullopt, room.port, room.uuid, room.groupedWith};
}

SonosDevice SonosDevice::bonjourOnly(const QString &name, const QString &host) {
    // With no uuid known, the name doubles as the id. The empty uuid marks the entry as one that
    // mergeDevices() replaces once a topology reports a room of the same name.
    return SonosDevice{name, name, host, std::nullopt, 1400, std::nullopt, {}};
}

QVariantMap SonosDevice::toVariant() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("host"), host},
            {QStringLiteral("port"), port},
            {QStringLiteral("uuid"), uuid.value_or(QString())},
            {QStringLiteral("groupedWith"), groupedWith}};
}

void sortDevices(QList<SonosDevice> &devices) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The collator orders "bath" before "Kitchen", where a plain QString comparison would put the
    // capital first.
    std::stable_sort(devices.begin(), devices.end(), [&](const SonosDevice &a, const SonosDevice &b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

namespace SonosCore {

std::optional<QList<SonosRoomInfo>> rooms(const QString &topologyBody) {
    try {
        // An empty list is a valid answer and differs from none, which means the call or the
        // decoding failed.
        return app::CoreBridge::typedCall<QList<SonosRoomInfo>>("sonos.rooms", RoomsParams{topologyBody});
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<SonosGroupPlan> groupPlan(const QList<SonosRoomInfo> &rooms, const QStringList &picked) {
    try {
        // Decoding to an optional lets a null answer through without an exception; the caller gets
        // the same none for null as for a failure.
        return app::CoreBridge::typedCall<std::optional<SonosGroupPlan>>("sonos.groupPlan",
                                                                         PlanParams{rooms, picked});
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace SonosCore

} // namespace marlune::sonos
