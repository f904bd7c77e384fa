/*
 * Wires a real speaker manager to in-memory collaborators and plays the part of its speakers.
 * Requests the manager sends wait in the fake HTTP client until answerAll() passes them to
 * answer(), so playOn() and stopSpeakers() issue a command and then drain the queue. The fixed
 * household feeds the room list, the plays and the topology reply, which keeps ids and hosts in
 * agreement.
 */
#include "SonosViewRig.h"

namespace marlune::test {

using namespace Qt::Literals::StringLiterals;

// The order matters: the disconnect log refers to the settings file, and the manager is handed
// both.
SonosViewRig::SonosViewRig() {
    defaults_ = std::make_unique<app::KeyValueFile>(dirs_.configHome() + u"/settings.json"_s);
    disconnects_ = std::make_unique<app::DisconnectLog>(*defaults_, clock_);
    manager_ = std::make_unique<sonos::SonosManager>(
        sonos::SonosManager::Dependencies{server_, http_, clock_, *defaults_, *disconnects_, browser_});
    speaker_.setAnswer([this](const SoapCall &call) { return answer(call); });
}

// The manager goes first, while the collaborators it was given still exist.
SonosViewRig::~SonosViewRig() {
    manager_.reset();
}

QList<sonos::SonosRoomInfo> SonosViewRig::household() {
    return {{u"RINCON_K"_s, u"Kitchen"_s, u"192.0.2.10"_s, 1400, u"RINCON_K"_s, {}},
            {u"RINCON_B"_s, u"Bath"_s, u"192.0.2.11"_s, 1400, u"RINCON_B"_s, {}},
            {u"RINCON_D"_s, u"Den"_s, u"192.0.2.12"_s, 1400, u"RINCON_D"_s, {}}};
}

app::Channel SonosViewRig::channel() {
    return app::Channel{u"mrl-7"_s, u"Jazz"_s, {}, u"Music"_s, u"http://radio.example/jazz.mp3"_s};
}

QVariantMap SonosViewRig::channelItem() const {
    const app::Channel c = channel();
    return {{u"id"_s, c.id},
            {u"name"_s, c.name},
            {u"logo"_s, c.logo},
            {u"catName"_s, c.catName},
            {u"url"_s, c.url}};
}

void SonosViewRig::setRooms(const QStringList &names) {
    QList<sonos::SonosRoomInfo> rooms;
    for (sonos::SonosRoomInfo room : household()) {
        if (!names.isEmpty() && !names.contains(room.name)) continue;
        // A room without a setGroupedWith() entry gets an empty list; an entry takes effect only
        // at the next setRooms().
        room.groupedWith = groupedWith_.value(room.name);
        rooms.append(room);
    }
    manager_->mergeDevices(rooms);
}

void SonosViewRig::setGroupedWith(const QString &name, const QStringList &others) {
    groupedWith_.insert(name, others);
}

void SonosViewRig::playOn(const QStringList &names) {
    QList<sonos::SonosDevice> rooms;
    // The outer loop runs over the names, so the rooms keep the caller's order; unknown names are
    // skipped.
    for (const QString &name : names) {
        for (const sonos::SonosRoomInfo &room : household())
            if (room.name == name) rooms.append(sonos::SonosDevice::fromRoom(room));
    }
    manager_->playOnRooms(channel(), rooms);
    speaker_.answerAll();
}

void SonosViewRig::stopSpeakers() {
    manager_->stop();
    speaker_.answerAll();
}

void SonosViewRig::playRefused(const QStringList &names) {
    // The topology read fails too, so the rooms the picker lists stay as they are.
    failing = {u"Play"_s, u"GetZoneGroupState"_s};
    playOn(names);
    // Cleared only after playOn() has drained the queue, because answer() reads the list when it
    // replies. Actions a test had put there are lost too.
    failing.clear();
}

// Refusals are checked first, so an action in `failing` gets the 500 even if it has a scripted
// reply below.
app::HttpResult SonosViewRig::answer(const SoapCall &call) {
    if (failing.contains(call.action))
        return app::HttpResponse{500, {}, "<s:Fault><errorCode>701</errorCode></s:Fault>"};
    if (call.action == u"GetVolume" || call.action == u"GetGroupVolume")
        return SoapResponder::ok(SoapResponder::volume(reportedVolume));
    // A live stream from this computer's server, as the watchdog expects while all is well.
    if (call.action == u"GetPositionInfo")
        return SoapResponder::ok(
            SoapResponder::position(u"0:00:00"_s, u"x-rincon-mp3radio://192.0.2.1:8765/stream"_s));
    if (call.action == u"GetTransportInfo") return SoapResponder::ok(SoapResponder::transport(u"PLAYING"_s));
    if (call.action == u"GetZoneGroupState") return SoapResponder::topology(household());
    return SoapResponder::ok();
}

} // namespace marlune::test
