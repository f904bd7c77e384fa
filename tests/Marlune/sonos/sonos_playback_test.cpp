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
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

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
        proxy_ = std::make_unique<streamserver::SonosProxy>(
            kStreamPort, app::Clock::system(),
            streamserver::SonosProxy::Options{{}, dirs_.cacheHome() + u"/stream-server"_s});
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
    // The generator needs a few segments before the channel has a playlist.
    ASSERT_TRUE(waitUntil(
        [&] {
            QProcess curl;
            curl.start(u"curl"_s, {u"-sf"_s, upstream_->url(u"/live/index.m3u8"_s).toString()});
            return curl.waitForFinished(10000) && curl.readAllStandardOutput().contains("#EXTINF");
        },
        30s));

    runTask(manager_->play(channel(u"/live/index.m3u8"_s), kitchen.device()));
    ASSERT_TRUE(manager_->errorText().isEmpty()) << manager_->errorText().toStdString();
    EXPECT_EQ(proxy_->liveStartSegments(), 7);
    ASSERT_TRUE(kitchen.waitForPulled(44 + streamserver::kBytesPerSecond));
    EXPECT_EQ(kitchen.wavHead(), *streamserver::wavHeader(44100, 2));
    expectRoutedStreamAddress(kitchen);
    EXPECT_EQ(manager_->state(), SonosManager::State::Playing);
}

} // namespace
