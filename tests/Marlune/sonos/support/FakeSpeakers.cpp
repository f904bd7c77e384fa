/*
 * Controls fake speaker processes and reads back what they saw, through files in one shared
 * folder. household.json holds the rooms and groups of the household, and files named after a
 * room's uuid hold its faults, request log and status. FakeHousehold::start() writes the rooms
 * before it launches the speakers, so add every room first. The reading methods open their file
 * afresh on each call, so an answer is a snapshot and nothing is cached here.
 */
#include "FakeSpeakers.h"

#include "TestEnvironment.h"

#include <QFile>

#include <algorithm>

namespace marlune::test {

using namespace std::chrono_literals;

namespace {

// A file that cannot be opened and text that does not parse both give a null value; the last
// argument of parse() turns its exceptions off.
nlohmann::json readJson(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nlohmann::json();
    const QByteArray bytes = file.readAll();
    auto parsed = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

// Writes beside the target and renames, so a reader in another process does not meet a
// half-written document. The remove is needed because QFile::rename() will not replace an existing
// file.
void writeJson(const QString &path, const nlohmann::json &value) {
    QFile file(path + u".tmp");
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QByteArray::fromStdString(value.dump()));
    file.close();
    QFile::remove(path);
    QFile::rename(path + u".tmp", path);
}

} // namespace

QByteArray SpeakerRequest::head() const {
    const qsizetype end = raw.indexOf("\r\n\r\n");
    // Without a blank line the request counts as all head, and body() is empty.
    return end < 0 ? raw : raw.left(end);
}

QByteArray SpeakerRequest::body() const {
    const qsizetype end = raw.indexOf("\r\n\r\n");
    // Skips the four bytes of the separator: in "Host: a\r\n\r\nxy" it starts at 7, so the body
    // begins at 11 with "xy".
    return end < 0 ? QByteArray() : raw.mid(end + 4);
}

QByteArray SpeakerRequest::header(const QByteArray &name) const {
    for (const QByteArray &line : head().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// server_ is built from folder_ and room_, which the class declares before it; keep that order.
// The parameters have been moved from by then, so the arguments must use the members.
FakeSpeaker::FakeSpeaker(QString folder, RoomSpec room)
    : folder_(std::move(folder)), room_(std::move(room)),
      server_(QStringLiteral(MARLUNE_FAKE_SPEAKER),
              {QStringLiteral("--host"), room_.host, QStringLiteral("--port"), QString::number(room_.port),
               QStringLiteral("--uuid"), room_.uuid, QStringLiteral("--state"), folder_}) {
    // A room without a group coordinates itself, and FakeHousehold::start() relies on this to
    // write a group for each room.
    if (room_.group.isEmpty()) room_.group = room_.uuid;
}

FakeSpeaker::~FakeSpeaker() = default;

QString FakeSpeaker::file(const QString &suffix) const {
    return folder_ + u'/' + room_.uuid + suffix;
}

void FakeSpeaker::launch() {
    server_.launch();
}

bool FakeSpeaker::ready() {
    // The port reported by the script must also be the one asked for, since device() hands out
    // room_.port.
    return server_.ready() && server_.port() == room_.port;
}

void FakeSpeaker::stop() {
    server_.stop();
}

sonos::SonosDevice FakeSpeaker::device() const {
    return sonos::SonosDevice{room_.uuid, room_.name, room_.host, std::nullopt, room_.port, room_.uuid, {}};
}

void FakeSpeaker::script(const nlohmann::json &faults) {
    writeJson(file(QStringLiteral(".script.json")), faults);
}

QList<SpeakerRequest> FakeSpeaker::requests() const {
    QList<SpeakerRequest> out;
    QFile log(file(QStringLiteral(".requests.jsonl")));
    if (!log.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        const auto entry =
            nlohmann::json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
        // Lines that do not parse are passed over, for instance one the speaker is still writing.
        if (entry.is_discarded()) continue;
        // raw travels as base64, so bytes that are not valid text survive the JSON log.
        out.append({QString::fromStdString(entry.value("action", "")),
                    QString::fromStdString(entry.value("path", "")),
                    QByteArray::fromBase64(QByteArray::fromStdString(entry.value("raw", "")))});
    }
    return out;
}

QStringList FakeSpeaker::actions() const {
    QStringList out;
    for (const SpeakerRequest &request : requests())
        out.append(request.action);
    return out;
}

void FakeSpeaker::clearRequests() {
    QFile::remove(file(QStringLiteral(".requests.jsonl")));
}

nlohmann::json FakeSpeaker::status() const {
    return readJson(file(QStringLiteral(".status.json")));
}

qint64 FakeSpeaker::bytesPulled() const {
    const nlohmann::json pulls = status().value("pulls", nlohmann::json::array());
    // The last entry is the latest pull; before the first one the answer is 0.
    return pulls.empty() ? 0 : pulls.back().value("bytes", qint64(0));
}

QByteArray FakeSpeaker::wavHead() const {
    const nlohmann::json pulls = status().value("pulls", nlohmann::json::array());
    if (pulls.empty()) return {};
    return QByteArray::fromBase64(QByteArray::fromStdString(pulls.back().value("head", "")));
}

bool FakeSpeaker::waitForPulled(qint64 bytes, std::chrono::milliseconds timeout) const {
    // Each check reads the status file again, so progress made by the other process shows up.
    return waitUntil([&] { return bytesPulled() >= bytes; }, timeout);
}

FakeHousehold::FakeHousehold(QString folder) : folder_(std::move(folder)) {}

FakeHousehold::~FakeHousehold() = default;

// The speakers sit behind unique_ptr, so the returned reference stays valid when later calls grow
// the vector.
FakeSpeaker &FakeHousehold::add(RoomSpec room) {
    speakers_.push_back(std::make_unique<FakeSpeaker>(folder_, std::move(room)));
    return *speakers_.back();
}

bool FakeHousehold::start() {
    nlohmann::json rooms = nlohmann::json::array();
    for (const auto &speaker : speakers_) {
        const RoomSpec &room = speaker->room();
        rooms.push_back({{"uuid", room.uuid.toStdString()},
                         {"name", room.name.toStdString()},
                         {"host", room.host.toStdString()},
                         {"port", room.port},
                         {"group", room.group.toStdString()}});
    }
    writeJson(folder_ + u"/household.json", nlohmann::json{{"rooms", rooms}});
    // Launch them all before waiting for the first, so the start-up times overlap instead of
    // adding up. The wait stops at the first speaker that is not ready.
    for (const auto &speaker : speakers_)
        speaker->launch();
    return std::all_of(speakers_.begin(), speakers_.end(),
                       [](const auto &speaker) { return speaker->ready(); });
}

nlohmann::json FakeHousehold::rooms() const {
    return readJson(folder_ + u"/household.json").value("rooms", nlohmann::json::array());
}

// An unknown uuid gives an empty string.
QString FakeHousehold::groupOf(const QString &uuid) const {
    for (const auto &room : rooms())
        if (QString::fromStdString(room.value("uuid", "")) == uuid)
            return QString::fromStdString(room.value("group", ""));
    return {};
}

} // namespace marlune::test
