// Fake speakers (tests/fixtures/sonos/fake_speaker.py) for the speaker tests: one process per room, all
// sharing one household folder, so a join on one speaker shows in every speaker's topology. A speaker's
// process ends with it, or with the test process.
//
//   FakeHousehold household(dir.path());
//   FakeSpeaker &kitchen = household.add({"RINCON_K", "Kitchen", "127.0.0.2"});
//   ASSERT_TRUE(household.start());
//   kitchen.script({{"fail", {{"Stop", {{"status", 500}}}}}});   // faults, read on every request
//   kitchen.requests();                                           // every request as it came in
#pragma once

#include "Marlune/sonos/SonosDevice.h"

#include "ScriptServer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>

namespace marlune::test {

struct SpeakerRequest {
    QString action; // from the SOAPAction header
    QString path;
    QByteArray raw; // the request bytes as received

    QByteArray head() const;
    QByteArray body() const;
    // The value of one header (first match, name compared without case), empty when absent.
    QByteArray header(const QByteArray &name) const;
};

struct RoomSpec {
    QString uuid;
    QString name;
    QString host;       // 127.0.0.2, 127.0.0.3, ... inside the private network
    QString group = {}; // coordinator uuid; empty: a group of its own
    int port = 1400;
};

class FakeSpeaker {
public:
    FakeSpeaker(QString folder, RoomSpec room);
    ~FakeSpeaker();

    // Starts the process; ready() waits until it listens. Speakers of a household start side by side.
    void launch();
    bool ready();
    bool start() {
        launch();
        return ready();
    }
    void stop();
    const RoomSpec &room() const { return room_; }
    // The room as discovery would list it from the topology.
    sonos::SonosDevice device() const;

    void script(const nlohmann::json &faults);
    QList<SpeakerRequest> requests() const;
    // The SOAP actions received, in order.
    QStringList actions() const;
    void clearRequests();
    nlohmann::json status() const;
    // Bytes pulled from the stream of the latest pull, and its first 44 bytes.
    qint64 bytesPulled() const;
    QByteArray wavHead() const;
    // Waits (serving the event loop) until the speaker pulled at least `bytes`.
    bool waitForPulled(qint64 bytes, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

private:
    QString file(const QString &suffix) const;
    QString folder_;
    RoomSpec room_;
    ScriptServer server_;
};

class FakeHousehold {
public:
    explicit FakeHousehold(QString folder);
    ~FakeHousehold();

    FakeSpeaker &add(RoomSpec room);
    // Writes household.json from the rooms added and starts every speaker.
    bool start();
    // The rooms and their groups as the speakers now report them.
    nlohmann::json rooms() const;
    QString groupOf(const QString &uuid) const;
    QString folder() const { return folder_; }

private:
    QString folder_;
    std::vector<std::unique_ptr<FakeSpeaker>> speakers_;
};

} // namespace marlune::test
