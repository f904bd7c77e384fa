// The engine on a private session bus, seen and driven by the real playerctl.
// Runs under dbus-run-session (see CMakeLists.txt).
#include "FakeMediaPlayer.h"

#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/playback/MprisService.h"
#include "Marlune/playback/PlayerManager.h"
#include "TestEnvironment.h"

#include <QDBusConnection>
#include <QProcess>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

class MprisTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        defaults = std::make_unique<KeyValueFile>(xdg.configHome() + u"/settings.json"_s);
        log = std::make_unique<DisconnectLog>(*defaults, clock);
        engine = std::make_unique<PlayerManager>(PlayerManager::Dependencies{players, clock, *log, {}, true});
        ASSERT_TRUE(waitUntil([&] { return engine->mpris() != nullptr; }, 2s));
    }
    void TearDown() override { engine.reset(); }

    // Runs playerctl against our player while our event loop keeps answering the bus.
    QString playerctl(QStringList args) {
        QProcess process;
        process.start(u"playerctl"_s, QStringList{u"-p"_s, u"marlune"_s} + args);
        if (!process.waitForStarted(5000)) return u"<no playerctl>"_s;
        waitUntil([&] { return process.state() == QProcess::NotRunning; }, 5s);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    TempXdgDirs xdg;
    FakeClock clock;
    FakePlayerFactory players;
    std::unique_ptr<KeyValueFile> defaults;
    std::unique_ptr<DisconnectLog> log;
    std::unique_ptr<PlayerManager> engine;
};

TEST_F(MprisTest, StatusAndMetadataFollowTheChannel) {
    EXPECT_EQ(playerctl({u"status"_s}), u"Stopped"_s);
    engine->play(Channel{u"1"_s, u"Jazz Café"_s, {}, u"Jazz"_s, u"http://127.0.0.1:9/a.mp3"_s});
    engine->updateNowPlaying(u"So What"_s, u"Miles Davis"_s, std::nullopt);
    EXPECT_EQ(playerctl({u"status"_s}), u"Playing"_s);
    EXPECT_EQ(playerctl({u"metadata"_s, u"xesam:title"_s}), u"So What"_s);
    EXPECT_EQ(playerctl({u"metadata"_s, u"xesam:artist"_s}), u"Miles Davis"_s);
    EXPECT_EQ(playerctl({u"metadata"_s, u"xesam:album"_s}), u"Jazz Café"_s);

    const QString art = xdg.root() + u"/art.png"_s;
    engine->setNowPlayingArtwork(art);
    EXPECT_EQ(playerctl({u"metadata"_s, u"mpris:artUrl"_s}), QUrl::fromLocalFile(art).toString());

    playerctl({u"stop"_s});
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(playerctl({u"status"_s}), u"Stopped"_s);
    playerctl({u"play"_s});
    EXPECT_TRUE(engine->isPlaying()) << "play starts the last channel again";
}

TEST_F(MprisTest, PlayPausePausesTheSongQueueAndPositionSeeks) {
    const auto song = [](int n) {
        return Channel{u"mrl-%1"_s.arg(n),
                       u"Song %1"_s.arg(n),
                       {},
                       u"Band  \u00B7  Record"_s,
                       u"http://127.0.0.1:9/%1.mp3"_s.arg(n)};
    };
    engine->playQueue({song(1), song(2)}, 0);
    players.last()->lengthMs = 200000;
    players.last()->report(MediaPlayer::State::Playing);
    ASSERT_TRUE(waitUntil([&] { return engine->queueDuration() == 200; }, 3s));
    EXPECT_EQ(playerctl({u"metadata"_s, u"mpris:length"_s}), u"200000000"_s);
    EXPECT_EQ(playerctl({u"metadata"_s, u"xesam:artist"_s}), u"Band"_s);

    playerctl({u"play-pause"_s});
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_TRUE(engine->queuePlayer());
    EXPECT_EQ(playerctl({u"status"_s}), u"Paused"_s);
    playerctl({u"play-pause"_s});
    EXPECT_TRUE(engine->isPlaying());

    playerctl({u"position"_s, u"42"_s});
    EXPECT_EQ(engine->queueElapsed(), 42.0);

    playerctl({u"next"_s});
    EXPECT_EQ(engine->queueIndex(), 1);
    EXPECT_EQ(playerctl({u"metadata"_s, u"xesam:title"_s}), u"Song 2"_s);
}

} // namespace
