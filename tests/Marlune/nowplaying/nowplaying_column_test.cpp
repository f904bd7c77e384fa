// The now-playing column bound to the real playback engine, favourites and a recognition backend
// stand-in: which view shows, what the panel and the sheet read from them, one track resolution per
// change of the inputs, and the requests that reach the player or the window.
#include "NowPlayingFakes.h"

#include "Marlune/metadata/SongRecognizer.h"
#include "Marlune/metadata/XMPlaylistStore.h"
#include "Marlune/metadata/XMRealtime.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/nowplaying/NowPlayingColumn.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/sources/FavoritesStore.h"

#include "FakeCore.h"
#include "TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace marlune;
using namespace marlune::nowplaying;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using app::Channel;

namespace {

// Listens to nothing: starting and stopping only set or clear the channel that a match belongs to.
// Tests deliver the match themselves through didFindMatch.
class FakeRecognizer : public app::SongRecognizer {
public:
    using SongRecognizer::SongRecognizer;
    void startListening(const QString &channelId) override { setCurrentChannelId(channelId); }
    void stopListening() override { setCurrentChannelId(std::nullopt); }
};

// Logo and stream addresses are derived from the id, so two calls with equal arguments give equal
// channels. The test for unchanged inputs depends on that.
Channel columnStation(const QString &id, const QString &name) {
    return Channel{id, name, u"https://img.example/"_s + id + u".png"_s, u"Pop"_s, u"http://stream/"_s + id};
}

// Declaration order matters. The temporary directories come first because the files live there,
// and the column comes last because it holds pointers to the engine, recogniser and favourites,
// and so is destroyed before them.
class NowPlayingColumnTest : public ::testing::Test {
protected:
    NowPlayingColumnTest() {
        // Swallows the recogniser's diagnostics.
        recognizer.setDiagnosticSink([](const QString &) {});
    }
    TempXdgDirs xdg;
    PlayerRig rig{xdg.configHome()};
    app::UserDefaults defaults{xdg.configHome() + u"/defaults.json"_s};
    app::CloudKeyValueStore cloud{xdg.configHome() + u"/cloud.json"_s};
    app::FavoritesStore favorites{defaults, cloud};
    FakeRecognizer recognizer{rig.clock};
    // Null entries are peers that this test does without; the column has to work with them absent.
    // It shares the rig's fake clock with the engine, so countdowns and timers agree.
    NowPlayingColumn column{{&rig.engine, nullptr, nullptr, nullptr, nullptr, &recognizer, &favorites},
                            {nullptr, nullptr, &rig.clock, {}}};
};

} // namespace

TEST_F(NowPlayingColumnTest, ThePanelShowsUntilAChannelIsActiveThenTheSheetWithWhatTheStoresKnow) {
    EXPECT_FALSE(column.showsSheet());
    column.setLastChannel(columnStation(u"3"_s, u"Jazz Club"_s));
    EXPECT_TRUE(column.detail()->showsLastPlayed());
    EXPECT_EQ(column.detail()->lastChannelName(), u"Jazz Club"_s);

    QSignalSpy shows(&column, &NowPlayingColumn::showsSheetChanged);
    const Channel hits = columnStation(u"7"_s, u"Hits One"_s);
    column.setActiveChannel(hits);
    EXPECT_TRUE(column.showsSheet());
    // One change of channel must announce the switch of views once.
    EXPECT_EQ(shows.size(), 1);
    EXPECT_FALSE(column.detail()->showsLastPlayed()) << "the last channel is offered only while idle";
    EXPECT_EQ(column.sheet()->displayTitle(), u"Hits One"_s);
    // The title shown is the channel's name standing in; no track title is known yet.
    EXPECT_FALSE(column.sheet()->hasTitle());

    // Favourites: the sheet's star reads the store and toggles it.
    EXPECT_TRUE(column.sheet()->showFavorite());
    EXPECT_FALSE(column.sheet()->isFavorite());
    column.sheet()->toggleFavorite();
    // Asks the store directly, so the star is shown to change the stored favourite and not just
    // its own display.
    EXPECT_TRUE(favorites.isFavorite(app::channelFavoriteKey(hits)));
    EXPECT_TRUE(column.sheet()->isFavorite());

    // A song recognised on this channel becomes both views' title (the real core resolves it).
    recognizer.startListening(u"7"_s);
    recognizer.didFindMatch({{u"Blue Moon"_s, u"Night Shift"_s, QUrl(u"https://art.example/b.jpg"_s), 20}});
    // The title need not be there when the match call returns, so the test waits. Once it has
    // arrived, the remaining lines are checked without waiting.
    ASSERT_TRUE(waitUntil([&] { return column.sheet()->trackTitle() == u"Blue Moon"_s; }));
    EXPECT_EQ(column.detail()->titleLine(), u"Blue Moon"_s);
    EXPECT_EQ(column.detail()->subtitleLine(), u"Night Shift"_s);
    EXPECT_EQ(column.sheet()->artistLine(), u"Night Shift"_s);
    EXPECT_EQ(column.sheet()->artworkURL(), u"https://art.example/b.jpg"_s);
    EXPECT_EQ(column.sheet()->liveText(), u"Live · Identified by Marlune"_s);

    // Back to idle: the panel offers the last channel again.
    column.setActiveChannel(std::nullopt);
    // Clearing the channel hides the sheet, and the last channel set at the start is still
    // remembered.
    EXPECT_FALSE(column.showsSheet());
    EXPECT_TRUE(column.detail()->showsLastPlayed());
}

// Switching a channel alters two inputs at once, the channel and its feed entry. Reacting to each
// separately would resolve the track twice, and so would the panel and the sheet each asking for
// themselves.
TEST_F(NowPlayingColumnTest, OneTrackResolutionPerChangeOfTheInputs) {
    int resolves = 0;
    // Answers calls to the core inside the test. Only track.resolve is counted; other methods get
    // an empty text, so their number does not matter. It must exist before the first slug is
    // requested below.
    FakeCore core([&](const std::string &method, const std::string &params) {
        if (method == "channel.xmSlug") // a slug of its own for each name
            return FakeAnswer{
                false, 0, app::Json(app::Json::parse(params)["name"].get<std::string>() + "-slug").dump()};
        if (method != "track.resolve") return FakeAnswer{false, 0, R"("")"};
        ++resolves;
        return FakeAnswer{false, 0, R"({"title":"Core Song","artist":"Core Artist"})"};
    });
    // A now-playing feed with an entry for each of two channels: switching channels changes the
    // channel and its feed entry together.
    app::HttpClient http;
    const app::RuntimeConfig config;
    app::XMRealtime realtime(http, rig.clock, config, [] { return 0.5; });
    app::XMPlaylistStore feed(http, rig.clock, config, realtime, [] { return 0.5; });
    const auto entry = [](const QString &title) {
        return app::XMFeedEntry{u"x"_s, {title, {u"Feed Artist"_s}}, std::nullopt};
    };
    // Guards the setup: with equal slugs both channels would share one feed entry, and the switch
    // would no longer change both inputs.
    ASSERT_NE(app::LogoCache::xmSlug(u"Hits One"_s), app::LogoCache::xmSlug(u"Jazz Club"_s));
    // Applied before the column is built, so the entries are in place when the first channel
    // becomes active and cannot cause a later resolution of their own.
    feed.apply({{app::LogoCache::xmSlug(u"Hits One"_s), entry(u"Feed One"_s)},
                {app::LogoCache::xmSlug(u"Jazz Club"_s), entry(u"Feed Two"_s)}},
               true);
    // A separate column, because the fixture's own has no feed.
    NowPlayingColumn withFeed{{&rig.engine, nullptr, &feed}, {nullptr, nullptr, &rig.clock, {}}};

    withFeed.setActiveChannel(columnStation(u"7"_s, u"Hits One"_s));
    EXPECT_EQ(resolves, 1);
    EXPECT_EQ(withFeed.sheet()->trackTitle(), u"Core Song"_s) << "the sheet reuses the panel's answer";
    EXPECT_EQ(withFeed.detail()->titleLine(), u"Core Song"_s);
    withFeed.setActiveChannel(columnStation(u"3"_s, u"Jazz Club"_s));
    // One more than before. A count of 3 would mean that an intermediate state, with the new
    // channel and the old entry, had been resolved too.
    EXPECT_EQ(resolves, 2) << "channel and feed entry changed together: one call";
    // An equal channel built anew, so values are compared and not object identity.
    withFeed.setActiveChannel(columnStation(u"3"_s, u"Jazz Club"_s));
    EXPECT_EQ(resolves, 2) << "nothing changed";
}

TEST_F(NowPlayingColumnTest, SleepStopAndResumeRequestsReachThePlayerOrTheWindow) {
    column.setActiveChannel(columnStation(u"7"_s, u"Hits One"_s));
    column.sheet()->chooseSleepOption(u"15"_s);
    ASSERT_TRUE(rig.engine.sleepUntil().has_value());
    // The fake clock stands still between the choice and this check, so the deadline can be
    // compared exactly: now plus 900 seconds.
    EXPECT_EQ(*rig.engine.sleepUntil(), rig.clock.now().addSecs(15 * 60));
    EXPECT_TRUE(column.detail()->sleepSet()) << "the panel follows the player's timer";
    EXPECT_EQ(column.detail()->sleepCountdownText(), u"Sleeping in 15:00"_s);
    // Set from the sheet and cleared from the panel: the timer belongs to the player, and both
    // views only show it.
    column.detail()->chooseSleepOption(u"off"_s);
    EXPECT_FALSE(rig.engine.sleepUntil().has_value());
    EXPECT_FALSE(column.sheet()->sleepSet());

    // The shortest choice of the panel's dialog stops playback when its time comes.
    rig.engine.play(columnStation(u"7"_s, u"Hits One"_s));
    // The engine does not count as playing until its media player reports it, and that report
    // needs a few turns of the event loop.
    rig.players.last()->report(app::MediaPlayer::State::Playing);
    rig.settle();
    ASSERT_TRUE(rig.engine.isPlaying());
    // The options arrive as a list of maps. Taking the key from the first one uses the same value
    // that the dialog would send back.
    const auto shortest = column.detail()->sleepOptions().at(0).toMap().value(u"key"_s).toString();
    EXPECT_EQ(shortest, u"15"_s);
    column.detail()->chooseSleepOption(shortest);
    // 14 of the 15 minutes pass, so playback goes on and the countdown reads one minute. The next
    // advance reaches the deadline exactly.
    rig.clock.advance(std::chrono::minutes(14));
    EXPECT_TRUE(rig.engine.isPlaying());
    EXPECT_EQ(column.detail()->sleepCountdownText(), u"Sleeping in 1:00"_s);
    rig.clock.advance(std::chrono::minutes(1));
    EXPECT_TRUE(waitUntil([&] { return !rig.engine.isPlaying(); }));
    EXPECT_FALSE(column.detail()->sleepSet());

    // Created only now, so nothing the sleep timer did above is counted.
    QSignalSpy stop(&column, &NowPlayingColumn::stopRequested);
    QSignalSpy resume(&column, &NowPlayingColumn::resumeRequested);
    column.detail()->stop();
    column.sheet()->stop();
    column.detail()->resume();
    // One request from each view. The column only passes them on as signals; acting on them is
    // left to the window.
    EXPECT_EQ(stop.size(), 2);
    EXPECT_EQ(resume.size(), 1);
}

TEST_F(NowPlayingColumnTest, ThePickersLocalStopStopsThisComputerAndAsksTheWindowForNothing) {
    column.setActiveChannel(columnStation(u"7"_s, u"Hits One"_s));
    QSignalSpy stop(&column, &NowPlayingColumn::stopRequested);
    QSignalSpy dismiss(column.sheet(), &NowPlayingSheetPresenter::dismissRequested);
    // The panel and the sheet go through the same steps, with playback started afresh for each.
    const std::function<void()> pickers[] = {[&] { column.detail()->stopLocal(); },
                                             [&] { column.sheet()->stopLocal(); }};
    for (const auto &stopLocal : pickers) {
        rig.engine.play(columnStation(u"7"_s, u"Hits One"_s));
        rig.players.last()->report(app::MediaPlayer::State::Playing);
        rig.settle();
        ASSERT_TRUE(rig.engine.isPlaying());
        stopLocal();
        // Checked before any events are handled, so the local stop has to act at once and not in a
        // later turn.
        EXPECT_FALSE(rig.engine.isPlaying());
        rig.settle(); // a stop of the outputs would reach the window a turn later
        EXPECT_EQ(stop.size(), 0);
    }
    // Stopping locally from the sheet's picker must not close the sheet either.
    EXPECT_EQ(dismiss.size(), 0);
}
