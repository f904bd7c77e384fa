// The SOAP layer, group playback and volume against fake speakers on port 1400 of 127.0.0.2, 127.0.0.3,
// ... (each test in its own network namespace). The stream server is a stand-in here; the playback test
// puts real audio through the real one.
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/sonos/SonosManager.h"

#include "FakeSpeakers.h"
#include "PrivateNetwork.h"
#include "SonosTestDoubles.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace marlune;
using namespace marlune::sonos;
using namespace marlune::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Tests that call playOnRooms twice pass this same value, so the second call counts as the same
// channel and can change the rooms without restarting playback.
const app::Channel kJazz{u"mrl-7"_s, u"Jazz"_s, {}, u"Music"_s, u"http://radio.example/jazz.mp3"_s};

// Each test gets its own household and manager. A test adds its rooms first, then starts the
// household, and only then calls the manager, because the speakers have to be listening by the
// time the first request goes out.
class SpeakerTest : public ::testing::Test {
protected:
    // The network check comes first, so a skipped test builds nothing and the pointers stay null.
    // After that the order is fixed: the disconnect log is built from the settings, and the
    // manager from both.
    void SetUp() override {
        SKIP_WITHOUT_PRIVATE_NETWORK();
        household_ = std::make_unique<FakeHousehold>(folder_.path());
        defaults_ = std::make_unique<app::KeyValueFile>(dirs_.configHome() + u"/settings.json"_s);
        disconnects_ = std::make_unique<app::DisconnectLog>(*defaults_, clock_);
        manager_ = std::make_unique<SonosManager>(
            SonosManager::Dependencies{server_, http_, clock_, *defaults_, *disconnects_, browser_});
    }

    // An empty group leaves the room on its own; otherwise group is the uuid of the room it
    // follows, as with Bath under RINCON_K. Tests hold the returned reference while they add more
    // rooms, so the household must not move its speakers when it grows.
    FakeSpeaker &room(const char *uuid, const char *name, const char *host, const char *group = "") {
        return household_->add({QString::fromLatin1(uuid), QString::fromLatin1(name),
                                QString::fromLatin1(host), QString::fromLatin1(group)});
    }

    // Runs a task while moving the fake clock on, for operations that pause (retries) before they end.
    template <class T> void drive(QCoro::Task<T> &&task) {
        QElapsedTimer timer;
        timer.start();
        // Two clocks are at work: the 60 s limit is real time, while the pauses inside the task
        // run on the fake clock. Each round waits up to 20 ms real and then moves the fake clock
        // 50 ms, so a pause of 1 s takes about 20 rounds, or roughly 0.4 s real.
        while (!task.isReady() && timer.elapsed() < 60000) {
            waitUntil([&] { return task.isReady(); }, 20ms);
            clock_.advance(50ms);
        }
        // The assertion returns from this helper only, so after a timeout the calling test still
        // runs its own checks.
        ASSERT_TRUE(task.isReady());
    }

    // Removes every occurrence of the named actions and keeps the order of the rest. Tests use it
    // to drop volume reads and polls whose place in the sequence is not what they check.
    static QStringList without(QStringList actions, const QStringList &left) {
        for (const QString &action : left)
            actions.removeAll(action);
        return actions;
    }

    // Members are destroyed from the bottom up, so the manager goes first, while the settings,
    // log, clock and server it was built from still exist. Keep it last.
    QTemporaryDir folder_;
    TempXdgDirs dirs_;
    app::FakeClock clock_;
    app::HttpClient http_;
    // Takes the clock while it is being constructed, so clock_ has to be declared above it.
    FakeStreamServer server_{clock_};
    FakeServiceBrowser browser_;
    std::unique_ptr<FakeHousehold> household_;
    std::unique_ptr<app::KeyValueFile> defaults_;
    std::unique_ptr<app::DisconnectLog> disconnects_;
    std::unique_ptr<SonosManager> manager_;
};

// --- the SOAP layer on the wire ---

TEST_F(SpeakerTest, RequestsCarryExactlyTheEnvelopeAndTheTwoSoapHeaders) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    ASSERT_TRUE(household_->start());
    const SonosSoap &soap = manager_->soap();

    // Kept in a variable so that the body received by the speaker can be compared with exactly
    // what was handed in.
    const QString envelope = soap::soapEnvelope(u"Stop"_s, soap::kInstance);
    EXPECT_EQ(runTask(soap.avTransport(u"Stop"_s, envelope, kitchen.device())), std::nullopt);
    EXPECT_EQ(runTask(soap.groupRendering(u"SnapshotGroupVolume"_s, soap::kInstance, kitchen.device())).error,
              std::nullopt);
    ASSERT_TRUE(runTask(soap.fetchTopology(u"127.0.0.2"_s, 1400)).has_value());

    const QList<SpeakerRequest> requests = kitchen.requests();
    // An assertion rather than an expectation, because the at() calls below need all three
    // requests. They are in the order of the calls above, as each task ends before the next
    // starts.
    ASSERT_EQ(requests.size(), 3);
    const SpeakerRequest &stop = requests.at(0);
    EXPECT_TRUE(stop.head().startsWith("POST /MediaRenderer/AVTransport/Control HTTP/1.1\r\n"));
    EXPECT_EQ(stop.header("Content-Type"), QByteArray("text/xml; charset=\"utf-8\""));
    // The double quotes are part of the header's value: service type, a hash sign and the action
    // name, all inside one quoted string.
    EXPECT_EQ(stop.header("SOAPAction"), QByteArray("\"urn:schemas-upnp-org:service:AVTransport:1#Stop\""));
    EXPECT_EQ(stop.body(), envelope.toUtf8());

    const SpeakerRequest &snapshot = requests.at(1);
    EXPECT_EQ(snapshot.path, u"/MediaRenderer/GroupRenderingControl/Control"_s);
    EXPECT_EQ(snapshot.header("SOAPAction"),
              QByteArray("\"urn:schemas-upnp-org:service:GroupRenderingControl:1#SnapshotGroupVolume\""));
    // groupRendering is given only the action and the inner arguments and builds the envelope
    // itself, unlike avTransport, which sends the finished envelope it receives.
    EXPECT_EQ(snapshot.body(), soap::groupEnvelope(u"SnapshotGroupVolume"_s, soap::kInstance).toUtf8());

    const SpeakerRequest &topology = requests.at(2);
    EXPECT_EQ(topology.path, u"/ZoneGroupTopology/Control"_s);
    EXPECT_EQ(topology.header("SOAPAction"),
              QByteArray("\"urn:schemas-upnp-org:service:ZoneGroupTopology:1#GetZoneGroupState\""));
    EXPECT_EQ(topology.body(), soap::topologyEnvelope());
}

// The title sits in a metadata document that is itself text inside the SOAP body. Escaping it for
// the metadata turns & into &amp;, and escaping the whole metadata for the body turns that into
// &amp;amp;. With one layer missing, a title holding & or < would break the metadata once the
// speaker unpacks it.
TEST_F(SpeakerTest, TheTitleTravelsEscapedTwiceAndArrivesEscapedOnce) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    ASSERT_TRUE(household_->start());
    const SoapStatus result = runTask(manager_->soap().setStreamURI(
        u"http://127.0.0.1:8765/stream"_s, u"Rock & Roll <Live>"_s, kitchen.device()));
    ASSERT_EQ(result, std::nullopt);

    const QByteArray body = kitchen.requests().last().body();
    EXPECT_TRUE(body.contains("<CurrentURI>http://127.0.0.1:8765/stream</CurrentURI>"));
    EXPECT_TRUE(body.contains("&lt;dc:title&gt;Rock &amp;amp; Roll &amp;lt;Live&amp;gt;&lt;/dc:title&gt;"));
    // The fake speaker reports the metadata after unpacking the SOAP body, so one layer of
    // escaping is gone and the title's own layer must still be there.
    const QString metadata = QString::fromStdString(kitchen.status().value("metadata", ""));
    EXPECT_TRUE(metadata.contains(u"<dc:title>Rock &amp; Roll &lt;Live&gt;</dc:title>"_s));
    EXPECT_TRUE(metadata.contains(
        u"<res protocolInfo=\"http-get:*:audio/wav:*\">http://127.0.0.1:8765/stream</res>"_s));
}

TEST_F(SpeakerTest, ReplyRulesOfCommandsQueriesAndGroupActions) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    ASSERT_TRUE(household_->start());
    // Each entry under fail makes one action answer with the given HTTP status, while actions not
    // listed work as usual. The three chosen here cover the three kinds of call, which treat a bad
    // status differently.
    kitchen.script({{"fail",
                     {{"Stop", {{"status", 500}}},
                      {"GetTransportInfo", {{"status", 500}}},
                      {"SetGroupVolume", {{"status", 402}}}}}});
    const SonosSoap &soap = manager_->soap();

    const SoapStatus stop = runTask(
        soap.avTransport(u"Stop"_s, soap::soapEnvelope(u"Stop"_s, soap::kInstance), kitchen.device()));
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->domain, SonosError::Domain::Sonos);
    EXPECT_EQ(stop->code, 500);
    // A command's error joins the action name, the HTTP status and the text found in the fault
    // reply, run together without separators.
    EXPECT_EQ(stop->description, u"Stop HTTP 500: s:ClientUPnPError501Action Failed"_s);

    // A query reads whatever came back: a fault is a status without values, not a failure.
    const TransportStatusResult status = runTask(soap.transportStatus(kitchen.device()));
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.status.state, std::nullopt);
    EXPECT_EQ(status.status.status, std::nullopt);
    // The position falls back to zero time when the reply holds none, whereas state and status
    // stay empty. Code that reads the result has to tell these apart: 0:00:00 does not prove that
    // the speaker answered with a position.
    EXPECT_EQ(status.status.relTime, u"0:00:00"_s);

    const SoapText group =
        runTask(soap.groupRendering(u"SetGroupVolume"_s, soap::kInstance, kitchen.device()));
    ASSERT_TRUE(group.error.has_value());
    // A group action keeps the status in code but leaves it out of the text, unlike the command
    // above.
    EXPECT_EQ(group.error->description, u"SetGroupVolume failed"_s);
    EXPECT_EQ(group.error->code, 402);

    // With the speaker stopped its port refuses the connection, so there is no HTTP status at all.
    // The error then belongs to the UrlLoading domain, which separates an unreachable speaker from
    // one that answered with a failure.
    kitchen.stop();
    const SoapStatus refused = runTask(
        soap.avTransport(u"Play"_s, soap::soapEnvelope(u"Play"_s, soap::kInstance), kitchen.device()));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->domain, SonosError::Domain::UrlLoading);
    EXPECT_EQ(refused->description, u"connection refused"_s);
}

TEST_F(SpeakerTest, TopologyInEitherFormGivesTheRoomsAndAFailureGivesNone) {
    // The ampersand in the name checks that unescaping ends at the same text for both forms of the
    // reply, though they carry a different number of layers.
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen & Co", "127.0.0.2");
    room("RINCON_B", "Bath", "127.0.0.3", "RINCON_K");
    ASSERT_TRUE(household_->start());
    const SonosSoap &soap = manager_->soap();

    const auto escaped = runTask(soap.fetchTopology(u"127.0.0.2"_s, 1400));
    kitchen.script({{"topologyForm", "plain"}});
    const auto plain = runTask(soap.fetchTopology(u"127.0.0.2"_s, 1400));
    ASSERT_TRUE(escaped.has_value());
    EXPECT_EQ(escaped, plain);
    ASSERT_EQ(escaped->size(), 2);
    // Bath comes first although it was added second, so the result does not follow the order of
    // adding. The last field lists the names of the other rooms in the group, here the one Bath
    // follows.
    const SonosRoomInfo bath = escaped->at(0);
    EXPECT_EQ(bath, (SonosRoomInfo{
                        u"RINCON_B"_s, u"Bath"_s, u"127.0.0.3"_s, 1400, u"RINCON_K"_s, {u"Kitchen & Co"_s}}));

    kitchen.script({{"fail", {{"GetZoneGroupState", {{"status", 500}}}}}});
    // A speaker that answers with an error and an address where nobody listens give the same empty
    // result, so callers can't tell them apart and need only one check.
    EXPECT_EQ(runTask(soap.fetchTopology(u"127.0.0.2"_s, 1400)), std::nullopt);
    EXPECT_EQ(runTask(soap.fetchTopology(u"127.0.0.9"_s, 1400)), std::nullopt);
}

TEST_F(SpeakerTest, ARoomThatDoesNotAnswerItsVolumeKeepsItsValueOrShowsZero) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    FakeSpeaker &bath = room("RINCON_B", "Bath", "127.0.0.3");
    FakeSpeaker &study = room("RINCON_S", "Study", "127.0.0.4");
    ASSERT_TRUE(household_->start());
    runTask(manager_->playOnRooms(kJazz, {kitchen.device(), bath.device(), study.device()}));
    ASSERT_EQ(manager_->sessionRooms().size(), 3);
    // Study is left out on purpose, so it has no earlier value to keep. Bath gets 55, which
    // differs from the fake speakers' usual 30, so a kept value can't be mistaken for a fresh
    // reading.
    manager_->setRoomVolumes({{u"RINCON_K"_s, 30}, {u"RINCON_B"_s, 55}});

    bath.script({{"silent", {"GetVolume"}}}); // never answers: the 4 s limit ends the read
    study.stop();                             // refuses at once
    QElapsedTimer timer;
    timer.start();
    runTask(manager_->refreshVolumes());
    // Measured in real time, as nothing moves the fake clock here. The bound is well above the 4 s
    // limit to allow for slow machines, yet still catches a read that never ends.
    EXPECT_LT(timer.elapsed(), 15000);
    // Kitchen's 30 is its own answer, Bath's 55 survives the timeout, and Study falls to 0 because
    // it had nothing to keep.
    EXPECT_EQ(manager_->roomVolumes(),
              (QMap<QString, double>{{u"RINCON_K"_s, 30}, {u"RINCON_B"_s, 55}, {u"RINCON_S"_s, 0}}));
}

// --- group playback ---

TEST_F(SpeakerTest, TwoRoomsPlayAsOneGroupAndStopReleasesTheJoinedRoom) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    FakeSpeaker &bath = room("RINCON_B", "Bath", "127.0.0.3");
    ASSERT_TRUE(household_->start());

    runTask(manager_->playOnRooms(kJazz, {kitchen.device(), bath.device()}));
    EXPECT_TRUE(manager_->errorText().isEmpty());
    ASSERT_TRUE(manager_->activeDevice().has_value());
    // The name is the coordinator's, followed by the number of rooms that joined it. The first
    // picked room is the coordinator here.
    EXPECT_EQ(manager_->activeDevice()->name, u"Kitchen + 1"_s);
    EXPECT_EQ(manager_->sessionRoomIds(), (QStringList{u"RINCON_K"_s, u"RINCON_B"_s}));
    ASSERT_EQ(manager_->joinedRooms().size(), 1);
    EXPECT_EQ(manager_->joinedRooms().first().id, u"RINCON_B"_s);
    EXPECT_FALSE(manager_->groupSnapshotStale());
    EXPECT_EQ(manager_->roomVolumes(), (QMap<QString, double>{{u"RINCON_K"_s, 30}, {u"RINCON_B"_s, 30}}));
    EXPECT_EQ(household_->groupOf(u"RINCON_B"_s), u"RINCON_K"_s);
    EXPECT_EQ(manager_->devices().size(), 2);

    // The topology is read before anything changes, and the old transport is stopped before the
    // new address is set and played. The snapshot comes last, because it records the balance of
    // the rooms that are in the group by then.
    EXPECT_EQ(without(kitchen.actions(), {u"GetVolume"_s, u"GetGroupVolume"_s}),
              (QStringList{u"GetZoneGroupState"_s, u"Stop"_s, u"SetAVTransportURI"_s, u"Play"_s,
                           u"SnapshotGroupVolume"_s}));
    // Joining is a SetAVTransportURI whose address names the coordinator by uuid. Bath gets no
    // Play of its own, since a joined room follows the coordinator's transport.
    EXPECT_EQ(bath.actions(), (QStringList{u"SetAVTransportURI"_s, u"GetVolume"_s}));
    EXPECT_TRUE(bath.requests().first().body().contains("<CurrentURI>x-rincon:RINCON_K</CurrentURI>"));

    kitchen.clearRequests();
    bath.clearRequests();
    runTask(manager_->stop());
    EXPECT_EQ(manager_->state(), SonosManager::State::Idle);
    EXPECT_TRUE(manager_->sessionRooms().isEmpty());
    EXPECT_TRUE(manager_->roomVolumes().isEmpty());
    // Only the coordinator is told to stop; the joined room is released instead, so that it
    // doesn't stay grouped after the session. A room on its own counts as its own group, which is
    // what the last check relies on.
    EXPECT_EQ(kitchen.actions(), QStringList{u"Stop"_s});
    EXPECT_EQ(bath.actions(), QStringList{u"BecomeCoordinatorOfStandaloneGroup"_s});
    EXPECT_EQ(household_->groupOf(u"RINCON_B"_s), u"RINCON_B"_s);
}

TEST_F(SpeakerTest, ARoomThatWillNotJoinIsLeftOutAndNamed) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    FakeSpeaker &bath = room("RINCON_B", "Bath", "127.0.0.3");
    FakeSpeaker &study = room("RINCON_S", "Study", "127.0.0.4");
    ASSERT_TRUE(household_->start());
    study.script({{"failJoin", true}});

    runTask(manager_->playOnRooms(kJazz, {kitchen.device(), bath.device(), study.device()}));
    EXPECT_EQ(manager_->sessionRoomIds(), (QStringList{u"RINCON_K"_s, u"RINCON_B"_s}));
    // The number counts the rooms that really joined, not those picked: three were asked for, one
    // joined Kitchen, so it reads + 1.
    EXPECT_EQ(manager_->activeDevice()->name, u"Kitchen + 1"_s);
    // An error text and the Playing state can stand together. A failed join is reported but does
    // not end playback in the other rooms.
    EXPECT_EQ(manager_->errorText(), u"Sonos: Couldn't add Study"_s);
    EXPECT_EQ(manager_->state(), SonosManager::State::Playing);
}

TEST_F(SpeakerTest, AddingARoomToTheSameChannelOnlyJoinsIt) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    FakeSpeaker &bath = room("RINCON_B", "Bath", "127.0.0.3");
    ASSERT_TRUE(household_->start());
    runTask(manager_->playOnRooms(kJazz, {kitchen.device()}));
    ASSERT_EQ(manager_->state(), SonosManager::State::Playing);
    kitchen.clearRequests();
    // Created after the first play has finished, so it counts only changes caused by the second
    // call.
    QSignalSpy starting(manager_.get(), &SonosManager::startingChanged);

    runTask(manager_->playOnRooms(kJazz, {kitchen.device(), bath.device()}));
    EXPECT_EQ(starting.count(), 0);
    // No Stop, SetAVTransportURI or Play reaches the coordinator, so the music goes on without a
    // gap. The snapshot is still needed because the new room changes the group's balance.
    EXPECT_EQ(without(kitchen.actions(), {u"GetVolume"_s, u"GetGroupVolume"_s}),
              (QStringList{u"GetZoneGroupState"_s, u"SnapshotGroupVolume"_s}));
    EXPECT_EQ(bath.actions().first(), u"SetAVTransportURI"_s);
    EXPECT_EQ(manager_->activeDevice()->name, u"Kitchen + 1"_s);
    EXPECT_EQ(manager_->sessionRoomIds(), (QStringList{u"RINCON_K"_s, u"RINCON_B"_s}));
}

TEST_F(SpeakerTest, UntickingAJoinedRoomSendsItBackOnItsOwn) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    FakeSpeaker &bath = room("RINCON_B", "Bath", "127.0.0.3");
    ASSERT_TRUE(household_->start());
    runTask(manager_->playOnRooms(kJazz, {kitchen.device(), bath.device()}));
    ASSERT_EQ(household_->groupOf(u"RINCON_B"_s), u"RINCON_K"_s);
    bath.clearRequests();

    runTask(manager_->playOnRooms(kJazz, {kitchen.device()}));
    EXPECT_EQ(bath.actions(), QStringList{u"BecomeCoordinatorOfStandaloneGroup"_s});
    // Released before the new topology was read, so the plan saw Kitchen alone.
    EXPECT_EQ(household_->groupOf(u"RINCON_B"_s), u"RINCON_B"_s);
    EXPECT_EQ(manager_->activeDevice()->name, u"Kitchen"_s);
    EXPECT_EQ(manager_->sessionRoomIds(), QStringList{u"RINCON_K"_s});
    EXPECT_TRUE(manager_->joinedRooms().isEmpty());
    // Room volumes exist only for a group; with one room left the map is emptied rather than kept
    // with a single entry.
    EXPECT_TRUE(manager_->roomVolumes().isEmpty());
}

TEST_F(SpeakerTest, ARoomInAnotherGroupLeavesItBeforeItPlays) {
    room("RINCON_K", "Kitchen", "127.0.0.2");
    FakeSpeaker &bath = room("RINCON_B", "Bath", "127.0.0.3", "RINCON_K");
    ASSERT_TRUE(household_->start());

    runTask(manager_->playOnRooms(kJazz, {bath.device()}));
    // Leaving the group has to come before the transport commands, because a member follows its
    // coordinator and not an address of its own. The topology read comes first, as it is what
    // shows that Bath is in a group.
    EXPECT_EQ(without(bath.actions(), {u"GetVolume"_s}),
              (QStringList{u"GetZoneGroupState"_s, u"BecomeCoordinatorOfStandaloneGroup"_s, u"Stop"_s,
                           u"SetAVTransportURI"_s, u"Play"_s}));
    EXPECT_EQ(manager_->activeDevice()->name, u"Bath"_s);
}

TEST_F(SpeakerTest, ARoomWithoutUuidPlaysAloneWithoutAPlan) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    ASSERT_TRUE(household_->start());
    // A device known only by name and host takes its name as its id. Without a uuid it can't be
    // found in a topology, so none is requested and the room is played directly.
    runTask(manager_->playOnRooms(kJazz, {SonosDevice::bonjourOnly(u"Kitchen"_s, u"127.0.0.2"_s)}));
    EXPECT_EQ(without(kitchen.actions(), {u"GetVolume"_s}),
              (QStringList{u"Stop"_s, u"SetAVTransportURI"_s, u"Play"_s}));
    EXPECT_EQ(manager_->activeDevice()->id, u"Kitchen"_s);
}

TEST_F(SpeakerTest, WhenNoPickedRoomAnswersNothingIsPointedAtTheStream) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    FakeSpeaker &bath = room("RINCON_B", "Bath", "127.0.0.3");
    FakeSpeaker &study = room("RINCON_S", "Study", "127.0.0.4");
    ASSERT_TRUE(household_->start());
    runTask(manager_->playOnRooms(kJazz, {study.device()}));
    ASSERT_EQ(manager_->state(), SonosManager::State::Playing);
    study.clearRequests();
    kitchen.stop();
    // Bath is reachable but answers the topology request with 503, which counts as no answer just
    // like Kitchen's refused connection.
    bath.script({{"fail", {{"GetZoneGroupState", {{"status", 503}}}}}});

    runTask(manager_->playOnRooms(kJazz, {kitchen.device(), bath.device()}));
    // The message names the first picked room, although both failed.
    EXPECT_EQ(manager_->errorText(),
              u"Sonos: Couldn't reach Kitchen. Make sure it's on and on this Wi-Fi."_s);
    // Exactly one topology request and no transport command: with no topology there is no plan,
    // and the call ends before it touches a speaker.
    EXPECT_EQ(bath.actions(), QStringList{u"GetZoneGroupState"_s});
    // The speaker that played keeps playing.
    EXPECT_EQ(manager_->activeDevice()->id, u"RINCON_S"_s);
    EXPECT_TRUE(study.actions().isEmpty());
}

TEST_F(SpeakerTest, TheTopologyComesFromTheFirstPickedRoomThatAnswers) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    FakeSpeaker &bath = room("RINCON_B", "Bath", "127.0.0.3");
    ASSERT_TRUE(household_->start());
    // This only closes Kitchen's port. Bath's topology still lists the room, which is why two
    // devices are found below and Kitchen can still be planned as coordinator.
    kitchen.stop();

    // The plan makes the switched-off Kitchen the coordinator; its play then fails after the retries.
    drive(manager_->playOnRooms(kJazz, {kitchen.device(), bath.device()}));
    EXPECT_EQ(bath.actions().first(), u"GetZoneGroupState"_s);
    EXPECT_EQ(manager_->devices().size(), 2);
    EXPECT_EQ(manager_->errorText(),
              u"Sonos: Can't reach your provider.\nCheck your connection and try again."_s);
    EXPECT_EQ(manager_->state(), SonosManager::State::Idle);
}

// --- volume ---

TEST_F(SpeakerTest, OneRoomSetsItsMasterVolumeRounded) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    ASSERT_TRUE(household_->start());
    // With no active device the call ends without a request, so it is harmless before anything
    // plays.
    runTask(manager_->setVolume(80));
    EXPECT_TRUE(kitchen.requests().isEmpty()); // no speaker active

    runTask(manager_->playOnRooms(kJazz, {kitchen.device()}));
    kitchen.clearRequests();
    // The speaker takes whole numbers, and a half is rounded up: 37.5 is sent as 38.
    runTask(manager_->setVolume(37.5));
    ASSERT_EQ(kitchen.actions(), QStringList{u"SetVolume"_s});
    EXPECT_TRUE(kitchen.requests().first().body().contains(
        "<InstanceID>0</InstanceID><Channel>Master</Channel><DesiredVolume>38</DesiredVolume>"));
    EXPECT_EQ(kitchen.status().value("volume", 0), 38);
    EXPECT_EQ(manager_->volume(), 30.0); // not read back
}

TEST_F(SpeakerTest, AGroupSnapshotsItsBalanceOnlyWhenItMayBeOutOfDate) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    FakeSpeaker &bath = room("RINCON_B", "Bath", "127.0.0.3");
    ASSERT_TRUE(household_->start());
    runTask(manager_->playOnRooms(kJazz, {kitchen.device(), bath.device()}));
    manager_->setRoomVolumes({}); // the next refresh must publish again
    kitchen.script({{"fail", {{"SnapshotGroupVolume", {{"status", 500}}}}}});
    kitchen.clearRequests();
    bath.clearRequests();

    // A failed snapshot still sets the volume, and leaves the next set to snapshot again.
    runTask(manager_->setVolume(60));
    // The snapshot goes before the set, since the speaker uses the recorded balance to spread the
    // group volume over the rooms. The reads follow the set, so that the published values are what
    // the speakers really took.
    EXPECT_EQ(kitchen.actions(), (QStringList{u"SnapshotGroupVolume"_s, u"SetGroupVolume"_s, u"GetVolume"_s,
                                              u"GetGroupVolume"_s}));
    EXPECT_EQ(bath.actions(), QStringList{u"GetVolume"_s});
    EXPECT_EQ(manager_->volume(), 60.0);
    EXPECT_EQ(manager_->roomVolumes().size(), 2);
    EXPECT_TRUE(manager_->groupSnapshotStale());

    // An empty script lifts the failure, so snapshots succeed from here on.
    kitchen.script(nlohmann::json::object());
    // Returns the group commands since the last call and clears the list, so each check below sees
    // just one setVolume.
    const auto groupActions = [&] {
        // Moving the clock also lets the watchdog poll.
        QStringList actions = without(kitchen.actions(), {u"GetVolume"_s, u"GetGroupVolume"_s,
                                                          u"GetPositionInfo"_s, u"GetTransportInfo"_s});
        kitchen.clearRequests();
        return actions;
    };
    kitchen.clearRequests();
    // Half a second is short enough to skip a snapshot, but the failed one left the balance marked
    // as stale, so this set takes it again.
    clock_.advance(500ms);
    runTask(manager_->setVolume(61));
    EXPECT_EQ(groupActions(), (QStringList{u"SnapshotGroupVolume"_s, u"SetGroupVolume"_s}));
    // One second after a good snapshot nothing is stale, so only the volume is sent. This keeps a
    // slider being dragged from taking a snapshot at every step.
    clock_.advance(1s);
    runTask(manager_->setVolume(62));
    EXPECT_EQ(groupActions(), QStringList{u"SetGroupVolume"_s});
    // It is now 2 s since the last set and 3 s since the last snapshot. After such a pause the
    // balance may have been changed elsewhere, so it is recorded again.
    clock_.advance(2s);
    runTask(manager_->setVolume(63));
    EXPECT_EQ(groupActions(), (QStringList{u"SnapshotGroupVolume"_s, u"SetGroupVolume"_s}));
    EXPECT_EQ(kitchen.status().value("groupVolume", 0), 63);
    EXPECT_EQ(manager_->volume(), 63.0);

    // A room changed alone makes the balance out of date.
    runTask(manager_->setRoomVolume(u"RINCON_B"_s, 20));
    EXPECT_TRUE(manager_->groupSnapshotStale());
    kitchen.clearRequests();
    runTask(manager_->setVolume(64));
    EXPECT_EQ(groupActions(), (QStringList{u"SnapshotGroupVolume"_s, u"SetGroupVolume"_s}));
}

TEST_F(SpeakerTest, ARoomVolumeIsClampedPublishedAtOnceAndSent) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    FakeSpeaker &bath = room("RINCON_B", "Bath", "127.0.0.3");
    ASSERT_TRUE(household_->start());
    runTask(manager_->playOnRooms(kJazz, {kitchen.device(), bath.device()}));

    // Values outside 0 to 100 go to the nearer end. 44.5 is in range, so the manager publishes it
    // unrounded, while the speaker is sent 45.
    const std::pair<double, int> cases[] = {{140, 100}, {-5, 0}, {44.5, 45}};
    for (const auto &[value, sent] : cases) {
        bath.clearRequests();
        // The task is held before it is waited for, so the next line sees the map before the
        // speaker has answered. This works because a QCoro task runs at once up to its first wait,
        // and the new value is published in that part.
        auto task = manager_->setRoomVolume(u"RINCON_B"_s, value);
        EXPECT_EQ(manager_->roomVolumes().value(u"RINCON_B"_s), std::clamp(value, 0.0, 100.0)) << value;
        runTask(std::move(task));
        ASSERT_EQ(bath.actions(), QStringList{u"SetVolume"_s}) << value;
        // The default of -1 can't equal an expected value, so a missing volume fails even in the
        // case that expects 0.
        EXPECT_EQ(bath.status().value("volume", -1), sent) << value;
    }
    bath.clearRequests();
    runTask(manager_->setRoomVolume(u"RINCON_X"_s, 50));
    // NaN needs a check of its own: its comparisons are all false, so std::clamp would hand it
    // through unchanged.
    runTask(manager_->setRoomVolume(u"RINCON_B"_s, std::nan("")));
    EXPECT_TRUE(bath.requests().isEmpty());
    // Still the value from the last case above: neither the unknown room nor NaN altered the map.
    EXPECT_EQ(manager_->roomVolumes().value(u"RINCON_B"_s), 44.5);
}

TEST_F(SpeakerTest, AVolumeThatIsNoNumberLeavesTheSliderWhereItIs) {
    FakeSpeaker &kitchen = room("RINCON_K", "Kitchen", "127.0.0.2");
    ASSERT_TRUE(household_->start());
    runTask(manager_->playOnRooms(kJazz, {kitchen.device()}));
    ASSERT_EQ(manager_->volume(), 30.0);
    // The speaker still answers with success, but the volume in its reply is a word. Parsing has
    // to notice this, or the slider would jump to 0.
    kitchen.script({{"volumeText", "loud"}});
    runTask(manager_->fetchVolume(kitchen.device()));
    EXPECT_EQ(manager_->volume(), 30.0);
    // With one room there are no room volumes to refresh.
    manager_->setRoomVolumes({{u"RINCON_K"_s, 30}});
    runTask(manager_->refreshVolumes());
    EXPECT_TRUE(manager_->roomVolumes().isEmpty());
}

} // namespace
