// The engine playing real streams through libVLC: audio reaches the output, dropped streams are
// reconnected and given up on, the start-up watchdog catches a server that never sends.
#include "StreamFixture.h"

#include "Marlune/model/LogoSession.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/playback/PlayerManager.h"
#include "Marlune/playback/VlcEngine.h"
#include "TestEnvironment.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Every test gets its own settings file, disconnect log and engine under temporary XDG folders.
// The log is built on the settings and the engine on the log, so the members stand in that order
// and are destroyed in reverse.
class EngineWithVlcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture().ready());
        fixture().clearRequests();
        fixture().resetAudio();
        defaults = std::make_unique<KeyValueFile>(xdg.configHome() + u"/settings.json"_s);
    }
    // The engine goes first, so the player it may still own is already being released when the
    // wait begins. The next test then starts with no player left over.
    void TearDown() override {
        engine.reset();
        VlcEngine::shared().waitForReleases();
    }
    // Call this once per test: a second call would replace the log while the earlier engine still
    // exists. The clock decides whether the engine runs in real time or only as the test advances
    // it.
    void makeEngine(Clock &clock, PlayerManager::ArtworkFetcher fetcher = {}) {
        log = std::make_unique<DisconnectLog>(*defaults, clock);
        engine = std::make_unique<PlayerManager>(PlayerManager::Dependencies{
            VlcEngine::shared(), clock, *log, fetcher, /*publishOnSessionBus=*/false});
    }
    static StreamFixture &fixture() { return StreamFixture::shared(); }
    Channel channel(const QString &path) {
        return Channel{u"42"_s, u"Fixture FM"_s, {}, u"Test"_s, fixture().url(path).toString()};
    }
    // Counts GET requests alone, and since SetUp clears the fixture's record, only those made
    // during this test.
    int requestsFor(const QString &path) { return int(fixture().requests().count(u"GET "_s + path)); }

    TempXdgDirs xdg;
    std::unique_ptr<KeyValueFile> defaults;
    std::unique_ptr<DisconnectLog> log;
    std::unique_ptr<PlayerManager> engine;
};

TEST_F(EngineWithVlcTest, ChannelPlaysRealAudio) {
    makeEngine(Clock::system());
    engine->play(channel(u"/normal/tone.mp3"_s));
    // Decoded bytes in the output are the proof here; the engine's own flags are checked only
    // after sound has come through.
    EXPECT_TRUE(waitUntil([&] { return fixture().audioBytes() > kOneSecondOfAudio; }));
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_FALSE(engine->isReconnecting());
    engine->stop();
    EXPECT_EQ(engine->mediaPlayer(), nullptr);
}

TEST_F(EngineWithVlcTest, ResolvedSongArtworkBecomesALocalImage) {
    HttpClient http;
    LogoSession logos(xdg.cacheHome() + u"/logos"_s);
    makeEngine(Clock::system(), PlayerManager::artworkFetcher(http, logos));
    engine->play(channel(u"/normal/tone.mp3"_s));
    engine->updateNowPlaying(u"Song"_s, u"Band"_s, fixture().url(u"/image/red.png"_s).toString());
    // The fetch runs asynchronously, so the file appears some time after the call. Size and colour
    // then show that it holds the served picture and not merely some file.
    ASSERT_TRUE(waitUntil([&] { return engine->nowPlayingInfo()->artworkFile.has_value(); }));
    const QImage image(*engine->nowPlayingInfo()->artworkFile);
    EXPECT_EQ(image.size(), QSize(4, 4));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red));
}

TEST_F(EngineWithVlcTest, PlaylistAddressIsOpenedAsTransportStream) {
    makeEngine(Clock::system());
    engine->play(channel(u"/live/user/pass/7.m3u8"_s));
    EXPECT_TRUE(waitUntil([&] { return fixture().audioBytes() > kOneSecondOfAudio; }));
    // The engine swaps the .m3u8 ending for .ts before opening, so the playlist itself is never
    // requested.
    EXPECT_EQ(requestsFor(u"/live/user/pass/7.ts"_s), 1);
    EXPECT_EQ(requestsFor(u"/live/user/pass/7.m3u8"_s), 0);
}

TEST_F(EngineWithVlcTest, DroppedStreamIsReconnectedThreeTimesThenGivenUp) {
    makeEngine(Clock::system());
    QList<int> attempts;
    QObject::connect(engine.get(), &PlayerManager::isReconnectingChanged, engine.get(), [&] {
        // The signal fires when a reconnect begins and again when it ends. Recording only the
        // beginnings gives one entry per attempt: 1, 2, 3.
        if (engine->isReconnecting()) attempts.append(engine->reconnectAttempts());
    });
    const auto c = channel(u"/drop/20000/tone.mp3"_s);
    engine->play(c);
    ASSERT_TRUE(waitUntil([&] { return engine->error().has_value(); }));
    EXPECT_EQ(attempts, (QList<int>{1, 2, 3}));
    EXPECT_EQ(engine->error(), u"Stream unavailable after 3 attempts"_s);
    EXPECT_EQ(requestsFor(u"/drop/20000/tone.mp3"_s), 4) << "the first play and three reconnects";
    EXPECT_FALSE(engine->currentChannel());
    // One event covers the whole outage, not one per attempt, and after giving up the marker is
    // gone from the settings.
    ASSERT_EQ(log->count(), 1);
    EXPECT_EQ(log->events()[0].type, u"stream_failed"_s);
    EXPECT_EQ(log->events()[0].detail, u"gave up after 3 tries"_s);
    EXPECT_FALSE(defaults->contains(DisconnectLog::markerKey));
}

TEST_F(EngineWithVlcTest, MissingStreamIsGivenUpAfterThreeAttempts) {
    makeEngine(Clock::system());
    int opened = 0;
    QObject::connect(engine.get(), &PlayerManager::isReconnectingChanged, engine.get(), [&] {
        // Counts the moments the flag falls back to false, once for each of the three reconnects.
        // Giving up adds no fourth.
        if (!engine->isReconnecting()) ++opened;
    });
    engine->play(channel(u"/404/tone.mp3"_s));
    ASSERT_TRUE(waitUntil([&] { return engine->error().has_value(); }));
    EXPECT_EQ(engine->error(), u"Stream unavailable after 3 attempts"_s);
    EXPECT_EQ(opened, 3) << "three reconnects, then the give-up";
    // A lower bound, so an open that asks for the address more than once still passes.
    EXPECT_GE(requestsFor(u"/404/tone.mp3"_s), 4);
}

TEST_F(EngineWithVlcTest, WatchdogReconnectsAServerThatNeverSends) {
    FakeClock clock;
    makeEngine(clock);
    engine->play(channel(u"/hang/tone.mp3"_s));
    // libVLC connects in real time whatever the fake clock says, so the request must have arrived
    // before the clock is moved.
    ASSERT_TRUE(waitUntil([&] { return requestsFor(u"/hang/tone.mp3"_s) == 1; }));
    // The watchdog's limit is 20 seconds: at 19 nothing may happen, and one more second sets it
    // off. Events are processed in between so that an early reconnect would show.
    clock.advance(19s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(engine->isReconnecting());
    clock.advance(1s);
    EXPECT_TRUE(waitUntil([&] { return engine->isReconnecting(); }));
    // The silent player is dropped as soon as the reconnect is pending, not when the next one
    // opens.
    EXPECT_EQ(engine->mediaPlayer(), nullptr);
    // The first retry waits on the fake clock too; 1.5 seconds is enough to let it run.
    clock.advance(1500ms);
    EXPECT_TRUE(waitUntil([&] { return requestsFor(u"/hang/tone.mp3"_s) == 2; }))
        << "the stream is opened again";
    EXPECT_FALSE(engine->isReconnecting());
    // Opening the stream again clears the reconnecting flag but not the count, as no audio has
    // arrived yet.
    EXPECT_EQ(engine->reconnectAttempts(), 1);
}

TEST_F(EngineWithVlcTest, SongQueuePlaysToItsEndAndStops) {
    makeEngine(Clock::system());
    const auto song = [&](int n) {
        // Both songs share one short file, so only the id tells which of them is current.
        return Channel{u"mrl-%1"_s.arg(n),
                       u"Song %1"_s.arg(n),
                       {},
                       u"A  \u00B7  B"_s,
                       fixture().url(u"/normal/short.mp3"_s).toString()};
    };
    engine->playQueue({song(1), song(2)}, 0);
    // Nothing skips ahead here: the index moves from 0 to 1 because the first song runs out.
    EXPECT_TRUE(waitUntil([&] { return engine->queueIndex() == 1; }));
    EXPECT_EQ(engine->currentChannel()->id, u"mrl-2"_s);
    EXPECT_TRUE(waitUntil([&] { return !engine->queuePlayer(); }));
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_TRUE(engine->queue().isEmpty());
}

} // namespace
