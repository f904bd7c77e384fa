/*
 * Records unexpected ends of playback as a short list, newest first, and stores it as a JSON array
 * in a key-value file. The constructor loads the list and then turns a leftover marker into an
 * event, so the marker is handled before this object can set a new one. record() drops quick
 * repeats, trims the list, signals and saves. Kinds are saved as strings from one table, which
 * also supplies the texts shown for them.
 */
#include "DisconnectLog.h"

#include "Marlune/platform/Clock.h"
#include "Marlune/platform/KeyValueFile.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>

namespace marlune::app {

namespace {
// Links a kind to its saved string and its display text.
struct KindInfo {
    DisconnectLog::Kind kind;
    const char16_t *string;
    const char16_t *description;
};
// Lookups compare values, so the order is free, but a kind without a row would be recorded with an
// empty type. The second column is stored in saved logs: changing a string leaves older events
// without their description.
constexpr std::array<KindInfo, 11> kKinds{{
    {DisconnectLog::Kind::RouteLost, u"route_lost", u"Headphones / Bluetooth disconnected"},
    {DisconnectLog::Kind::FocusLost, u"focus_lost", u"Another app took over audio"},
    {DisconnectLog::Kind::FocusTransient, u"focus_transient", u"Interrupted by a call or prompt"},
    {DisconnectLog::Kind::NetworkLost, u"network_lost", u"Network dropped"},
    {DisconnectLog::Kind::StreamFailed, u"stream_failed", u"Stream gave out"},
    {DisconnectLog::Kind::SonosDropped, u"sonos_dropped", u"Sonos hiccup - reconnected"},
    {DisconnectLog::Kind::CastDropped, u"cast_dropped", u"Cast session dropped"},
    {DisconnectLog::Kind::CastFailed, u"cast_failed", u"Cast couldn't start"},
    {DisconnectLog::Kind::CarDisconnected, u"car_disconnected", u"Left the car"},
    {DisconnectLog::Kind::SleepTimer, u"sleep_timer", u"Sleep timer ended playback"},
    {DisconnectLog::Kind::AppKilled, u"app_killed", u"App closed while playing"},
}};

double secondsSince1970(const Clock &clock) {
    return double(clock.now().toMSecsSinceEpoch()) / 1000.0;
}
} // namespace

QString DisconnectLog::Event::id() const {
    // Shortest text that reads back as the same number; a whole number keeps ".0".
    std::array<char, 64> buffer{};
    // The shortest form may use an exponent, so 1700000000 becomes "1.7e+09" while 1712345678
    // stays in plain digits.
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), ts).ptr;
    QString number = QString::fromLatin1(buffer.data(), int(end - buffer.data()));
    // The letters catch exponents, nan and inf, which must not get a suffix. A route_lost event at
    // 1712345678 has the id "1712345678.0-route_lost".
    if (!number.contains(u'.') && !number.contains(u'e') && !number.contains(u'n') && !number.contains(u'i'))
        number += u".0";
    return number + u'-' + type;
}

QString DisconnectLog::kindString(Kind kind) {
    for (const auto &info : kKinds)
        if (info.kind == kind) return QString::fromUtf16(info.string);
    return {};
}

QString DisconnectLog::describe(const QString &type) {
    for (const auto &info : kKinds)
        if (type == QString::fromUtf16(info.string)) return QString::fromUtf16(info.description);
    return type;
}

QByteArray encodeDisconnectEvents(const QList<DisconnectLog::Event> &events) {
    auto array = nlohmann::json::array();
    for (const auto &event : events) {
        nlohmann::json object{{"ts", event.ts}, {"type", event.type.toStdString()}};
        if (event.station) object["station"] = event.station->toStdString();
        if (event.detail) object["detail"] = event.detail->toStdString();
        array.push_back(std::move(object));
    }
    return QByteArray::fromStdString(array.dump());
}

// All or nothing: one malformed item rejects the whole array. Unknown keys are ignored, and a
// whole-number "ts" is accepted.
std::optional<QList<DisconnectLog::Event>> decodeDisconnectEvents(const QByteArray &bytes) {
    const auto json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    QList<DisconnectLog::Event> events;
    for (const auto &item : json) {
        // The document is const, where operator[] requires the key to exist, so contains() has to
        // come first.
        if (!item.is_object() || !item.contains("ts") || !item["ts"].is_number() || !item.contains("type") ||
            !item["type"].is_string())
            return std::nullopt;
        DisconnectLog::Event event;
        event.ts = item["ts"].get<double>();
        event.type = QString::fromStdString(item["type"].get<std::string>());
        for (const auto &[name, field] :
             {std::pair{"station", &event.station}, std::pair{"detail", &event.detail}}) {
            // A null station or detail counts as absent, while another non-string value rejects
            // the array.
            if (!item.contains(name) || item[name].is_null()) continue;
            if (!item[name].is_string()) return std::nullopt;
            *field = QString::fromStdString(item[name].get<std::string>());
        }
        events.append(std::move(event));
    }
    return events;
}

DisconnectLog::DisconnectLog(KeyValueFile &defaults, Clock &clock, QObject *parent)
    : QObject(parent), defaults_(defaults), clock_(clock) {
    if (const auto saved = defaults_.data(key)) {
        // Undecodable data gives an empty log; the stored bytes stay until the next save.
        if (auto decoded = decodeDisconnectEvents(*saved)) {
            // The newest events come first, so cutting the tail drops the oldest.
            if (decoded->size() > kCapacity) decoded->resize(kCapacity);
            events_ = std::move(*decoded);
        }
    }
    // Only the marker's presence matters; its text is the station and may be empty. The event
    // carries the time of this launch, not the moment the earlier run ended.
    if (const auto marker = defaults_.value(markerKey)) {
        const QString station =
            marker->is_string() ? QString::fromStdString(marker->get<std::string>()) : QString();
        // Removed before recording, so the same marker is not reported again at the next launch.
        defaults_.remove(markerKey);
        record(Kind::AppKilled, station, std::nullopt);
    }
}

DisconnectLog &DisconnectLog::shared() {
    static DisconnectLog *log = new DisconnectLog(UserDefaults::standard(), Clock::system());
    return *log;
}

void DisconnectLog::record(Kind kind, const std::optional<QString> &station,
                           const std::optional<QString> &detail) {
    const double now = secondsSince1970(clock_);
    const QString type = kindString(kind);
    // Only the newest event of the same kind counts, whatever newer events of other kinds exist.
    for (const auto &event : std::as_const(events_)) {
        if (event.type != type) continue;
        // The window runs from the last recorded event, and a dropped repeat does not extend it.
        // With one at 100.0, a repeat at 109.9 is dropped and one at 110.0 is recorded.
        if (now - event.ts < kSameKindWindowSeconds) return;
        break;
    }
    // An empty station is stored as none; the detail is kept as given.
    Event event{now, type, station && !station->isEmpty() ? station : std::nullopt, detail};
    events_.prepend(std::move(event));
    while (events_.size() > kCapacity)
        events_.removeLast();
    Q_EMIT eventsChanged();
    save();
}

void DisconnectLog::setMarker(const std::optional<QString> &station) {
    // An unknown station is saved as an empty string, because the key must exist for the next
    // launch to notice it.
    defaults_.setValue(markerKey, station.value_or(QString()).toStdString());
}

void DisconnectLog::clearMarker() {
    if (defaults_.contains(markerKey)) defaults_.remove(markerKey);
}

// Saves even when the list was already empty, which also replaces stored bytes that could not be
// decoded. The playing marker is left alone.
void DisconnectLog::clear() {
    const bool hadEvents = !events_.isEmpty();
    events_.clear();
    if (hadEvents) Q_EMIT eventsChanged();
    save();
}

void DisconnectLog::save() {
    defaults_.setData(key, encodeDisconnectEvents(events_));
}

} // namespace marlune::app

#include "moc_DisconnectLog.cpp"
