// A channel from a fixture upstream through the real stream server and real ffmpeg to fake speakers that
// pull the WAV stream, as the speakers of a group do (each test in its own network namespace, with the
// stream server on its port 8765).
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/sonos/SonosManager.h"
#include "Marlune/sonos/SonosStreamServer.h"
#include "Marlune/streamserver/LanAddress.h"
#include "Marlune/streamserver/SonosProxy.h"
#include "Marlune/streamserver/StreamProtocol.h"

#include "FakeSpeakers.h"
#include "PrivateNetwork.h"
#include "ScriptServer.h"
#include "SonosTestDoubles.h"
#include "StreamServerTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <signal.h>

using namespace marlune;
using namespace marlune::sonos;
using namespace marlune::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr quint16 kStreamPort = 8765;

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_PRIVATE_NETWORK();
        household_ = std::make_unique<FakeHousehold>(folder_.path());
        defaults_ = std::make_unique<app::KeyValueFile>(dirs_.configHome() + u"/settings.json"_s);
        disconnects_ = std::make_unique<app::DisconnectLog>(*defaults_, app::Clock::system());
        useLimits({});
    }

    // A new stream server with these limits, and a new manager over it.
    void useLimits(const streamserver::StreamServerLimits &limits) {
        manager_.reset();
        server_.reset();
        proxy_.reset();
        proxy_ = std::make_unique<streamserver::SonosProxy>(
            kStreamPort, app::Clock::system(),
            streamserver::SonosProxy::Options{{}, dirs_.cacheHome() + u"/stream-server"_s, limits});
        server_ = std::make_unique<SonosProxyServer>(*proxy_);
        manager_ = std::make_unique<SonosManager>(SonosManager::Dependencies{
            *server_, http_, app::Clock::system(), *defaults_, *disconnects_, browser_});
    }

    void TearDown() override {
        if (!proxy_) return;
        manager_.reset();
        const qint64 ffmpeg = proxy_->ffmpegProcessId();
        proxy_->stop();
        // Let this test's helper end before the next test starts.
        waitUntil([&] { return ffmpeg <= 0 || ::kill(pid_t(ffmpeg), 0) != 0; }, 10s);
    }

    // The upstream (which first encodes its media) and the speakers start side by side.
    bool startFixtures(const QStringList &upstreamArgs = {}) {
        upstream_ = std::make_unique<ScriptServer>(
            QStringLiteral(MARLUNE_UPSTREAM_FIXTURE),
            upstreamArgs + QStringList{u"--work"_s, dirs_.root() + u"/upstream"_s});
        upstream_->launch();
        return household_->start() && upstream_->ready();
    }

    app::Channel channel(const QString &path) const {
        return app::Channel{u"mrl-1"_s, u"Tone FM"_s, {}, u"Music"_s, upstream_->url(path).toString()};
    }

    // Waits until the latest pull of `speaker` took `seconds` more of audio than `after` bytes.
    bool pullsOn(const FakeSpeaker &speaker, qint64 after, int seconds = 1) const {
        return speaker.waitForPulled(after + seconds * streamserver::kBytesPerSecond);
    }

    // The live HLS channel of the upstream has a playlist once the generator made a few segments.
    bool liveChannelReady() const {
        return waitUntil(
            [&] {
                QProcess curl;
                curl.start(u"curl"_s, {u"-sf"_s, upstream_->url(u"/live/index.m3u8"_s).toString()});
                return curl.waitForFinished(10000) && curl.readAllStandardOutput().contains("#EXTINF");
            },
            30s);
    }

    // The address the stream server hands out must be the one on the route to the speaker; the first
    // non-loopback address of this network is on another link.
    void expectRoutedStreamAddress(const FakeSpeaker &speaker) {
        const auto pulls = speaker.status().value("pulls", nlohmann::json::array());
        ASSERT_FALSE(pulls.empty());
        EXPECT_EQ(QString::fromStdString(pulls.back().value("uri", "")), u"http://127.0.0.1:8765/stream"_s);
        if (privateNetwork().hasLan) {
            EXPECT_EQ(streamserver::preferredLANAddress(streamserver::localIPv4Addresses()), kLanAddress);
        }
    }

    QTemporaryDir folder_;
    TempXdgDirs dirs_;
    app::HttpClient http_;
    FakeServiceBrowser browser_;
    std::unique_ptr<FakeHousehold> household_;
    std::unique_ptr<ScriptServer> upstream_;
    std::unique_ptr<app::KeyValueFile> defaults_;
    std::unique_ptr<app::DisconnectLog> disconnects_;
    std::unique_ptr<streamserver::SonosProxy> proxy_;
    std::unique_ptr<SonosProxyServer> server_;
    std::unique_ptr<SonosManager> manager_;
    SonosLog log_;
};

TEST_F(PlaybackTest, AnMp3ChannelPlaysOnAGroupOfTwoAndStopReleasesIt) {
    FakeSpeaker &kitchen = household_->add({u"RINCON_K"_s, u"Kitchen"_s, u"127.0.0.2"_s});
    FakeSpeaker &bath = household_->add({u"RINCON_B"_s, u"Bath"_s, u"127.0.0.3"_s});
    ASSERT_TRUE(startFixtures());

    runTask(manager_->playOnRooms(channel(u"/tone.mp3"_s), {kitchen.device(), bath.device()}));
    ASSERT_TRUE(manager_->errorText().isEmpty()) << manager_->errorText().toStdString();
    EXPECT_EQ(manager_->state(), SonosManager::State::Playing);
    EXPECT_EQ(manager_->activeDevice()->name, u"Kitchen + 1"_s);
    EXPECT_EQ(proxy_->cushionSeconds(), 20);
    EXPECT_TRUE(bath.requests().first().body().contains("<CurrentURI>x-rincon:RINCON_K</CurrentURI>"));

    // Both rooms pull audio behind a correct header: the coordinator from us, the member as its group does.
    const QByteArray header = *streamserver::wavHeader(44100, 2);
    for (const FakeSpeaker *speaker : {&kitchen, &bath}) {
        ASSERT_TRUE(speaker->waitForPulled(44 + streamserver::kBytesPerSecond))
            << speaker->room().name.toStdString();
        EXPECT_EQ(speaker->wavHead(), header) << speaker->room().name.toStdString();
        expectRoutedStreamAddress(*speaker);
    }
    EXPECT_TRUE(log_.contains(u"[SonosProxy] incoming GET /stream (sonos=true)"_s));

    kitchen.clearRequests();
    bath.clearRequests();
    runTask(manager_->stop());
    EXPECT_FALSE(proxy_->isListening());
    EXPECT_EQ(kitchen.actions().filter(u"Stop"_s), QStringList{u"Stop"_s});
    EXPECT_EQ(bath.actions(), QStringList{u"BecomeCoordinatorOfStandaloneGroup"_s});
    EXPECT_EQ(household_->groupOf(u"RINCON_B"_s), u"RINCON_B"_s);
}

TEST_F(PlaybackTest, ALiveHlsChannelStartsBehindTheLiveEdgeAndPlays) {
    FakeSpeaker &kitchen = household_->add({u"RINCON_K"_s, u"Kitchen"_s, u"127.0.0.2"_s});
    ASSERT_TRUE(startFixtures({u"--hls"_s}));
    ASSERT_TRUE(liveChannelReady());

    runTask(manager_->play(channel(u"/live/index.m3u8"_s), kitchen.device()));
    ASSERT_TRUE(manager_->errorText().isEmpty()) << manager_->errorText().toStdString();
    EXPECT_EQ(proxy_->liveStartSegments(), 7);
    ASSERT_TRUE(kitchen.waitForPulled(44 + streamserver::kBytesPerSecond));
    EXPECT_EQ(kitchen.wavHead(), *streamserver::wavHeader(44100, 2));
    expectRoutedStreamAddress(kitchen);
    EXPECT_EQ(manager_->state(), SonosManager::State::Playing);
}

namespace {

// Every process's command line that holds one of `secrets`, as "pid: secret".
QStringList commandLinesHolding(const QStringList &secrets) {
    QStringList found;
    const QStringList pids = QDir(u"/proc"_s).entryList({u"[0-9]*"_s}, QDir::Dirs);
    for (const QString &pid : pids) {
        QFile cmdline(u"/proc/"_s + pid + u"/cmdline"_s);
        if (!cmdline.open(QIODevice::ReadOnly)) continue; // ended meanwhile
        const QByteArray text = cmdline.readAll();
        for (const QString &secret : secrets)
            if (text.contains(secret.toUtf8())) found.append(pid + u": "_s + secret);
    }
    return found;
}

QString randomWord(const QString &prefix) {
    return prefix + QString::number(QRandomGenerator::global()->generate64(), 36);
}

} // namespace

TEST_F(PlaybackTest, NoCommandLineShowsTheLoginOrTokenWhileASpeakerPulls) {
    FakeSpeaker &kitchen = household_->add({u"RINCON_K"_s, u"Kitchen"_s, u"127.0.0.2"_s});
    ASSERT_TRUE(startFixtures({u"--hls"_s}));
    ASSERT_TRUE(liveChannelReady());
    const QString user = randomWord(u"user"_s);
    const QString password = randomWord(u"pass"_s);
    const QString token = randomWord(u"token"_s);
    struct Case {
        const char *name;
        QString url;
        QStringList secrets;
    };
    const QString base = upstream_->url(u"/"_s).toString().chopped(1);
    const QString withLogin = base.left(7) + user + u':' + password + u'@' + base.mid(7);
    const Case cases[] = {
        // A provider's live channel: the login is part of the path.
        {"HLS with the login in its path",
         base + u"/live/"_s + user + u'/' + password + u"/index.m3u8"_s,
         {user, password}},
        // A library or Plex track: a token in the query, and a login in the authority for good measure.
        {"stream with a token", withLogin + u"/tone.mp3?X-Plex-Token="_s + token, {user, password, token}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = kitchen.bytesPulled();
        runTask(manager_->play(app::Channel{u"mrl-9"_s, u"Secret FM"_s, {}, u"Music"_s, c.url},
                               kitchen.device()));
        ASSERT_TRUE(manager_->errorText().isEmpty()) << manager_->errorText().toStdString();
        ASSERT_TRUE(kitchen.waitForPulled(44 + 2 * streamserver::kBytesPerSecond)) << before;
        ASSERT_TRUE(proxy_->ffmpegProcessId() > 0);

        EXPECT_EQ(commandLinesHolding(c.secrets), QStringList());
        // The address reached ffmpeg through an owner-only file that goes with the session.
        ASSERT_TRUE(proxy_->inputFile());
        const QString input = *proxy_->inputFile();
        EXPECT_EQ(unixMode(input), 0600);
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains(c.secrets.last().toUtf8()));
        runTask(manager_->stop());
        EXPECT_FALSE(QFile::exists(input));
    }
    for (const QString &line : log_.lines())
        EXPECT_FALSE(line.contains(password) || line.contains(token)) << line.toStdString();
}

TEST_F(PlaybackTest, StrangersSendingASpeakersUserAgentCannotInterruptTheSpeaker) {
    streamserver::StreamServerLimits limits;
    limits.streamIdleLimit = 3s; // stand-in for 30 s
    useLimits(limits);
    FakeSpeaker &kitchen = household_->add({u"RINCON_K"_s, u"Kitchen"_s, u"127.0.0.2"_s});
    ASSERT_TRUE(startFixtures());
    runTask(manager_->play(channel(u"/tone.mp3?burst=25&rate=1"_s), kitchen.device()));
    ASSERT_EQ(manager_->state(), SonosManager::State::Playing);
    ASSERT_TRUE(kitchen.waitForPulled(44 + streamserver::kBytesPerSecond));
    kitchen.clearRequests();

    // Three waves of three connections from another host that call themselves a speaker and stop reading.
    // (Looking at a client reads from it, so the server's word comes first.)
    const auto closed = [&] { return log_.count(u"[SonosProxy] stream client took nothing for"_s); };
    for (int wave = 0; wave < 3; ++wave) {
        std::vector<std::unique_ptr<StalledClient>> stalled;
        for (int i = 0; i < 3; ++i)
            stalled.push_back(std::make_unique<StalledClient>(kStreamPort, streamRequest(true), "127.0.0.9"));
        ASSERT_TRUE(waitUntil([&] { return closed() == 3 * (wave + 1); })) << closed();
        for (const auto &client : stalled)
            EXPECT_TRUE(waitUntil([&] { return client->serverClosed(); }));
    }
    // The watchdog polls the speaker once a second: two more polls, and nothing else was sent.
    const auto polls = [&] { return kitchen.actions().count(u"GetTransportInfo"_s); };
    const qsizetype pollsBefore = polls();
    ASSERT_TRUE(waitUntil([&] { return polls() >= pollsBefore + 2; }));
    for (const QString &action : kitchen.actions())
        EXPECT_TRUE(action.startsWith(u"Get"_s)) << action.toStdString();
    EXPECT_EQ(manager_->state(), SonosManager::State::Playing);
    EXPECT_TRUE(proxy_->isListening());
    EXPECT_TRUE(disconnects_->events().isEmpty());
    EXPECT_FALSE(log_.contains(u"Sonos disconnected"_s));
    const qint64 pulled = kitchen.bytesPulled();
    EXPECT_TRUE(kitchen.waitForPulled(pulled + streamserver::kBytesPerSecond));
}

TEST_F(PlaybackTest, TheSpeakerGetsItsStreamWhenOtherHostsHoldEveryConnection) {
    streamserver::StreamServerLimits limits;
    limits.maxConnections = 8; // stand-ins for 64 and 8
    limits.maxConnectionsPerAddress = 2;
    useLimits(limits);
    FakeSpeaker &kitchen = household_->add({u"RINCON_K"_s, u"Kitchen"_s, u"127.0.0.2"_s});
    ASSERT_TRUE(startFixtures());

    // The table fills while the session starts, before the speaker is pointed at the stream.
    auto playing = manager_->play(channel(u"/tone.mp3?burst=25&rate=1"_s), kitchen.device());
    ASSERT_TRUE(waitUntil([&] { return proxy_->isListening(); }));
    std::vector<std::unique_ptr<StalledClient>> strangers;
    for (const char *host : {"127.0.0.10", "127.0.0.11", "127.0.0.12", "127.0.0.13"})
        for (int i = 0; i < 2; ++i)
            strangers.push_back(std::make_unique<StalledClient>(kStreamPort, streamRequest(false), host));
    ASSERT_TRUE(waitUntil([&] { return proxy_->openConnections() == 8; }));
    StalledClient refused(kStreamPort, streamRequest(false), "127.0.0.14");
    EXPECT_TRUE(waitUntil([&] { return refused.serverClosed(); }));

    runTask(std::move(playing));
    ASSERT_EQ(manager_->state(), SonosManager::State::Playing) << manager_->errorText().toStdString();
    EXPECT_TRUE(kitchen.waitForPulled(44 + 2 * streamserver::kBytesPerSecond));
    EXPECT_TRUE(waitUntil([&] { return strangers.front()->serverClosed(); }));
    EXPECT_TRUE(log_.contains(u"[SonosProxy] connections full: closing the oldest stream of 127.0.0.10"_s));
    EXPECT_LE(proxy_->openConnections(), 8);
}

} // namespace
