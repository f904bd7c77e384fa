// SonosManager against stand-ins that answer on the test's command (fake clock, fake HTTP answered by SOAP
// action, fake stream server and service browser): its state and switch, play generations and failure
// texts, the transport watchdog's rules and limits, the wedge reaction, and the discovery rules.
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/sonos/SonosManager.h"

#include "SonosTestDoubles.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace marlune;
using namespace marlune::sonos;
using namespace marlune::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The ampersand in the name matters: the play test looks for it in the metadata sent to the
// speaker, where it has to arrive escaped twice.
const app::Channel kJazz{u"mrl-7"_s, u"Jazz & Blues"_s, {}, u"Music"_s, u"http://radio.example/jazz.mp3"_s};
const app::Channel kRock{u"mrl-8"_s, u"Rock"_s, {}, u"Music"_s, u"http://radio.example/rock.mp3"_s};
// Its id and host return in the topologies and session checks further down, so changing either
// here means changing those literals too.
const SonosDevice kKitchen{
    u"RINCON_K"_s, u"Kitchen"_s, u"192.0.2.10"_s, std::nullopt, 1400, u"RINCON_K"_s, {}};
// The watchdog compares the speaker's reported track with our stream. While the script answers
// with this address the log line reads ours=true; any test that wants a foreign track replaces it.
const QString kOurTrack = u"x-rincon-mp3radio://192.0.2.1:8765/stream"_s;

// What the fake speaker answers; every other action is answered 200.
struct SpeakerScript {
    // An empty optional goes to the responder as it is, which is how a test plays a speaker that
    // leaves the state or the track out of its answer.
    std::optional<QString> state = u"PLAYING"_s;
    std::optional<QString> relTime;
    std::optional<QString> trackURI = kOurTrack;
    QString status = u"OK"_s;
    QString volume = u"30"_s;
    bool unreachable = false;
    // The number is sent as the HTTP status itself, while the fault body keeps errorCode 701. A
    // refused Play with 500 therefore reads "Play HTTP 500: 701" in the manager's messages.
    QMap<QString, int> failing; // action -> HTTP status
    // A whole HTTP result rather than a room list, so a test can also script a well-formed but
    // empty report. While unset, the topology request gets the plain 200.
    std::optional<app::HttpResult> topology;
};

// Nothing here moves by itself: timers fire when a test advances clock_, and requests wait in
// http_ until speaker_.answerAll() answers them from script_. A test thus sets script_, advances
// the clock, answers, and then checks; leaving out a step leaves the manager suspended halfway,
// which some tests do on purpose.
class SonosManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaults_ = std::make_unique<app::KeyValueFile>(dirs_.configHome() + u"/settings.json"_s);
        disconnects_ = std::make_unique<app::DisconnectLog>(*defaults_, clock_);
        // The answer is built when a request is answered, not when it is sent, so changing script_
        // between the two changes what the manager gets to see.
        speaker_.setAnswer([this](const SoapCall &call) { return answer(call); });
        makeManager();
    }

    void makeManager() {
        // Without this reset the assignment would construct the new manager while the old one
        // still exists, and for that moment both would be attached to the same server_ and
        // browser_. The stored settings live in defaults_ and survive the exchange.
        manager_.reset();
        manager_ = std::make_unique<SonosManager>(
            SonosManager::Dependencies{server_, http_, clock_, *defaults_, *disconnects_, browser_});
    }

    app::HttpResult answer(const SoapCall &call) {
        // The order of the checks is the precedence: an unreachable speaker beats a failing
        // action, and a failing action beats the scripted values. Unreachable is a network error
        // without any HTTP status, which the manager reports differently from a refusal.
        if (script_.unreachable) {
            app::HttpError refused;
            refused.networkError = QNetworkReply::ConnectionRefusedError;
            return refused;
        }
        if (script_.failing.contains(call.action))
            return app::HttpResponse{
                script_.failing.value(call.action), {}, "<s:Fault><errorCode>701</errorCode></s:Fault>"};
        if (call.action == u"GetPositionInfo")
            return SoapResponder::ok(SoapResponder::position(script_.relTime, script_.trackURI));
        if (call.action == u"GetTransportInfo")
            return SoapResponder::ok(SoapResponder::transport(script_.state, script_.status));
        // One scripted volume serves both a single room and a group, so a test need not care which
        // of the two the manager asks for.
        if (call.action == u"GetVolume" || call.action == u"GetGroupVolume")
            return SoapResponder::ok(SoapResponder::volume(script_.volume));
        if (call.action == u"GetZoneGroupState" && script_.topology) return *script_.topology;
        return SoapResponder::ok();
    }

    // Plays `channel` on `device` and answers everything until the play is over.
    void play(const app::Channel &channel = kJazz, const SonosDevice &device = kKitchen) {
        // A single answerAll is enough although the play sends its requests one after another: it
        // goes on with those that earlier answers give rise to. A play held up by a timer, such as
        // a cushion delay or a retry pause, is not finished by this helper.
        manager_->play(channel, device);
        speaker_.answerAll();
    }

    // One watchdog cycle: a second passes and the poll (or what it leads to) is answered.
    void poll() {
        // The clock has to move first, since it is the timer that sends the poll. GetPositionInfo
        // goes out, and its answer leads to GetTransportInfo and possibly to a reconnect, all
        // answered in the same call.
        clock_.advance(1s);
        speaker_.answerAll();
    }

    // Counts since the last speaker_.calls.clear(), so in a test that never clears, the requests
    // of the initial play are included.
    int count(const QString &action) const { return int(speaker_.actions().count(action)); }
    // Seconds with a millisecond fraction, the same scale as server_.troubleAt, so tests can write
    // trouble times as now() minus some seconds.
    double now() const { return double(clock_.now().toMSecsSinceEpoch()) / 1000.0; }

    // Declaration order carries meaning. http_ comes before speaker_ and clock_ before server_,
    // because the later ones are built on the earlier. Members are destroyed in reverse, so
    // manager_ goes before the clock, client, server, browser and stores it was handed by its
    // dependencies.
    TempXdgDirs dirs_;
    app::FakeClock clock_;
    app::FakeHttpClient http_;
    SoapResponder speaker_{http_};
    FakeStreamServer server_{clock_};
    FakeServiceBrowser browser_;
    std::unique_ptr<app::KeyValueFile> defaults_;
    std::unique_ptr<app::DisconnectLog> disconnects_;
    std::unique_ptr<SonosManager> manager_;
    SpeakerScript script_;
    SonosLog log_;
};

// The volume of 50 is what the manager holds before it has asked a speaker; a play replaces it by
// the speaker's own answer.
TEST_F(SonosManagerTest, NewManagerStartsIdleWithTheStoredSwitchAndServerHooks) {
    EXPECT_EQ(manager_->volume(), 50.0);
    EXPECT_TRUE(manager_->groupSnapshotStale());
    EXPECT_FALSE(manager_->enabled());
    EXPECT_EQ(manager_->state(), SonosManager::State::Idle);
    EXPECT_TRUE(server_.pcmHandlerSet);
    EXPECT_TRUE(bool(server_.onWedged));

    // The value is written behind the manager's back, so a second manager over the same store
    // proves that the switch is read on construction.
    defaults_->setValue(SonosManager::kEnabledKey, true);
    makeManager();
    EXPECT_TRUE(manager_->enabled());
}

// Switching off with no active speaker must store the setting without touching the network. With
// one playing it has to send a Stop as well, and the calls are cleared in between so that this
// Stop is all that remains to compare.
TEST_F(SonosManagerTest, SwitchingOffStoresTheSwitchAndStopsOnlyAPlayingSpeaker) {
    manager_->setEnabled(true);
    manager_->setEnabled(false);
    EXPECT_EQ(defaults_->value(SonosManager::kEnabledKey), app::Json(false));
    EXPECT_TRUE(http_.sent().isEmpty());

    play();
    speaker_.calls.clear();
    manager_->setEnabled(false);
    speaker_.answerAll();
    EXPECT_EQ(speaker_.actions(), QStringList{u"Stop"_s});
    EXPECT_EQ(manager_->state(), SonosManager::State::Idle);
}

// The three recoveries fall at 0, 1 and 291 seconds, and the window is examined at 301. The one
// aged exactly 300 seconds still counts, so the limit is inclusive. pruneRecoveries returns how
// many are left, and recording a recovery also marks the server's latest trouble as answered.
TEST_F(SonosManagerTest, RecoveryBookkeeping) {
    manager_->recordRecovery();
    clock_.advance(1s);
    manager_->recordRecovery();
    clock_.advance(290s);
    server_.troubleAt = now() - 2;
    manager_->recordRecovery();
    EXPECT_EQ(manager_->answeredTroubleAt(), server_.troubleAt);
    // Entries 301, 300 and 10 seconds old: only the first has left the window.
    EXPECT_EQ(manager_->pruneRecoveries(now() + 10), 2);
    EXPECT_EQ(manager_->recoveryTimes().size(), 2);
}

// Starting is reached inside the call itself, before the speaker has answered anything; the two
// state changes counted are Idle to Starting and Starting to Playing. The volume is read first,
// and a Stop precedes the new address.
TEST_F(SonosManagerTest, PlayStartsTheStreamPointsTheSpeakerAndWatchesIt) {
    QSignalSpy states(manager_.get(), &SonosManager::stateChanged);
    manager_->play(kJazz, kKitchen);
    EXPECT_EQ(manager_->state(), SonosManager::State::Starting);
    EXPECT_EQ(manager_->playingChannel(), kJazz);
    speaker_.answerAll();

    EXPECT_EQ(speaker_.actions(),
              (QStringList{u"GetVolume"_s, u"Stop"_s, u"SetAVTransportURI"_s, u"Play"_s}));
    EXPECT_EQ(manager_->state(), SonosManager::State::Playing);
    EXPECT_EQ(states.count(), 2);
    EXPECT_TRUE(manager_->isWatching());
    EXPECT_EQ(manager_->volume(), 30.0);
    EXPECT_EQ(manager_->sessionRoomIds(), QStringList{u"RINCON_K"_s});
    EXPECT_EQ(server_.upstream, kJazz.url);
    EXPECT_EQ(server_.cushionSeconds, 20);
    // A plain MP3 address waits up to 1.5 seconds for its cushion and sets no live start segment;
    // playlist addresses are covered by the next test.
    EXPECT_EQ(server_.cushionTimeouts, QList<double>{1.5});
    EXPECT_EQ(server_.liveStartSegments, std::nullopt);
    // The stream address is the local end of the route toward this speaker.
    EXPECT_EQ(server_.speakerHost, kKitchen.host);
    // Index 2 follows from the order checked above: GetVolume, Stop, SetAVTransportURI, Play.
    const SoapCall setURI = speaker_.calls.at(2);
    EXPECT_TRUE(
        setURI.body.contains(u"<CurrentURI>http://"_s + server_.lanAddress() + u":8765/stream</CurrentURI>"));
    // The title is escaped once as text of the metadata document and again when that document
    // becomes text of the SOAP body. "Jazz & Blues" turns into "Jazz &amp; Blues" and then "Jazz
    // &amp;amp; Blues", while the tags, escaped once, show as &lt; and &gt;.
    EXPECT_TRUE(setURI.body.contains(u"&lt;dc:title&gt;Jazz &amp;amp; Blues&lt;/dc:title&gt;"_s));
}

TEST_F(SonosManagerTest, HlsSourcesAndTheBufferSettingShapeTheStart) {
    const struct {
        const char *buffer;
        QString url;
        int cushion;
        std::optional<int> segments;
        double timeout;
    } cases[] = {
        {"normal", u"http://x.example/live/INDEX.M3U8"_s, 20, 7, 10.0},
        {"high", u"http://x.example/live/index.m3u8"_s, 25, 9, 10.0},
        {"max", u"http://x.example/index.m3u8"_s, 30, 10, 10.0},
        {"boost", u"http://x.example/index.m3u8"_s, 35, 11, 10.0},
        {"boost", u"http://x.example/index.m3u8?token=1"_s, 35, std::nullopt, 1.5},
    };
    for (const auto &c : cases) {
        // One manager runs through all rows, so the setting has to be read at each play; a value
        // kept from construction would fail from the second row on.
        defaults_->setValue(SonosManager::kBufferKey, c.buffer);
        // The fake server appends a timeout per play, so the list must be emptied for the
        // comparison with a single entry.
        server_.cushionTimeouts.clear();
        play(app::Channel{u"c"_s, u"C"_s, {}, {}, c.url});
        EXPECT_EQ(server_.cushionSeconds, c.cushion) << c.buffer;
        EXPECT_EQ(server_.liveStartSegments, c.segments) << c.url.toStdString();
        EXPECT_EQ(server_.cushionTimeouts, QList<double>{c.timeout}) << c.url.toStdString();
    }
}

// The user sees one of two texts. A failure to get through, whether a bad channel address or a
// speaker refusing the connection, blames the connection; a local problem or an HTTP refusal gets
// the generic text. Either way the manager must end idle, with no device, channel or watch, and
// with the stream server stopped.
TEST_F(SonosManagerTest, AFailedPlayGoesIdleWithTheUserText) {
    const QString unreachable = u"Sonos: Can't reach your provider.\nCheck your connection and try again."_s;
    const QString generic = u"Sonos: Couldn't load channels right now.\nPlease try again in a moment."_s;
    const struct {
        const char *what;
        std::optional<SonosError> startError;
        QMap<QString, int> failing;
        bool unreachable;
        QString error;
    } cases[] = {
        {"bad channel address",
         SonosError{SonosError::Domain::UrlLoading, 0, u"bad"_s},
         {},
         false,
         unreachable},
        {"no capture file", SonosError{SonosError::Domain::Local, 0, u"disk"_s}, {}, false, generic},
        {"speaker refuses the stream", std::nullopt, {{u"SetAVTransportURI"_s, 500}}, false, generic},
        {"speaker refuses Play", std::nullopt, {{u"Play"_s, 701}}, false, generic},
        {"speaker unreachable", std::nullopt, {}, true, unreachable},
    };
    for (const auto &c : cases) {
        server_.startError = c.startError;
        script_.failing = c.failing;
        script_.unreachable = c.unreachable;
        // The counter runs on across the cases, so each case checks that it grew rather than
        // comparing it with a fixed number.
        const int stopsBefore = server_.stops;
        manager_->play(kJazz, kKitchen);
        speaker_.answerAll();
        // The stream load's retry pauses.
        clock_.advance(600ms);
        // Answering between the pauses is needed because the retry sends its Stop after 600 ms and
        // starts the next 200 ms pause only once that is answered. Cases that fail earlier pass
        // through these steps with nothing to answer.
        speaker_.answerAll();
        clock_.advance(200ms);
        speaker_.answerAll();
        EXPECT_EQ(manager_->errorText(), c.error) << c.what;
        EXPECT_EQ(manager_->state(), SonosManager::State::Idle) << c.what;
        EXPECT_FALSE(manager_->activeDevice().has_value()) << c.what;
        EXPECT_FALSE(manager_->sonosChannel().has_value()) << c.what;
        EXPECT_FALSE(manager_->isWatching()) << c.what;
        EXPECT_GT(server_.stops, stopsBefore) << c.what;
        // The rooms of the session are left as they were.
        EXPECT_EQ(manager_->sessionRoomIds(), QStringList{u"RINCON_K"_s}) << c.what;
    }
}

// A host with a space yields no usable URL, so no request can go out, yet the failure must surface
// with the same text as an unreachable speaker.
TEST_F(SonosManagerTest, AnAddressThatIsNoURLFailsWithoutSending) {
    SonosDevice broken = kKitchen;
    broken.host = u"bad host"_s;
    manager_->play(kJazz, broken);
    // One step of 800 ms covers both pauses, 600 and 200, since no answer has to be given in
    // between.
    clock_.advance(800ms); // the stream load's retry pauses
    EXPECT_EQ(manager_->errorText(),
              u"Sonos: Can't reach your provider.\nCheck your connection and try again."_s);
    EXPECT_TRUE(http_.sent().isEmpty());
}

// Both plays are held back by the cushion delay when the second arrives. Once the delay ends, the
// first has to notice that it was overtaken and give up without sending an address, raising an
// error or stopping the server that the second play now uses.
TEST_F(SonosManagerTest, ANewerPlaySupersedesOneWaitingForItsCushion) {
    server_.cushionDelay = 1000ms;
    manager_->play(kJazz, kKitchen);
    manager_->play(kRock, kKitchen);
    speaker_.answerAll();
    clock_.advance(1000ms);
    speaker_.answerAll();

    EXPECT_EQ(count(u"SetAVTransportURI"_s), 1);
    EXPECT_EQ(count(u"Play"_s), 1);
    EXPECT_EQ(manager_->playingChannel(), kRock);
    EXPECT_EQ(manager_->state(), SonosManager::State::Playing);
    EXPECT_TRUE(manager_->errorText().isEmpty());
    // The superseded play found a speaker active and left the stream running.
    EXPECT_TRUE(server_.running);
}

// The cushion wait is not cut off by the stop: its timer still fires at 1000 ms and the play
// resumes. It must then see that it is no longer current and end without a request, and being
// overtaken must not show up as an error text.
TEST_F(SonosManagerTest, StopDuringTheCushionEndsThePlayQuietly) {
    server_.cushionDelay = 1000ms;
    manager_->play(kJazz, kKitchen);
    speaker_.answerAll();
    manager_->stop();
    speaker_.answerAll();
    clock_.advance(1000ms);
    speaker_.answerAll();

    EXPECT_EQ(count(u"SetAVTransportURI"_s), 0);
    EXPECT_EQ(count(u"Play"_s), 0);
    EXPECT_FALSE(server_.running);
    EXPECT_FALSE(manager_->starting());
    EXPECT_TRUE(manager_->errorText().isEmpty());
    EXPECT_EQ(manager_->state(), SonosManager::State::Idle);
}

// Without an active device there is nothing to tell the speaker or the stream server, but the
// generation still moves by one, so a play begun earlier no longer counts as current.
TEST_F(SonosManagerTest, StopWithoutASpeakerOnlyAdvancesTheGeneration) {
    const qint64 generation = manager_->playGeneration();
    runTask(manager_->stop());
    EXPECT_EQ(manager_->playGeneration(), generation + 1);
    EXPECT_TRUE(http_.sent().isEmpty());
    EXPECT_EQ(server_.stops, 0);
}

// Idle is set as soon as stop is called and does not depend on the answer. The later refusal adds
// an error text but must not bring the old state back.
TEST_F(SonosManagerTest, ARefusedStopStillLeavesTheManagerIdle) {
    play();
    script_.failing = {{u"Stop"_s, 500}};
    manager_->stop();
    EXPECT_EQ(manager_->state(), SonosManager::State::Idle); // before the speaker answers
    speaker_.answerAll();
    EXPECT_EQ(manager_->errorText(),
              u"Sonos: Couldn't load channels right now.\nPlease try again in a moment."_s);
    EXPECT_EQ(manager_->state(), SonosManager::State::Idle);
}

// With no active device a reconnect is silent, without request or log line. With one it repeats
// the load and Play but neither reads the volume nor restarts the stream server. A refusal is
// written to the log, with 500 from the script and 701 from the fault body.
TEST_F(SonosManagerTest, ReconnectPointsTheSpeakerAgainOrLogsWhyNot) {
    runTask(manager_->reconnect());
    EXPECT_TRUE(http_.sent().isEmpty());
    EXPECT_TRUE(log_.lines().isEmpty());

    play();
    speaker_.calls.clear();
    manager_->reconnect();
    speaker_.answerAll();
    EXPECT_EQ(speaker_.actions(), (QStringList{u"Stop"_s, u"SetAVTransportURI"_s, u"Play"_s}));
    EXPECT_EQ(server_.starts, 1); // the stream server keeps running

    script_.failing = {{u"Play"_s, 500}};
    manager_->reconnect();
    speaker_.answerAll();
    EXPECT_TRUE(log_.contains(u"[SonosManager] auto-reconnect failed: Play HTTP 500: 701"_s));
}

// This test calls the SOAP layer directly, with no play before it, so no watchdog polls mix into
// the recorded calls while the clock moves.
TEST_F(SonosManagerTest, StreamLoadRetriesOnceAfterPausesThenTriesTheFallbackHost) {
    const SonosSoap &soap = manager_->soap();
    script_.failing = {{u"SetAVTransportURI"_s, 500}};
    // Two levels: the outer optional tells whether the load has finished, the inner one whether it
    // ended with an error. That is why both are asserted before the description is read.
    std::optional<SoapStatus> result;
    // The device is taken by value so that the coroutine holds its own copy while suspended. soap
    // and result are captured by reference and must outlive it, which they do as locals of the
    // test.
    auto load = [&](SonosDevice device) -> QCoro::Task<> {
        result = co_await soap.pointAtStream(u"http://a/stream"_s, u"T"_s, device);
    };

    load(kKitchen);
    speaker_.answerAll();
    EXPECT_EQ(speaker_.actions(), (QStringList{u"Stop"_s, u"SetAVTransportURI"_s}));
    // Stopping one millisecond short pins the first pause at 600 ms: two calls so far, and the
    // third appears with the next millisecond. After another 200 ms the second SetAVTransportURI
    // follows and the load gives up.
    clock_.advance(599ms);
    speaker_.answerAll();
    EXPECT_EQ(speaker_.calls.size(), 2);
    clock_.advance(1ms);
    speaker_.answerAll();
    EXPECT_EQ(speaker_.calls.size(), 3); // the second Stop
    clock_.advance(200ms);
    speaker_.answerAll();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->description, u"SetAVTransportURI HTTP 500: 701"_s);
    EXPECT_EQ(speaker_.actions().count(u"SetAVTransportURI"_s), 2);

    // Emptied so that the indices below start at zero. Calls 0 to 3 are the two attempts at the
    // main host, and 4 and 5 are a Stop and a load at the fallback host, which gets a single
    // attempt.
    speaker_.calls.clear();
    result.reset();
    SonosDevice withFallback = kKitchen;
    withFallback.fallbackHost = u"192.0.2.99"_s;
    load(withFallback);
    speaker_.answerAll();
    clock_.advance(600ms);
    speaker_.answerAll();
    clock_.advance(200ms);
    speaker_.answerAll();
    ASSERT_EQ(speaker_.calls.size(), 6);
    EXPECT_EQ(speaker_.calls.at(4).host, u"192.0.2.99"_s);
    EXPECT_EQ(speaker_.calls.at(5).action, u"SetAVTransportURI"_s);
    EXPECT_EQ(speaker_.calls.at(5).host, u"192.0.2.99"_s);
}

// --- the transport watchdog ---

TEST_F(SonosManagerTest, WatchdogLetsGoOfASpeakerPlayingSomethingElse) {
    // A foreign track on a playing speaker is decisive at the first poll: someone chose other
    // content, so the manager gives up its stream and must not send a Stop that would interrupt
    // it. Skipping four calls in the comparison leaves out those of the play.
    play();
    script_.trackURI = u"x-sonos-spotify:spotify%3atrack%3a1"_s;
    poll();
    EXPECT_EQ(manager_->state(), SonosManager::State::Idle);
    EXPECT_TRUE(log_.contains(
        u"[SonosManager] speaker PLAYING (status=OK, ours=false, our trouble none) -> letGo"_s));
    EXPECT_TRUE(
        log_.contains(u"[SonosManager] letting the speaker go: the speaker switched to something else"_s));
    EXPECT_FALSE(server_.running);
    // Letting go sends the speaker nothing.
    EXPECT_EQ(speaker_.actions().mid(4), (QStringList{u"GetPositionInfo"_s, u"GetTransportInfo"_s}));
    // Were the watch still running, the next poll would be waiting for an answer after these five
    // seconds.
    clock_.advance(5s);
    EXPECT_EQ(http_.pendingCount(), 0);
}

// Both states end the session at the first poll, without the grace time a STOPPED speaker gets.
// The script returns to PLAYING before each play so that the second case begins like the first.
TEST_F(SonosManagerTest, WatchdogLetsGoOfAPausedOrEmptiedSpeaker) {
    const std::pair<QString, QString> cases[] = {{u"PAUSED_PLAYBACK"_s, u"paused on the speaker"_s},
                                                 {u"NO_MEDIA_PRESENT"_s, u"stopped on the speaker"_s}};
    for (const auto &[state, reason] : cases) {
        script_.state = u"PLAYING"_s;
        play();
        script_.state = state;
        poll();
        EXPECT_EQ(manager_->state(), SonosManager::State::Idle) << state.toStdString();
        EXPECT_TRUE(log_.contains(u"letting the speaker go: "_s + reason)) << state.toStdString();
    }
    // Only the paused speaker wrote the status line.
    EXPECT_TRUE(log_.contains(u"speaker PAUSED_PLAYBACK (status=OK, ours=true"_s));
    EXPECT_FALSE(log_.contains(u"speaker NO_MEDIA_PRESENT"_s));
}

// STOPPED alone is ambiguous. First seen at second 1, it is tolerated at 2 and 3 and ends the
// session at 4, three seconds later. If our upstream had trouble that no play or recovery has
// answered yet, the stop is put down to that and the stream is reconnected at the first poll
// instead.
TEST_F(SonosManagerTest, WatchdogGivesAStoppedSpeakerThreeSecondsUnlessOurTroubleExplainsIt) {
    server_.troubleAt = now() - 5; // before the play: already answered
    play();
    script_.state = u"STOPPED"_s;
    for (int i = 0; i < 3; ++i)
        poll();
    EXPECT_EQ(manager_->state(), SonosManager::State::Playing);
    poll();
    EXPECT_EQ(manager_->state(), SonosManager::State::Idle);
    EXPECT_TRUE(log_.contains(u"(status=OK, ours=true, our trouble none) -> letGo"_s));
    EXPECT_TRUE(log_.contains(u"letting the speaker go: stopped on the speaker"_s));

    script_.state = u"PLAYING"_s;
    play();
    speaker_.calls.clear();
    // Half a second old now, the trouble is 1.5 seconds old when the poll has advanced the clock,
    // which the log shows as "1s ago".
    server_.troubleAt = now() - 0.5; // new trouble of our upstream
    script_.state = u"STOPPED"_s;
    poll();
    EXPECT_TRUE(log_.contains(u"(status=OK, ours=true, our trouble 1s ago) -> recover"_s));
    EXPECT_TRUE(log_.contains(u"[SonosManager] transport went STOPPED - full reconnect"_s));
    EXPECT_EQ(speaker_.actions(), (QStringList{u"GetPositionInfo"_s, u"GetTransportInfo"_s, u"Stop"_s,
                                               u"SetAVTransportURI"_s, u"Play"_s}));
    // Marked as answered, the same trouble cannot explain another stop later. The single event
    // below also shows that the earlier letting go was not logged as a disconnect.
    EXPECT_EQ(manager_->answeredTroubleAt(), server_.troubleAt);
    ASSERT_EQ(disconnects_->events().size(), 1);
    EXPECT_EQ(disconnects_->events().first().type, u"sonos_dropped"_s);
    EXPECT_EQ(disconnects_->events().first().station, u"Jazz & Blues"_s);
    EXPECT_EQ(disconnects_->events().first().detail, std::nullopt);
}

// An error status settles what a bare STOPPED leaves open, so the recovery comes at the first poll
// and the session goes on, with no trouble on our side needed.
TEST_F(SonosManagerTest, WatchdogRecoversAStoppedSpeakerReportingATransportError) {
    play();
    script_.state = u"STOPPED"_s;
    script_.status = u"ERROR_OCCURRED"_s;
    poll();
    EXPECT_TRUE(
        log_.contains(u"speaker STOPPED (status=ERROR_OCCURRED, ours=true, our trouble none) -> recover"_s));
    EXPECT_EQ(manager_->recoveryTimes().size(), 1);
    EXPECT_EQ(manager_->state(), SonosManager::State::Playing);
}

// The first poll with a new position merely stores it; the three after it compare equal, so the
// reconnect falls on the fourth. The count of one before that is the load of the original play.
TEST_F(SonosManagerTest, WatchdogRecoversAPositionStuckForThreeComparisons) {
    play();
    script_.relTime = u"0:00:00"_s;
    for (int i = 0; i < 6; ++i)
        poll();
    EXPECT_EQ(count(u"SetAVTransportURI"_s), 1); // a position of zero never counts as stuck

    script_.relTime = u"0:01:07"_s;
    for (int i = 0; i < 3; ++i)
        poll();
    EXPECT_EQ(count(u"SetAVTransportURI"_s), 1);
    poll();
    EXPECT_EQ(count(u"SetAVTransportURI"_s), 2);
    EXPECT_TRUE(log_.contains(u"[SonosManager] position stuck at 0:01:07 for 3s - full reconnect"_s));
    // PLAYING answers write no status line.
    EXPECT_FALSE(log_.contains(u"speaker PLAYING"_s));
}

// Stuck at poll 4, the stream is reconnected at second 4, then at 14 and 24 as the ten second
// spacing allows. At 34 three recoveries lie inside the five minutes, so the manager lets go
// instead and the loop ends before its limit of 40.
TEST_F(SonosManagerTest, WatchdogRecoversAtMostEveryTenSecondsAndThreeTimesInFiveMinutes) {
    play();
    script_.relTime = u"0:01:07"_s;
    QList<int> recoveredAt;
    for (int second = 1; second <= 40 && manager_->state() == SonosManager::State::Playing; ++second) {
        const int before = count(u"SetAVTransportURI"_s);
        poll();
        if (count(u"SetAVTransportURI"_s) > before) recoveredAt.append(second);
    }
    // Stuck from the 4th poll on; then the spacing, not the poll state, decides.
    EXPECT_EQ(recoveredAt, (QList<int>{4, 14, 24}));
    EXPECT_EQ(manager_->state(), SonosManager::State::Idle);
    EXPECT_TRUE(log_.contains(u"letting the speaker go: the speaker kept dropping the stream"_s));
    // The disconnect log keeps one event per ten seconds of the same kind: all three got in.
    EXPECT_EQ(disconnects_->events().size(), 3);
}

// Polls 1 to 3 give two equal comparisons, and the failed fourth sets the count back to zero.
// Polls 5, 6 and 7 match the remembered position, so the reconnect comes at 7; had the position
// been forgotten as well, it would come one poll later. A failed poll by itself does not end the
// session.
TEST_F(SonosManagerTest, AFailedPollResetsTheStuckCountButKeepsThePosition) {
    play();
    script_.relTime = u"0:01:07"_s;
    for (int i = 0; i < 3; ++i)
        poll();
    script_.unreachable = true;
    poll();
    script_.unreachable = false;
    poll();
    poll();
    EXPECT_EQ(count(u"SetAVTransportURI"_s), 1);
    poll();
    EXPECT_EQ(count(u"SetAVTransportURI"_s), 2);
    EXPECT_EQ(manager_->state(), SonosManager::State::Playing);
}

// Five polls are more than both the grace time for a stopped speaker and the stuck count would
// need, so missing values are shown to count as neither. The position is missing too, being unset
// by default.
TEST_F(SonosManagerTest, AnAbsentStateDecidesNothing) {
    play();
    script_.state.reset();
    script_.trackURI.reset();
    for (int i = 0; i < 5; ++i)
        poll();
    EXPECT_EQ(manager_->state(), SonosManager::State::Playing);
    EXPECT_EQ(count(u"SetAVTransportURI"_s), 1);
}

// The poll is caught between its two requests. Its late answer must be dropped: no
// GetTransportInfo may follow, and the paused state must not be taken as a reason to let go of a
// session that has already ended.
TEST_F(SonosManagerTest, AStopCancelsThePollInFlight) {
    play();
    script_.state = u"PAUSED_PLAYBACK"_s;
    clock_.advance(1s);
    ASSERT_EQ(http_.pendingCount(), 1); // GetPositionInfo
    manager_->stop();
    speaker_.answerAll();
    EXPECT_FALSE(log_.contains(u"letting the speaker go"_s));
    EXPECT_EQ(count(u"GetTransportInfo"_s), 0);
}

// Like stop without a speaker: the generation moves on, but the reason is not logged and the
// server is not stopped.
TEST_F(SonosManagerTest, LettingGoWithoutASpeakerOnlyAdvancesTheGeneration) {
    const qint64 generation = manager_->playGeneration();
    manager_->letGo(u"test"_s);
    EXPECT_EQ(manager_->playGeneration(), generation + 1);
    EXPECT_TRUE(log_.lines().isEmpty());
    EXPECT_EQ(server_.stops, 0);
}

// The server's report is not acted on blindly: the manager asks the speaker for its state and
// reconnects when it claims to be PLAYING our stream. These recoveries share the spacing and the
// five minute limit with the watchdog's own.
TEST_F(SonosManagerTest, AWedgedStreamReconnectsAPlayingSpeakerWithinTheLimits) {
    play();
    EXPECT_EQ(server_.groupHosts, QStringList{kKitchen.host});
    server_.onWedged(kKitchen.host);
    speaker_.answerAll();
    EXPECT_EQ(count(u"SetAVTransportURI"_s), 2);
    EXPECT_TRUE(log_.contains(u"[SonosManager] speaker stopped reading while PLAYING - full reconnect"_s));
    ASSERT_EQ(disconnects_->events().size(), 1);
    EXPECT_EQ(disconnects_->events().first().detail, u"the speaker stopped reading the stream"_s);

    // Within ten seconds of the last attempt: nothing more.
    clock_.advance(5s);
    speaker_.answerAll();
    server_.onWedged(kKitchen.host);
    speaker_.answerAll();
    EXPECT_EQ(count(u"SetAVTransportURI"_s), 2);

    // Not playing, or not our stream: nothing.
    clock_.advance(10s);
    speaker_.answerAll();
    script_.state = u"TRANSITIONING"_s;
    server_.onWedged(kKitchen.host);
    speaker_.answerAll();
    EXPECT_EQ(count(u"SetAVTransportURI"_s), 2);

    script_.state = u"PLAYING"_s;
    // The first recovery was at second 0, and the clock now stands at 15. The loop adds recoveries
    // at 15 and 25 and leaves the clock at 35, so the next report meets a full window of three and
    // ends the session.
    for (int i = 0; i < 2; ++i) {
        server_.onWedged(kKitchen.host);
        speaker_.answerAll();
        clock_.advance(10s);
        speaker_.answerAll();
    }
    EXPECT_EQ(manager_->recoveryTimes().size(), 3);
    server_.onWedged(kKitchen.host);
    speaker_.answerAll();
    EXPECT_EQ(manager_->state(), SonosManager::State::Idle);
    EXPECT_TRUE(log_.contains(u"letting the speaker go: the speaker kept dropping the stream"_s));
}

// The server is given the hosts of the playing group, and a report counts if its host is among
// them. Any member will do, not just the coordinator, and the list is emptied on stop.
TEST_F(SonosManagerTest, OnlyARoomOfThePlayingGroupCanReportItsStreamStalled) {
    const SonosRoomInfo kitchen{u"RINCON_K"_s, u"Kitchen"_s, u"192.0.2.10"_s, 1400, u"RINCON_K"_s, {}};
    const SonosRoomInfo bath{u"RINCON_B"_s, u"Bath"_s, u"192.0.2.11"_s, 1400, u"RINCON_B"_s, {}};
    script_.topology = SoapResponder::topology({kitchen, bath});
    manager_->playOnRooms(kJazz, {SonosDevice::fromRoom(kitchen), SonosDevice::fromRoom(bath)});
    speaker_.answerAll();
    ASSERT_EQ(manager_->state(), SonosManager::State::Playing);
    EXPECT_EQ(server_.groupHosts, (QStringList{u"192.0.2.10"_s, u"192.0.2.11"_s}));

    // Any host on the network may claim to be the speaker: its reports change nothing, however many.
    for (const QString &stranger : {u"192.0.2.99"_s, u"not an address"_s, QString()}) {
        // Four reports at 11 second intervals clear the ten second spacing. If a stranger were
        // believed, three would cause reconnects and the fourth would end the session, so the
        // spacing cannot be what keeps the counts unchanged.
        for (int i = 0; i < 4; ++i) {
            server_.onWedged(stranger);
            speaker_.answerAll();
            clock_.advance(11s);
            speaker_.answerAll();
        }
    }
    EXPECT_EQ(count(u"SetAVTransportURI"_s), 2); // the stream and the other room's join
    EXPECT_EQ(count(u"Stop"_s), 1);
    EXPECT_TRUE(manager_->recoveryTimes().isEmpty());
    EXPECT_TRUE(disconnects_->events().isEmpty());
    EXPECT_EQ(manager_->state(), SonosManager::State::Playing);
    EXPECT_TRUE(log_.contains(u"[SonosManager] ignoring a stalled stream of 192.0.2.99: no room of the "
                              "playing group"_s));

    // The group's other room does speak for it.
    server_.onWedged(u"192.0.2.11"_s);
    speaker_.answerAll();
    EXPECT_EQ(manager_->recoveryTimes().size(), 1);

    manager_->stop();
    speaker_.answerAll();
    EXPECT_TRUE(server_.groupHosts.isEmpty());
}

// Adding a room changes the active device's name while the same stream plays on. A watch that took
// the renamed device for a different one would end here unnoticed, so the test makes the position
// stick afterwards and expects the recovery.
TEST_F(SonosManagerTest, TheWatchdogKeepsWatchingWhenAGroupRenamesItsCoordinator) {
    const SonosRoomInfo kitchen{u"RINCON_K"_s, u"Kitchen"_s, u"192.0.2.10"_s, 1400, u"RINCON_K"_s, {}};
    const SonosRoomInfo bath{u"RINCON_B"_s, u"Bath"_s, u"192.0.2.11"_s, 1400, u"RINCON_B"_s, {}};
    script_.topology = SoapResponder::topology({kitchen, bath});
    play();
    // Adding a room to the same channel relabels the coordinator without restarting the stream.
    manager_->playOnRooms(kJazz, {kKitchen, SonosDevice::fromRoom(bath)});
    speaker_.answerAll();
    ASSERT_EQ(manager_->activeDevice()->name, u"Kitchen + 1"_s);
    ASSERT_EQ(count(u"Play"_s), 1);

    script_.relTime = u"0:02:00"_s;
    for (int i = 0; i < 4; ++i)
        poll();
    EXPECT_EQ(count(u"SetAVTransportURI"_s), 3); // the stream, the join, and the recovery
    EXPECT_TRUE(log_.contains(u"position stuck at 0:02:00 for 3s - full reconnect"_s));
}

TEST_F(SonosManagerTest, AJoinNamesTheCoordinatorEscaped) {
    // A uuid is a speaker's word: odd characters in it must not shape the request.
    const SonosRoomInfo odd{u"RINCON_<K>&"_s, u"Kitchen"_s, u"192.0.2.10"_s, 1400, u"RINCON_<K>&"_s, {}};
    const SonosRoomInfo bath{u"RINCON_B"_s, u"Bath"_s, u"192.0.2.11"_s, 1400, u"RINCON_B"_s, {}};
    script_.topology = SoapResponder::topology({odd, bath});
    manager_->playOnRooms(kJazz, {SonosDevice::fromRoom(odd), SonosDevice::fromRoom(bath)});
    speaker_.answerAll();
    // The coordinator receives a SetAVTransportURI too, so the host is what singles out the join
    // sent to the other room.
    const auto join = std::find_if(speaker_.calls.begin(), speaker_.calls.end(), [](const SoapCall &call) {
        return call.host == u"192.0.2.11" && call.action == u"SetAVTransportURI";
    });
    ASSERT_NE(join, speaker_.calls.end());
    EXPECT_TRUE(join->body.contains(u"<CurrentURI>x-rincon:RINCON_&lt;K&gt;&amp;</CurrentURI>"_s))
        << join->body.toStdString();
    // Escaping belongs to the request alone; the session keeps the ids exactly as the speaker gave
    // them.
    EXPECT_EQ(manager_->sessionRoomIds(), (QStringList{u"RINCON_<K>&"_s, u"RINCON_B"_s}));
}

// --- discovery ---

TEST_F(SonosManagerTest, DiscoveryBrowsesForFiveSecondsAndListsTheReportedRooms) {
    // The rooms are reported with Kitchen first, and "attic" begins with a small letter, so
    // finding it first in the list shows sorting by name regardless of case.
    const SonosRoomInfo kitchen{u"RINCON_K"_s, u"Kitchen"_s, u"192.0.2.10"_s, 1400, u"RINCON_K"_s, {}};
    const SonosRoomInfo attic{u"RINCON_A"_s, u"attic"_s, u"192.0.2.12"_s, 1400, u"RINCON_A"_s, {}};
    script_.topology = SoapResponder::topology({kitchen, attic});
    bool done = false;
    // The coroutine runs at once up to its first suspension, so the browse is already open when
    // the call returns. done is set when the discovery window closes.
    auto discovery = [&]() -> QCoro::Task<> {
        co_await manager_->discover();
        done = true;
    };
    discovery();
    EXPECT_TRUE(manager_->isDiscovering());
    EXPECT_EQ(browser_.lastType, u"_sonos._tcp"_s);
    ASSERT_TRUE(browser_.find(u"RINCON_K01400@Kitchen"_s));
    EXPECT_TRUE(log_.contains(u"[Sonos] found a speaker service (room Kitchen)"_s));
    // The IPv6 address comes first on purpose: the manager has to pass over it and ask the IPv4
    // one. One speaker's topology is enough to list both rooms.
    ASSERT_TRUE(browser_.answerResolve(u"RINCON_K01400@Kitchen"_s,
                                       {QHostAddress(u"fe80::1"_s), QHostAddress(u"192.0.2.10"_s)}));
    speaker_.answerAll();
    ASSERT_EQ(speaker_.calls.size(), 1);
    EXPECT_EQ(speaker_.calls.first().host, u"192.0.2.10"_s);
    EXPECT_EQ(speaker_.calls.first().path, u"/ZoneGroupTopology/Control"_s);
    EXPECT_EQ(manager_->deviceItems().size(), 2);
    EXPECT_EQ(manager_->devices().first().name, u"attic"_s);

    clock_.advance(4999ms);
    EXPECT_TRUE(manager_->isDiscovering());
    clock_.advance(1ms);
    EXPECT_TRUE(done);
    EXPECT_FALSE(manager_->isDiscovering());
    EXPECT_FALSE(browser_.browsing());
}

// Without a usable topology the manager falls back on the part of the service name behind the @
// and the resolved address, and two services with the same room name yield one entry. The clock
// stands still throughout, which keeps the browse window open for the services found later.
TEST_F(SonosManagerTest, ASpeakerWithoutATopologyIsListedAsABareRoomOnce) {
    script_.failing = {{u"GetZoneGroupState"_s, 500}};
    manager_->discover();
    for (const QString &name : {u"RINCON_1@Den"_s, u"RINCON_2@Den"_s}) {
        browser_.find(name);
        browser_.answerResolve(name, {QHostAddress(u"192.0.2.20"_s)});
        speaker_.answerAll();
    }
    ASSERT_EQ(manager_->devices().size(), 1);
    EXPECT_EQ(manager_->devices().first(), SonosDevice::bonjourOnly(u"Den"_s, u"192.0.2.20"_s));

    // A later report of a room with that name replaces the bare entry by the room.
    script_.failing.clear();
    script_.topology =
        SoapResponder::topology({{u"RINCON_D"_s, u"Den"_s, u"192.0.2.20"_s, 1400, u"RINCON_D"_s, {}}});
    browser_.find(u"RINCON_D@Den"_s);
    browser_.answerResolve(u"RINCON_D@Den"_s, {QHostAddress(u"192.0.2.20"_s)});
    speaker_.answerAll();
    ASSERT_EQ(manager_->devices().size(), 1);
    EXPECT_EQ(manager_->devices().first().id, u"RINCON_D"_s);

    // An empty report counts as none.
    script_.topology = SoapResponder::ok(u"<ZoneGroupState></ZoneGroupState>"_s);
    browser_.find(u"RINCON_E@Porch"_s);
    browser_.answerResolve(u"RINCON_E@Porch"_s, {QHostAddress(u"192.0.2.21"_s)});
    speaker_.answerAll();
    EXPECT_EQ(manager_->devices().size(), 2);
}

// Three ways to end without an address: an IPv6 answer, a failed resolve, and one that gets no
// answer and runs out of time within the four seconds. A service name without an @ is used whole
// as the room name. None of them may lead to a request or an entry.
TEST_F(SonosManagerTest, AServiceWithoutAnIPv4AddressAddsNothing) {
    manager_->discover();
    browser_.find(u"A@Hall"_s);
    browser_.answerResolve(u"A@Hall"_s, {QHostAddress(u"fe80::2"_s)});
    browser_.find(u"B@Loft"_s);
    browser_.failResolve(u"B@Loft"_s, u"Timeout reached"_s);
    browser_.find(u"Garage"_s);
    clock_.advance(4s);
    EXPECT_TRUE(log_.contains(u"[Sonos] Hall: no IPv4 address"_s));
    EXPECT_TRUE(log_.contains(u"[Sonos] resolve failed: Timeout reached"_s));
    EXPECT_TRUE(log_.contains(u"[Sonos] Loft: no IPv4 address"_s));
    EXPECT_TRUE(log_.contains(u"[Sonos] resolve failed: timed out"_s));
    EXPECT_TRUE(log_.contains(u"[Sonos] Garage: no IPv4 address"_s));
    // A late answer of the timed-out resolve is ignored.
    browser_.answerResolve(u"Garage"_s, {QHostAddress(u"192.0.2.30"_s)});
    EXPECT_TRUE(http_.sent().isEmpty());
    EXPECT_TRUE(manager_->devices().isEmpty());
}

// The runs start at 0 and 3 seconds, with windows ending at 5 and 8. They share one browser and
// one discovering flag, so the end of the first window at 5 closes the browse and clears the flag
// for both, while the second caller is resumed only at 8.
TEST_F(SonosManagerTest, TheFirstDiscoveryWindowCutsASecondOneShort) {
    int finished = 0;
    auto discovery = [&]() -> QCoro::Task<> {
        co_await manager_->discover();
        ++finished;
    };
    discovery();
    clock_.advance(3s);
    discovery();
    EXPECT_EQ(browser_.browsesStarted(), 2);
    EXPECT_TRUE(browser_.browsing());
    clock_.advance(2s);
    // The first window ended the second run's browse; the second run still waits for its own window.
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(browser_.browsing());
    EXPECT_FALSE(manager_->isDiscovering());
    EXPECT_FALSE(browser_.find(u"late@Room"_s));
    clock_.advance(3s);
    EXPECT_EQ(finished, 2);
    EXPECT_FALSE(manager_->isDiscovering());
}

// A report equal to the present list must not emit devicesChanged, or listeners would refresh for
// nothing. Merging adds and updates but does not remove, so a room missing from one report is
// kept.
TEST_F(SonosManagerTest, MergingTheSameTopologyTwiceChangesNothing) {
    const QList<SonosRoomInfo> rooms{
        {u"RINCON_B"_s, u"bath"_s, u"192.0.2.11"_s, 1400, u"RINCON_B"_s, {}},
        {u"RINCON_K"_s, u"Kitchen"_s, u"192.0.2.10"_s, 1400, u"RINCON_B"_s, {u"bath"_s}}};
    manager_->mergeDevices(rooms);
    const QList<SonosDevice> first = manager_->devices();
    QSignalSpy changes(manager_.get(), &SonosManager::devicesChanged);
    manager_->mergeDevices(rooms);
    EXPECT_EQ(manager_->devices(), first);
    EXPECT_EQ(changes.count(), 0);
    // A room that a later report leaves out stays listed.
    manager_->mergeDevices({rooms.first()});
    EXPECT_EQ(manager_->devices().size(), 2);
}

} // namespace
