// The engine's rules over fake players and a fake clock: reconnects, watchdog, give-up, sleep
// timer, Plex tracks, media keys, now-playing info and the song queue.
#include "FakeMediaPlayer.h"

#include "Marlune/model/ErrorLog.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/playback/PlayerManager.h"
#include "TestEnvironment.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using State = MediaPlayer::State;

namespace {

// Runs the engine against fake players and a fake clock, so waits of seconds or minutes are
// stepped through exactly and at once. A test starts something on the engine, lets the newest fake
// player report a state or moves the clock, then lets the event loop run before it checks the
// result. That last step matters because reports, timers and remote commands take effect in the
// event loop and not inside the call. Two fixtures build on the common one: one adds a fake
// artwork download, the other serves the song queue tests.
Channel channel(const QString &id, const QString &url = {}, const QString &logo = {}) {
    return Channel{id, u"Channel "_s + id, logo, u"Pop"_s,
                   url.isEmpty() ? u"http://127.0.0.1:9/live/"_s + id : url};
}

// Builds a library song: song(7) has the id "mrl-7" and the name "Song 7". The default catName
// holds artist and album in one line, with the separator the engine splits on.
Channel song(int n, const QString &catName = u"Artist  \u00B7  Album"_s) {
    const QString id = QString::number(n);
    return Channel{u"mrl-"_s + id, u"Song "_s + id, {}, catName, u"http://127.0.0.1:9/song/"_s + id};
}

// Holds an engine without bus publishing, together with all it depends on. Tests reach past the
// engine to the factory, the clock and the log to cause events and to see their effects.
class PlayerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaults = std::make_unique<KeyValueFile>(xdg.configHome() + u"/settings.json"_s);
        log = std::make_unique<DisconnectLog>(*defaults, clock);
        // The fetcher is handed over here, so a derived fixture has to set it before calling this
        // SetUp; set later, it would not reach the engine.
        engine = std::make_unique<PlayerManager>(
            PlayerManager::Dependencies{players, clock, *log, fetcher, /*publishOnSessionBus=*/false});
        settle();
    }
    void TearDown() override { engine.reset(); }

    // Several passes let work that posts more work run to its end.
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Moves the fake time and then runs what that woke, so a check right after the call sees the
    // finished result. Calling clock.advance alone would leave that work pending.
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        settle();
    }
    // Speaks for the newest player and lets the engine handle the report. Tests that need reports
    // to stay unhandled for a while call report on the player itself.
    void report(State state) {
        ASSERT_NE(players.last(), nullptr);
        players.last()->report(state);
        settle();
    }
    // Reads the stored name of what is playing straight from the settings; nullopt means that no
    // marker is stored.
    std::optional<QString> marker() const {
        const auto value = defaults->value(DisconnectLog::markerKey);
        if (!value) return std::nullopt;
        return QString::fromStdString(value->get<std::string>());
    }

    // The order matters on destruction, which runs from the bottom up: the log refers to the
    // settings and the clock, and the engine to the log, the players and the clock.
    TempXdgDirs xdg;
    FakeClock clock;
    FakePlayerFactory players;
    PlayerManager::ArtworkFetcher fetcher;
    std::unique_ptr<KeyValueFile> defaults;
    std::unique_ptr<DisconnectLog> log;
    std::unique_ptr<PlayerManager> engine;
};

TEST_F(PlayerManagerTest, PlayOpensTheStreamWithLiveOptionsAndPublishesIt) {
    const auto c = channel(u"1"_s);
    engine->play(c);
    ASSERT_EQ(players.created.size(), 1u);
    EXPECT_EQ(players.last()->url, QUrl(c.url));
    // The lists are compared whole, so a missing, extra or reordered option fails. This engine was
    // given no settings to read a buffer profile from, and both caching values are 500.
    EXPECT_EQ(players.last()->options,
              (QStringList{u"network-caching=500"_s, u"live-caching=500"_s, u"http-reconnect=1"_s,
                           u"http-timeout=20000"_s, u"clock-jitter=0"_s, u"clock-synchro=0"_s,
                           u"prefetch-buffer-size=1024"_s, u"prefetch-read-size=65536"_s}));
    EXPECT_EQ(players.last()->playCalls, 1);
    EXPECT_EQ(engine->currentChannel(), c);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(marker(), stationDisplayName(c));
    ASSERT_TRUE(engine->nowPlayingInfo());
    EXPECT_EQ(engine->nowPlayingInfo()->title, c.name);
    EXPECT_EQ(engine->nowPlayingInfo()->isLiveStream, true);
    EXPECT_EQ(engine->nowPlayingInfo()->playbackRate, 1.0);
}

TEST_F(PlayerManagerTest, PlayingTheCurrentChannelAgainStops) {
    engine->play(channel(u"1"_s));
    // Playing the channel that is already current works as a switch and turns it off.
    engine->play(channel(u"1"_s));
    EXPECT_FALSE(engine->currentChannel());
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(players.alive(), 0);
    EXPECT_FALSE(marker());
    // The desktop keeps showing the stopped channel, not playing.
    ASSERT_TRUE(engine->nowPlayingInfo());
    EXPECT_EQ(engine->nowPlayingInfo()->playbackRate, 0.0);
}

TEST_F(PlayerManagerTest, PlayingAnotherChannelReleasesTheFirstAndEndsTheSleepTimer) {
    engine->play(channel(u"1"_s));
    engine->setSleepTimer(30);
    ASSERT_TRUE(engine->sleepUntil());
    engine->play(channel(u"2"_s));
    EXPECT_FALSE(engine->sleepUntil());
    EXPECT_EQ(players.alive(), 1);
    EXPECT_EQ(engine->currentChannel()->id, u"2"_s);
    // One minute past the 30 that were set, so a timer left over from the first channel would have
    // stopped the second by now.
    advance(31min);
    EXPECT_TRUE(engine->isPlaying()) << "the cancelled timer must not fire";
}

// Only an address that ends in lower-case .m3u8 is opened as .ts. A query after the ending,
// capital letters or another ending leave the address as given.
TEST_F(PlayerManagerTest, StreamAddressRewrite) {
    const struct {
        const char16_t *given;
        const char16_t *opened;
    } cases[] = {
        {u"http://h/live/u/p/1.m3u8", u"http://h/live/u/p/1.ts"},
        {u"http://h/live/u/p/1.m3u8?token=a", u"http://h/live/u/p/1.m3u8?token=a"},
        {u"http://h/live/u/p/1.M3U8", u"http://h/live/u/p/1.M3U8"},
        {u"http://h/radio.mp3", u"http://h/radio.mp3"},
    };
    int n = 0;
    for (const auto &c : cases) {
        // A new id for each case, because playing the current channel again would stop it instead
        // of opening the address.
        engine->play(channel(QString::number(++n), QString::fromUtf16(c.given)));
        EXPECT_EQ(players.last()->url.toString(), QString::fromUtf16(c.opened));
    }
}

TEST_F(PlayerManagerTest, AnAddressThatCannotBeParsedIsNotPublishedAsPlaying) {
    // The id can be the same in both rounds, since a rejected channel does not become current and
    // the second play is no switch-off.
    for (const QString &url : {u"http://exa mple.com/a b"_s, u"::"_s}) {
        engine->play(channel(u"bad"_s, url));
        EXPECT_TRUE(players.created.empty());
        EXPECT_FALSE(engine->currentChannel());
        EXPECT_FALSE(engine->isPlaying());
        EXPECT_FALSE(marker());
        EXPECT_TRUE(engine->error());
    }
}

// A station whose address is no address is checked before the player stops: what plays goes on.
TEST_F(PlayerManagerTest, AnUnplayableAddressLeavesThePlayingChannelPlaying) {
    const auto playing = channel(u"1"_s);
    engine->play(playing);
    report(State::Playing);
    // The first address has no scheme, so it names no server to open. Unlike the test before,
    // something is playing here and must keep its player, its marker and its place as current
    // channel, with only the error added.
    for (const QString &url : {u"radio.example/stream"_s, u"::"_s}) {
        SCOPED_TRACE(url.toStdString());
        engine->play(channel(u"cst-bad"_s, url));
        EXPECT_EQ(players.created.size(), 1u);
        EXPECT_EQ(players.alive(), 1);
        EXPECT_EQ(engine->currentChannel(), playing);
        EXPECT_TRUE(engine->isPlaying());
        EXPECT_EQ(marker(), stationDisplayName(playing));
        EXPECT_TRUE(engine->error());
    }
}

TEST_F(PlayerManagerTest, LibrarySongGoesToTheQueueNotToTheStreamPlayer) {
    engine->play(song(7));
    ASSERT_NE(engine->queuePlayer(), nullptr);
    // The song must have one player only, the queue's; the stream player stays empty.
    EXPECT_EQ(engine->mediaPlayer(), nullptr);
    EXPECT_EQ(engine->queue().size(), 1);
    EXPECT_EQ(engine->currentChannel()->id, u"mrl-7"_s);
    EXPECT_EQ(players.last()->options, QueuePlayer::mediaOptions());
}

TEST_F(PlayerManagerTest, LateReportsOfAReleasedPlayerChangeNothing) {
    engine->play(channel(u"1"_s));
    // A QPointer turns null when its object is deleted, which shows below that the first player is
    // really gone.
    QPointer<FakeMediaPlayer> first = players.last();
    // The first stream fails and ends, but the user has moved on before the reports are handled.
    first->report(State::Error);
    // Both reports are made without settle(), so they are still waiting when the second channel
    // starts.
    first->report(State::Ended);
    engine->play(channel(u"2"_s));
    EXPECT_TRUE(first.isNull());
    settle();
    EXPECT_FALSE(engine->isReconnecting());
    EXPECT_EQ(engine->reconnectAttempts(), 0);
    EXPECT_EQ(players.created.size(), 2u);

    // The same after a stop: an Ended of the stopped stream is no drop.
    players.last()->report(State::Ended);
    // Again no settle() between the report and the stop, so the Ended is handled only after the
    // stop. Counted as a drop, it would start a reconnect for a channel the user has left.
    engine->stop();
    settle();
    EXPECT_FALSE(engine->isReconnecting());
    EXPECT_FALSE(engine->error());
    EXPECT_EQ(log->count(), 0);
}

TEST_F(PlayerManagerTest, TwoErrorsInQuickSuccessionScheduleOneReconnect) {
    engine->play(channel(u"1"_s));
    auto *player = players.last();
    player->report(State::Error);
    // The second error comes before the first is handled. Once the first has dropped the player
    // and planned a reconnect, the second must neither raise the count to 2 nor plan another.
    player->report(State::Error);
    settle();
    EXPECT_TRUE(engine->isReconnecting());
    EXPECT_EQ(engine->reconnectAttempts(), 1);
    EXPECT_EQ(engine->mediaPlayer(), nullptr);
    EXPECT_TRUE(engine->isPlaying()) << "kept true through a reconnect";
    EXPECT_EQ(players.created.size(), 1u);
    // 1499 ms and then 1 ms pin the delay to exactly 1500 ms: still one player before the last
    // millisecond, two after it.
    advance(1499ms);
    EXPECT_EQ(players.created.size(), 1u) << "an error waits 1.5 s";
    advance(1ms);
    EXPECT_EQ(players.created.size(), 2u);
    EXPECT_FALSE(engine->isReconnecting());
    // Opening the new player does not reset the count, so repeated failures add up towards giving
    // up.
    EXPECT_EQ(engine->reconnectAttempts(), 1);
}

TEST_F(PlayerManagerTest, EndedWhilePlayingReconnectsAfterHalfASecond) {
    engine->play(channel(u"1"_s));
    report(State::Playing);
    report(State::Ended);
    // A stream that ends waits 500 ms, a third of the wait after an error, and the next player
    // opens the same address.
    advance(499ms);
    EXPECT_EQ(players.created.size(), 1u);
    advance(1ms);
    EXPECT_EQ(players.created.size(), 2u);
    EXPECT_EQ(players.last()->url, QUrl(channel(u"1"_s).url));
}

TEST_F(PlayerManagerTest, FourthDropGivesUpAtOnceWithErrorEventAndStop) {
    const auto c = channel(u"1"_s);
    engine->play(c);
    // Three drops use up the three attempts. Each round ends with a new player after 500 ms, which
    // makes four players with the first one. A short Playing between the drops does not reset the
    // count, or the fourth drop would only be attempt 1.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        report(State::Playing);
        report(State::Ended);
        EXPECT_EQ(engine->reconnectAttempts(), attempt);
        advance(500ms);
    }
    report(State::Playing);
    report(State::Ended);
    // The clock is not moved after the fourth drop: giving up happens while the report is handled,
    // without another wait.
    EXPECT_EQ(players.created.size(), 4u) << "no fourth attempt";
    EXPECT_FALSE(engine->currentChannel());
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_FALSE(marker());
    EXPECT_EQ(engine->error(), u"Stream unavailable after 3 attempts"_s);
    ASSERT_EQ(log->events().size(), 1);
    EXPECT_EQ(log->events()[0].type, u"stream_failed"_s);
    EXPECT_EQ(log->events()[0].station, stationDisplayName(c));
    EXPECT_EQ(log->events()[0].detail, u"gave up after 3 tries"_s);
    // The shared log belongs to the whole process and may receive the entry a little later, so the
    // test waits for one with the right tag. Real time passes meanwhile but the fake clock stands
    // still, so the 5 s of the message are not used up.
    EXPECT_TRUE(waitUntil([] {
        for (const auto &e : ErrorLog::shared().entries())
            if (e.tag == u"playback"_s) return true;
        return false;
    }));
    advance(4999ms);
    EXPECT_TRUE(engine->error());
    advance(1ms);
    EXPECT_FALSE(engine->error()) << "the message shows for 5 s";
}

TEST_F(PlayerManagerTest, ChoosingAnotherChannelCancelsAPendingReconnect) {
    engine->play(channel(u"1"_s));
    report(State::Error);
    ASSERT_TRUE(engine->isReconnecting());
    engine->play(channel(u"2"_s));
    EXPECT_FALSE(engine->isReconnecting());
    EXPECT_EQ(engine->reconnectAttempts(), 0);
    // The second channel's player is already counted here, so an increase could come only from the
    // first channel's reconnect. The 2 s are longer than its 1.5 s wait.
    const auto count = players.created.size();
    advance(2s);
    EXPECT_EQ(players.created.size(), count);
    EXPECT_EQ(engine->currentChannel()->id, u"2"_s);
}

TEST_F(PlayerManagerTest, WatchdogReconnectsAStreamThatNeverPlays) {
    engine->play(channel(u"1"_s));
    report(State::Opening);
    // Opening does not satisfy the watchdog, only Playing does. At 19999 ms it still waits, and at
    // 20000 ms it treats the stream as failed.
    advance(19999ms);
    EXPECT_FALSE(engine->isReconnecting());
    advance(1ms);
    EXPECT_TRUE(engine->isReconnecting());
    // After the watchdog the reconnect takes the same 1.5 s as after an error.
    advance(1500ms);
    EXPECT_EQ(players.created.size(), 2u);
}

TEST_F(PlayerManagerTest, TheStoredBufferProfileSetsTheNextChannelsCachingAndWatchdog) {
    // Replaces the fixture's engine by one that is also given the settings, since the usual one is
    // built without them. The new engine exists before the old one is destroyed, so for a moment
    // both share the fakes.
    engine = std::make_unique<PlayerManager>(PlayerManager::Dependencies{
        players, clock, *log, fetcher, /*publishOnSessionBus=*/false, defaults.get()});
    // Stores the profile, starts a channel and returns the two caching options of the player that
    // opened. The profile is read when a channel starts, so changing the setting needs no new
    // engine.
    const auto cachingOf = [&](const QString &profile) -> QString {
        defaults->setValue(QLatin1String(PlayerManager::kBufferProfileKey), profile.toStdString());
        // The profile serves as the channel id, which makes each call a different channel; with a
        // fixed id, every second call would stop playback.
        engine->play(channel(profile.isEmpty() ? u"none"_s : profile));
        const QStringList options = players.last()->options;
        // value(0) gives an empty string if no option matches, so a missing option shows up in the
        // comparison.
        return options.filter(u"network-caching="_s).value(0) + u' ' +
               options.filter(u"live-caching="_s).value(0);
    };
    EXPECT_EQ(cachingOf(u"normal"_s), u"network-caching=500 live-caching=500"_s);
    EXPECT_EQ(cachingOf(u"high"_s), u"network-caching=30000 live-caching=30000"_s);
    EXPECT_EQ(cachingOf(u"max"_s), u"network-caching=40000 live-caching=40000"_s);
    EXPECT_EQ(cachingOf(u"HIGH"_s), u"network-caching=500 live-caching=500"_s); // exact ids only
    EXPECT_EQ(cachingOf(u"boost"_s), u"network-caching=45000 live-caching=45000"_s);

    // The reserve takes its time to fill: the watchdog waits for it on top of its own limit.
    report(State::Opening);
    // The limit is 20 s plus the 45 s of the last profile, 65 s in all. This goes to 64999 ms,
    // where the watchdog must still wait, and the next millisecond sets it off.
    advance(20000ms + 44999ms);
    EXPECT_FALSE(engine->isReconnecting());
    advance(1ms);
    EXPECT_TRUE(engine->isReconnecting());
}

TEST_F(PlayerManagerTest, WatchdogStandsDownOncePlaying) {
    engine->play(channel(u"1"_s));
    report(State::Playing);
    // 25 s is past the 20 s limit, so a watchdog still running would have started a reconnect.
    advance(25s);
    EXPECT_FALSE(engine->isReconnecting());
    EXPECT_EQ(players.created.size(), 1u);
}

TEST_F(PlayerManagerTest, PlexTrackPlaysOnceAndEndsAsNotPlaying) {
    engine->play(channel(u"1"_s));
    PlexTrack track;
    track.title = u"Song"_s;
    track.artist = u"Band"_s;
    track.partKey = u"/library/parts/1/file.mp3"_s;
    // The server address ends in a slash and the part key begins with one; the opened address has
    // only one between them.
    engine->playPlexTrack(track, u"http://plex.local:32400/"_s, u"tok"_s);
    EXPECT_EQ(players.last()->url.toString(),
              u"http://plex.local:32400/library/parts/1/file.mp3?X-Plex-Token=tok"_s);
    EXPECT_EQ(players.last()->options, QStringList{u"network-caching=3000"_s});
    EXPECT_FALSE(engine->currentChannel());
    EXPECT_EQ(engine->currentPlexTrack(), track);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_FALSE(marker()) << "no playing marker for Plex tracks";
    EXPECT_EQ(engine->nowPlayingInfo()->title, u"Song"_s);
    EXPECT_EQ(engine->nowPlayingInfo()->isLiveStream, false);
    report(State::Playing);
    // For a live channel this report would mean a drop and a reconnect. For a track it is the
    // normal end: playing turns false, but the track stays current so that it can be played again.
    report(State::Ended);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->currentPlexTrack(), track);
    EXPECT_FALSE(engine->isReconnecting());
    EXPECT_FALSE(engine->error());
}

TEST_F(PlayerManagerTest, FailedPlexTrackShowsAnErrorAndNeverReconnects) {
    PlexTrack track;
    track.title = u"Song"_s;
    track.partKey = u"/p"_s;
    engine->playPlexTrack(track, u"http://plex.local"_s, u"t"_s);
    report(State::Error);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_TRUE(engine->error());
    // Far longer than the 1.5 s a channel waits after an error, so a reconnect would have made a
    // second player by now.
    advance(5s);
    EXPECT_EQ(players.created.size(), 1u);
}

TEST_F(PlayerManagerTest, PlexTrackWithUnparsableAddressLeavesPlaybackAlone) {
    engine->play(channel(u"1"_s));
    PlexTrack track;
    track.partKey = u"/a b"_s;
    // Ports end at 65535, so no address can be built. The check comes before the channel is
    // stopped, which is why the channel is still current afterwards.
    engine->playPlexTrack(track, u"http://plex.local:99999"_s, u"t"_s); // no such port
    EXPECT_EQ(engine->currentChannel()->id, u"1"_s);
    EXPECT_FALSE(engine->currentPlexTrack());
}

TEST_F(PlayerManagerTest, SleepTimer) {
    engine->play(channel(u"1"_s));
    engine->setSleepTimer(15);
    engine->setSleepTimer(60);
    // The second call replaces the first: 60 minutes are 3600 s from now, not added to the earlier
    // 15.
    EXPECT_EQ(engine->sleepUntil(), clock.now().addSecs(3600));
    // The moment the first timer would have fired. The next 45 minutes complete the 60 of the
    // second one.
    advance(15min);
    EXPECT_TRUE(engine->isPlaying()) << "only the second timer counts";
    advance(45min);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_FALSE(engine->sleepUntil());
    ASSERT_EQ(log->events().size(), 1);
    EXPECT_EQ(log->events()[0].type, u"sleep_timer"_s);
    EXPECT_EQ(log->events()[0].station, stationDisplayName(channel(u"1"_s)));
    EXPECT_FALSE(log->events()[0].detail);
}

TEST_F(PlayerManagerTest, ZeroMinuteSleepStopsAfterOneHop) {
    engine->playQueue({song(1), song(2)}, 1);
    // Zero minutes is a valid request and means stop as soon as the event loop runs. The stop does
    // not happen inside this call, as the next check shows; advance(0ms) lets it through without
    // moving the time.
    engine->setSleepTimer(0);
    EXPECT_TRUE(engine->isPlaying());
    advance(0ms);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_TRUE(engine->queue().isEmpty());
    ASSERT_EQ(log->events().size(), 1);
    // The event names what was playing when the timer fired: the queue started at index 1, which
    // is the second song.
    EXPECT_EQ(log->events()[0].station, stationDisplayName(song(2)));
}

TEST_F(PlayerManagerTest, MediaKeysOnChannels) {
    int remoteStops = 0;
    const auto c = channel(u"1"_s);
    // With nothing played before, no resolver and no queue, these three commands have nothing to
    // act on and must not create a player.
    engine->handleRemoteCommand(PlayerManager::RemoteCommand::Play);
    engine->handleRemoteCommand(PlayerManager::RemoteCommand::NextTrack);
    engine->handleRemoteCommand(PlayerManager::RemoteCommand::ChangePlaybackPosition, 10);
    settle();
    EXPECT_TRUE(players.created.empty()) << "nothing to play, no resolver, no queue";

    engine->play(c);
    engine->handleRemoteCommand(PlayerManager::RemoteCommand::Play);
    settle();
    EXPECT_EQ(players.created.size(), 1u) << "play while playing does nothing";

    engine->handleRemoteCommand(PlayerManager::RemoteCommand::TogglePlayPause);
    settle();
    EXPECT_FALSE(engine->isPlaying()) << "live channels stop instead of pausing";
    // The stop cleared the current channel, but the engine still remembers it for this command.
    engine->handleRemoteCommand(PlayerManager::RemoteCommand::Play);
    settle();
    EXPECT_EQ(engine->currentChannel(), c) << "play after a stop starts the last channel again";

    // Once this callback is set, Pause on a channel calls it in place of the engine's own stop.
    // The callback here only counts, so the channel plays on.
    engine->setOnRemoteStop([&] { ++remoteStops; });
    engine->handleRemoteCommand(PlayerManager::RemoteCommand::Pause);
    settle();
    EXPECT_EQ(remoteStops, 1);
    EXPECT_TRUE(engine->isPlaying()) << "the window's callback decides how to stop";

    // For channels the engine knows no order of its own; NextTrack asks this resolver and plays
    // what it returns.
    engine->setNextChannelResolver([] { return channel(u"9"_s); });
    engine->handleRemoteCommand(PlayerManager::RemoteCommand::NextTrack);
    settle();
    EXPECT_EQ(engine->currentChannel()->id, u"9"_s);
}

TEST_F(PlayerManagerTest, MediaKeysOnTheQueue) {
    engine->playQueue({song(1), song(2), song(3)}, 0);
    // Unlike a live channel, a queue can pause: its player stays and only the playing state and
    // the marker go, and Play brings both back.
    engine->handleRemoteCommand(PlayerManager::RemoteCommand::TogglePlayPause);
    settle();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_TRUE(engine->queuePlayer());
    EXPECT_FALSE(marker()) << "a paused queue leaves no marker";
    engine->handleRemoteCommand(PlayerManager::RemoteCommand::Play);
    settle();
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(marker(), u"Song 1"_s);
    engine->handleRemoteCommand(PlayerManager::RemoteCommand::NextTrack);
    settle();
    EXPECT_EQ(engine->queueIndex(), 1);
    // Stop, in contrast to a pause, drops the queue player, and with it goes the ability to change
    // the position.
    engine->handleRemoteCommand(PlayerManager::RemoteCommand::Stop);
    settle();
    EXPECT_FALSE(engine->queuePlayer());
    EXPECT_FALSE(engine->changePlaybackPositionEnabled());
}

TEST(PlayerManagerWithoutBus, PlaysWithoutASessionBus) {
    // Each test runs in its own process under ctest, so nothing has opened the bus yet.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "a session bus is reachable anyway";
    TempXdgDirs xdg;
    FakeClock clock;
    FakePlayerFactory players;
    KeyValueFile defaults(xdg.configHome() + u"/settings.json"_s);
    DisconnectLog log(defaults, clock);
    // Publishing is requested on purpose although no bus can be reached: the engine must then
    // leave mpris() null and play as usual, including its handling of remote commands.
    PlayerManager engine(PlayerManager::Dependencies{players, clock, log, {}, /*publishOnSessionBus=*/true});
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.mpris(), nullptr);
    engine.play(channel(u"1"_s));
    EXPECT_TRUE(engine.isPlaying());
    engine.handleRemoteCommand(PlayerManager::RemoteCommand::Stop);
    QCoreApplication::processEvents();
    EXPECT_FALSE(engine.isPlaying());
}

// MARK: now-playing artwork

QByteArray png(QColor color) {
    // Makes a small one-colour picture in memory. PNG is lossless, so a test can recognise a
    // picture by the exact colour of one pixel.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Stands in for a download that takes time on the fake clock. The bytes are passed by value
// because the coroutine resumes after the caller's temporary is gone; the clock is only pointed to
// and must outlive the wait.
QCoro::Task<std::optional<QByteArray>> bytesAfter(FakeClock *clock, std::chrono::milliseconds delay,
                                                  QByteArray bytes) {
    co_await clock->sleepFor(delay);
    co_return bytes;
}

// Replaces the network by a fetcher that records each request and chooses its answer by the end of
// the path, so a test controls both the picture and its arrival time through the address.
class NowPlayingArtworkTest : public PlayerManagerTest {
protected:
    void SetUp() override {
        fetcher = [this](QUrl url, PlayerManager::ArtworkSource source) {
            // Recorded before any waiting, so a test can check the request without moving the
            // clock.
            requests.append({url, source});
            if (url.path().endsWith(u"broken"_s))
                return bytesAfter(&clock, 10ms, QByteArrayLiteral("not an image"));
            // A path ending in "slow" takes 100 ms and others take 10 ms. Only an ending of "red"
            // gives red, so "slow" answers in blue and can be told apart when it arrives late.
            return bytesAfter(&clock, url.path().endsWith(u"slow"_s) ? 100ms : 10ms,
                              png(url.path().endsWith(u"red"_s) ? Qt::red : Qt::blue));
        };
        // Comes last because the base SetUp hands the fetcher to the engine.
        PlayerManagerTest::SetUp();
    }
    // Reads the published file back and takes its corner pixel. Without info or a file the result
    // is an invalid colour, which equals none of the expected ones.
    QColor artworkColor() const {
        const auto &info = engine->nowPlayingInfo();
        if (!info || !info->artworkFile) return {};
        return QImage(*info->artworkFile).pixelColor(0, 0);
    }
    QList<QPair<QUrl, PlayerManager::ArtworkSource>> requests;
};

TEST_F(NowPlayingArtworkTest, ChannelLogoIsFetchedOverHttpsAndKeptForAChannelWithoutLogo) {
    engine->play(channel(u"1"_s, {}, u"http://img.local/http://x/red"_s));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].first.toString(), u"https://img.local/https://x/red"_s);
    EXPECT_EQ(requests[0].second, PlayerManager::ArtworkSource::LogoSession);
    advance(10ms);
    EXPECT_EQ(artworkColor(), QColor(Qt::red));
    // The title changes to the second channel at once, while the picture of the first stays, since
    // there is nothing to replace it with.
    engine->play(channel(u"2"_s));
    EXPECT_EQ(engine->nowPlayingInfo()->title, channel(u"2"_s).name);
    EXPECT_EQ(artworkColor(), QColor(Qt::red));
}

TEST_F(NowPlayingArtworkTest, OnlyTheLatestSongMergeArtworkApplies) {
    engine->play(channel(u"1"_s));
    // This blue picture needs 100 ms and the red one requested next only 10 ms, so the older
    // request finishes last. Applied on arrival, it would overwrite the picture of the newer song.
    engine->updateNowPlaying(u"T1"_s, u"A1"_s, u"http://art.local/slow"_s);
    engine->updateNowPlaying(u"T2"_s, u"A2"_s, u"http://art.local/red"_s);
    EXPECT_EQ(requests.last().first.toString(), u"http://art.local/red"_s) << "fetched unchanged";
    EXPECT_EQ(requests.last().second, PlayerManager::ArtworkSource::SharedLoader);
    // Long enough for both downloads, so red afterwards means the late blue one was ignored and is
    // not just still on its way.
    advance(200ms);
    EXPECT_EQ(artworkColor(), QColor(Qt::red));
    EXPECT_EQ(engine->nowPlayingInfo()->title, u"T2"_s);
    EXPECT_EQ(engine->nowPlayingInfo()->artist, u"A2"_s);
    EXPECT_EQ(engine->nowPlayingInfo()->albumTitle, channel(u"1"_s).name);
    EXPECT_EQ(engine->nowPlayingInfo()->isLiveStream, true);
}

TEST_F(NowPlayingArtworkTest, SongMergeWithoutArtworkKeepsTheLogoDownload) {
    engine->play(channel(u"1"_s, {}, u"https://img.local/red"_s));
    // An update without a picture address must not cancel the logo request started by play; the
    // logo arrives after the update and is still used.
    engine->updateNowPlaying(u"T"_s, u"A"_s, std::nullopt);
    advance(10ms);
    EXPECT_EQ(artworkColor(), QColor(Qt::red));
}

TEST_F(NowPlayingArtworkTest, BytesThatAreNoImageLeaveTheArtwork) {
    engine->play(channel(u"1"_s, {}, u"https://img.local/red"_s));
    advance(10ms);
    engine->updateNowPlaying(u"T"_s, u"A"_s, u"https://img.local/broken"_s);
    // The download itself succeeds, but its bytes cannot be decoded, so the red logo from before
    // stays published.
    advance(10ms);
    EXPECT_EQ(artworkColor(), QColor(Qt::red));
}

TEST_F(NowPlayingArtworkTest, OnlyTheLatestArtworkFilesAreKept) {
    std::optional<QString> latest;
    for (int i = 0; i < 10; ++i) {
        // Each picture gets its own shade of red; the last has i = 9 and so the value 180, which
        // the final check looks for.
        latest = makeNowPlayingArtwork(png(QColor(i * 20, 0, 0)));
        ASSERT_TRUE(latest);
    }
    const QDir folder = QFileInfo(*latest).dir();
    // Older files are removed as new ones are written, so the folder stays within the limit, but
    // the newest file must survive because it is the one in use.
    EXPECT_LE(folder.entryList(QDir::Files).size(), kNowPlayingArtworkFiles);
    EXPECT_TRUE(QFileInfo::exists(*latest));
    EXPECT_EQ(QImage(*latest).pixelColor(0, 0), QColor(180, 0, 0));
}

// MARK: song queue

class QueueTest : public PlayerManagerTest {
protected:
    FakeMediaPlayer *currentPlayer() const { return players.last(); }
};

TEST_F(QueueTest, StartIndexIsClamped) {
    // With three songs the valid indexes are 0 to 2: 99 becomes 2, and -5 below becomes 0.
    engine->playQueue({song(1), song(2), song(3)}, 99);
    EXPECT_EQ(engine->queueIndex(), 2);
    EXPECT_EQ(engine->currentChannel()->id, u"mrl-3"_s);
    engine->playQueue({song(1), song(2), song(3)}, -5);
    EXPECT_EQ(engine->queueIndex(), 0);
    EXPECT_EQ(marker(), u"Song 1"_s);
    EXPECT_TRUE(engine->changePlaybackPositionEnabled());
}

TEST_F(QueueTest, PlayingThePlayingSongStopsAndAPausedOneRestarts) {
    engine->playQueue({song(1)}, 0);
    engine->play(song(1));
    EXPECT_FALSE(engine->queuePlayer());
    EXPECT_FALSE(engine->currentChannel());
    engine->playQueue({song(1)}, 0);
    // The pause makes the difference: play on the current song stops it while it plays but starts
    // it again when it is paused.
    engine->pauseQueue();
    engine->play(song(1));
    EXPECT_TRUE(engine->queuePlayer());
    EXPECT_TRUE(engine->isPlaying());
}

TEST_F(QueueTest, SongsAdvanceAtTheirEndAndTheQueueStopsAfterTheLast) {
    engine->playQueue({song(1), song(2), song(3)}, 0);
    settle();
    // The queue player holds at most the current and the next song, so for three songs the count
    // goes 2, 2, 1 as the songs end.
    ASSERT_EQ(engine->queuePlayer()->items().size(), 2) << "current and next song loaded";
    report(State::Playing);
    report(State::Ended);
    settle();
    EXPECT_EQ(engine->queueIndex(), 1);
    EXPECT_EQ(engine->currentChannel()->id, u"mrl-2"_s);
    EXPECT_EQ(engine->queuePlayer()->items().size(), 2) << "song 3 loaded as the next one";
    report(State::Ended);
    settle();
    EXPECT_EQ(engine->queueIndex(), 2);
    EXPECT_EQ(engine->queuePlayer()->items().size(), 1);
    // Nothing follows the third song, so its end clears everything: player, list, current song and
    // marker.
    report(State::Ended);
    settle();
    EXPECT_FALSE(engine->queuePlayer());
    EXPECT_FALSE(engine->currentChannel());
    EXPECT_TRUE(engine->queue().isEmpty());
    EXPECT_FALSE(marker());
}

TEST_F(QueueTest, SkippingAtTheEdges) {
    engine->playQueue({song(1), song(2)}, 0);
    report(State::Playing);
    currentPlayer()->timeMs = 30000;
    engine->skipQueue(-1);
    EXPECT_EQ(engine->queueIndex(), 0);
    // The whole list of seeks is compared, so there must have been exactly one, to 0, even though
    // the song was 30 s in.
    EXPECT_EQ(currentPlayer()->seeks, std::vector<qint64>{0})
        << "back from the first song seeks to its start";
    engine->skipQueue(1);
    EXPECT_EQ(engine->queueIndex(), 1);
    // An unchanged number of players shows that skipping past the end does not restart the last
    // song.
    const auto count = players.created.size();
    engine->skipQueue(1);
    EXPECT_EQ(engine->queueIndex(), 1);
    EXPECT_EQ(players.created.size(), count) << "nothing past the last song";
}

TEST_F(QueueTest, SeekIsClampedToTheSong) {
    engine->playQueue({song(1)}, 0);
    report(State::Playing);
    // No length has been reported yet, so there is no upper limit and the 50 is taken as it is.
    engine->seekQueue(50);
    EXPECT_EQ(engine->queueElapsed(), 50) << "duration unknown: as asked";
    currentPlayer()->lengthMs = 200000;
    currentPlayer()->timeMs = 1000;
    // The engine has to pick up the new length before the next seek, or 1000 would pass unclamped
    // like the 50 above.
    EXPECT_TRUE(waitUntil([&] { return engine->queueDuration() == 200; }));
    engine->seekQueue(1000);
    // The upper limit is half a second before the end: 200 - 0.5 = 199.5 s, sent to the player as
    // 199500 ms. The lower limit is 0, as the seek to -3 shows.
    EXPECT_EQ(engine->queueElapsed(), 199.5);
    EXPECT_EQ(currentPlayer()->seeks.back(), 199500);
    engine->seekQueue(-3);
    EXPECT_EQ(engine->queueElapsed(), 0);
    ASSERT_TRUE(engine->nowPlayingInfo());
    EXPECT_EQ(engine->nowPlayingInfo()->duration, 200.0);
}

TEST_F(QueueTest, PlayLaterLoadsTheAddedSongOnlyWhileTheLastOnePlays) {
    // Song 1 plays and song 2 is already loaded, so the added song is not next and the loaded
    // items stay at 2.
    engine->playQueue({song(1), song(2), song(3)}, 0);
    engine->playLater(song(4));
    settle();
    EXPECT_EQ(engine->queue().size(), 4);
    EXPECT_EQ(engine->queuePlayer()->items().size(), 2) << "an earlier song plays: only the list grows";

    // Now the last song plays and nothing is loaded behind it. The added song becomes the next one
    // and has to be loaded, which raises the items from 1 to 2; otherwise playback would stop at
    // the end of song 2.
    engine->playQueue({song(1), song(2)}, 1);
    settle();
    ASSERT_EQ(engine->queuePlayer()->items().size(), 1);
    engine->playLater(song(3));
    settle();
    EXPECT_EQ(engine->queuePlayer()->items().size(), 2);
    report(State::Ended);
    settle();
    EXPECT_EQ(engine->currentChannel()->id, u"mrl-3"_s);
}

TEST_F(QueueTest, PlayNextPlacesTheSongAfterTheCurrentOne) {
    engine->playQueue({song(1), song(2), song(3), song(4), song(5)}, 1);
    settle();
    // Song 2 plays at index 1 and song 3 is already loaded as next. The new song goes in at index
    // 2 and must also take song 3's place in the player.
    engine->playNext(song(9));
    settle();
    EXPECT_EQ(engine->queue().at(2).id, u"mrl-9"_s);
    const auto items = engine->queuePlayer()->items();
    ASSERT_EQ(items.size(), 2);
    // The number of loaded items is 2 either way, so only the end of the current song shows which
    // one was really next.
    report(State::Ended);
    settle();
    EXPECT_EQ(engine->currentChannel()->id, u"mrl-9"_s);
}

TEST_F(QueueTest, SongLineSplitsArtistAndAlbum) {
    // The line is split at a middle dot with two spaces on both sides. Without it the whole line
    // is the artist, and an empty part becomes nullopt, not an empty string.
    const struct {
        const char16_t *catName;
        std::optional<QString> artist;
        std::optional<QString> album;
    } cases[] = {
        {u"Artist  \u00B7  Album", u"Artist"_s, u"Album"_s},
        {u"Just an artist", u"Just an artist"_s, std::nullopt},
        {u"  \u00B7  Only album", std::nullopt, u"Only album"_s},
        {u"", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        engine->stop();
        engine->playQueue({song(1, QString::fromUtf16(c.catName))}, 0);
        ASSERT_TRUE(engine->nowPlayingInfo());
        EXPECT_EQ(engine->nowPlayingInfo()->artist, c.artist) << QString::fromUtf16(c.catName).toStdString();
        EXPECT_EQ(engine->nowPlayingInfo()->albumTitle, c.album);
        EXPECT_EQ(engine->nowPlayingInfo()->isLiveStream, false);
    }
}

TEST_F(QueueTest, SystemPauseIsShownOnlyMidSong) {
    engine->playQueue({song(1)}, 0);
    report(State::Playing);
    // 300 ms is inside the first half second, so the pause is ignored and the queue still counts
    // as playing.
    currentPlayer()->timeMs = 300;
    report(State::Paused);
    settle();
    EXPECT_TRUE(engine->isPlaying()) << "a pause in the first half second is the start-up pause";
    report(State::Playing);
    currentPlayer()->timeMs = 3000;
    // The engine must have seen the new position before the pause is reported, since the position
    // decides whether the pause counts.
    EXPECT_TRUE(waitUntil([&] { return engine->queueElapsed() >= 3; }));
    report(State::Paused);
    settle();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->systemPlaybackState(), PlayerManager::SystemPlaybackState::Paused);
    // A player that reports Playing after such a pause takes the engine back to playing without
    // any command.
    report(State::Playing);
    settle();
    EXPECT_TRUE(engine->isPlaying());
}

TEST_F(QueueTest, SongWithUnparsableAddressIsSkipped) {
    auto bad = song(1);
    bad.url = u"not a url"_s;
    engine->playQueue({bad, song(2)}, 0);
    settle();
    // Two songs were given, but only one can be loaded. The unusable one stays in the list, so the
    // index of the playing song is 1 and not 0.
    EXPECT_EQ(engine->queuePlayer()->items().size(), 1);
    EXPECT_EQ(engine->currentChannel()->id, u"mrl-2"_s);
    EXPECT_EQ(engine->queueIndex(), 1);

    // In the middle of the list the songs after it still play.
    engine->playQueue({song(1), bad, song(3)}, 0);
    settle();
    // The next song is looked for beyond the unusable one: songs 1 and 3 are loaded, and the index
    // then goes from 0 straight to 2.
    EXPECT_EQ(engine->queuePlayer()->items().size(), 2);
    report(State::Playing);
    report(State::Ended);
    EXPECT_EQ(engine->currentChannel()->id, u"mrl-3"_s);
    EXPECT_EQ(engine->queueIndex(), 2);
}

TEST_F(QueueTest, LeadingUnparsableSongsArePassedOverOrEndPlaybackWithAnError) {
    auto bad = [](int n) {
        auto s = song(n);
        s.url = u"not a url"_s;
        return s;
    };
    // One queue and its expected outcome; the cases differ in how many usable songs follow the bad
    // ones.
    struct Case {
        const char *name;
        QList<Channel> songs;
        std::optional<int> playing; // index of the song that plays, nullopt: nothing can
    };
    const QList<Case> cases{
        {"two bad then a good one", {bad(1), bad(2), song(3)}, 2},
        {"good ones after the bad", {bad(1), bad(2), song(3), song(4)}, 2},
        {"only bad ones", {bad(1), bad(2)}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine->stop();
        engine->playQueue(c.songs, 0);
        settle();
        if (c.playing) {
            ASSERT_TRUE(engine->queuePlayer());
            EXPECT_TRUE(engine->isPlaying());
            EXPECT_EQ(engine->queueIndex(), *c.playing);
            EXPECT_EQ(engine->currentChannel()->id, c.songs[*c.playing].id);
            EXPECT_EQ(marker(), c.songs[*c.playing].name);
            // One item if the playing song is the last, otherwise two. In the first case 3 - 2 = 1
            // song is left, so 1 item; in the second 4 - 2 = 2, so 2 items.
            EXPECT_EQ(engine->queuePlayer()->items().size(), c.songs.size() - *c.playing > 1 ? 2 : 1);
        } else {
            EXPECT_FALSE(engine->queuePlayer());
            EXPECT_FALSE(engine->isPlaying());
            EXPECT_FALSE(engine->currentChannel());
            EXPECT_FALSE(marker());
            // When no song can be opened, the search ends at the end of the list with an error,
            // and neither a player nor a marker is left behind.
            EXPECT_TRUE(engine->error());
            EXPECT_NE(engine->systemPlaybackState(), PlayerManager::SystemPlaybackState::Playing);
        }
    }
}

} // namespace
