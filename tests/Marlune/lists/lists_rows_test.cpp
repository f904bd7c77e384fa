// Row rules of the channel lists (real core behind CoreBridge), the list model's change signals and
// the small list rules.
#include "Marlune/lists/ChannelListModel.h"
#include "Marlune/lists/ChannelRowPresenter.h"
#include "Marlune/lists/ChannelSearch.h"
#include "Marlune/lists/ListRules.h"
#include "Marlune/lists/RadioListBinding.h"
#include "Marlune/metadata/TrackInfoResolver.h"
#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/sources/RadioBrowserStore.h"

#include "FakeCore.h"
#include "TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace marlune;
using namespace marlune::lists;
using namespace Qt::StringLiterals;
using app::Channel;
namespace Presenter = lists::ChannelRowPresenter;

namespace {

// The default address gives a row a stream to report; tests that compare streamURL read it back
// from the channel.
Channel channel(const QString &id, const QString &name, const QString &logo = {}, const QString &catName = {},
                const QString &url = u"http://host/live/u/p/1.m3u8"_s) {
    return {id, name, logo, catName, url};
}

// An empty art leaves albumArtURL unset instead of holding an empty address, so "no art" means the
// same as a track that came without any.
MCTrack mcTrack(const QString &title, const QString &artist, const QString &art = {}) {
    MCTrack t{title, artist, std::nullopt};
    if (!art.isEmpty()) t.albumArtURL = QUrl(art);
    return t;
}

// Art in a feed entry sits in its spotify part, which is therefore present only when an art
// address is given.
XMFeedEntry feedEntry(const QString &id, const QString &title, QStringList artists, const QString &art = {}) {
    XMFeedEntry e{id, {title, artists}, std::nullopt};
    if (!art.isEmpty()) e.spotify = app::XMSpotify{u"sp"_s, std::nullopt, art};
    return e;
}

// Owns the data that a ChannelRowInputs merely points to. The object must outlive what get()
// returns; a temporary as in Inputs{}.get() is good until the end of the full expression, which
// covers the presenter call it is passed to.
struct Inputs {
    QHash<QString, QList<EPGEntry>> epg;
    QHash<QString, XMFeedEntry> feed;
    QHash<QString, MCTrack> mc;
    bool loaded = true;
    std::optional<SXMNowPlayingEntry> lookaround;
    std::optional<TaggedMatch> match;
    ChannelRowInputs get() const {
        ChannelRowInputs in;
        in.epgMap = &epg;
        in.nowPlaying = &feed;
        in.mcTracks = &mc;
        in.xmStoreLoaded = loaded;
        // Captures its own copy of the entry, so unlike the three maps it does not depend on this
        // object's lifetime. It gives the same answer for any channel.
        in.sxmEntryFor = [l = lookaround](const Channel &) { return l; };
        in.shazamMatch = match;
        // A fixed time keeps the results independent of when the test runs.
        in.now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        return in;
    }
};

EPGEntry guide(const QString &title) {
    return {title, {}, u"10:00"_s, u"11:00"_s, 0};
}

// Clears process-wide state before each test. Without the second reset, a failure already logged
// by one test would be missing from the log that another test counts.
class RowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::LogoCache::resetForTesting();
        app::TrackInfoResolver::resetLoggedFailuresForTesting();
    }
};

} // namespace

// Runs one channel through the sources a row can take its second line from. The Daylight line
// joins title and artist with one space on either side of the dot, the standard line with two, so
// both are compared.
TEST_F(RowsTest, ChannelRowTakesItsTrackFromTheCoreAndFallsBackToTheGuide) {
    const Channel c = channel(u"42"_s, u"Hits One"_s, u"http://logo/hits.png"_s);
    struct Case {
        const char *what;
        Inputs in;
        std::optional<QString> daylightSubtitle, subtitle;
        bool shimmer;
    };
    Inputs mc;
    mc.mc.insert(u"42"_s, mcTrack(u"Song"_s, u"Artist"_s));
    Inputs guideOnly;
    guideOnly.epg.insert(u"42"_s, {guide(u"Morning Show"_s)});
    // A copy that differs from guideOnly in the loaded flag alone, so the shimmer and the missing
    // standard subtitle can come from nothing else.
    Inputs notLoaded = guideOnly;
    notLoaded.loaded = false;
    Inputs sameArtist;
    // Differs from the title in case and outer spaces; the row must then show the title once
    // instead of "Song · song".
    sameArtist.mc.insert(u"42"_s, mcTrack(u"Song"_s, u" song "_s));
    Inputs emptyTitle = guideOnly;
    // The guide entry is still there underneath, which shows that the row goes on to the guide
    // instead of showing a lone artist.
    emptyTitle.mc.insert(u"42"_s, mcTrack(QString(), u"Artist"_s));
    const Case cases[] = {
        {"music choice track", mc, u"Song · Artist"_s, u"Song  ·  Artist"_s, false},
        {"guide title", guideOnly, u"Morning Show"_s, u"Morning Show"_s, false},
        // Before the feed has loaded the standard rows shimmer; the Daylight row shows the guide at once.
        {"feed not loaded", notLoaded, u"Morning Show"_s, std::nullopt, true},
        {"artist equal to title ignoring case and spaces", sameArtist, u"Song"_s, u"Song"_s, false},
        {"a track without a title is no track", emptyTitle, u"Morning Show"_s, u"Morning Show"_s, false},
        {"nothing known", Inputs{}, std::nullopt, std::nullopt, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The last case has nothing to show but counts as loaded, so it must not shimmer: shimmer
        // means that the feed is still awaited, not that a row is empty.
        const RowLook look = Presenter::channelRow(c, k.in.get());
        EXPECT_EQ(look.daylightSubtitle, k.daylightSubtitle);
        EXPECT_EQ(look.subtitle, k.subtitle);
        EXPECT_EQ(look.shimmer, k.shimmer);
        EXPECT_EQ(look.streamURL, c.url);
        EXPECT_TRUE(look.ownsContextMenu);
    }
}

// Cover and badge are separate: the cover is the art when there is one, otherwise the logo, while
// the badge stays the logo in all three cases.
TEST_F(RowsTest, AlbumArtIsACoverOnlyWhenItIsNotTheStationLogo) {
    const Channel c = channel(u"7"_s, u"Deep Cuts"_s, u"http://logo/deep.png"_s);
    struct Case {
        const char *what;
        QString art;
        std::optional<QString> cover;
        bool coverIsAlbumArt;
    };
    for (const Case &k :
         {Case{"art", u"http://art/cover.jpg"_s, u"http://art/cover.jpg"_s, true},
          Case{"art that is the logo", u"http://logo/deep.png"_s, u"http://logo/deep.png"_s, false},
          Case{"no art", QString(), u"http://logo/deep.png"_s, false}}) {
        SCOPED_TRACE(k.what);
        Inputs in;
        // For the last case the art is empty, so the helper leaves the track without an art
        // address.
        in.mc.insert(u"7"_s, mcTrack(u"Song"_s, u"Artist"_s, k.art));
        const RowLook look = Presenter::channelRow(c, in.get());
        EXPECT_EQ(look.cover, k.cover);
        // Art equal to the logo gives the same cover address as real art would, so this flag is
        // what tells the two apart.
        EXPECT_EQ(look.coverIsAlbumArt, k.coverIsAlbumArt);
        EXPECT_EQ(look.badge, u"http://logo/deep.png"_s);
        EXPECT_EQ(look.artURL, u"http://logo/deep.png"_s); // paper rows show the logo
        EXPECT_TRUE(look.isWordmark);
    }
    // No logo and no art: no cover, no badge.
    const RowLook bare = Presenter::channelRow(channel(u"8"_s, u"Bare"_s), Inputs{}.get());
    // An empty logo counts as no logo here: both fields are unset, not set to an empty string.
    EXPECT_EQ(bare.cover, std::nullopt);
    EXPECT_EQ(bare.badge, std::nullopt);
}

TEST_F(RowsTest, ARecognitionMatchCountsOnlyOnTheRowOfItsChannel) {
    Inputs in;
    // The match carries the id of the channel it was heard on and lies five seconds before the
    // fixed time in Inputs.
    in.match = TaggedMatch{u"other"_s, mcTrack(u"Heard Song"_s, u"Someone"_s), 12,
                           QDateTime::fromSecsSinceEpoch(1'700'000'000 - 5)};
    in.epg.insert(u"42"_s, {guide(u"Guide"_s)});
    // This row has a guide entry and the match belongs to another channel, so the guide title
    // stays.
    EXPECT_EQ(Presenter::channelRow(channel(u"42"_s, u"Hits"_s), in.get()).subtitle, u"Guide"_s);
    EXPECT_EQ(Presenter::channelRow(channel(u"other"_s, u"Other"_s), in.get()).subtitle,
              u"Heard Song  ·  Someone"_s);
}

// Library songs are known by the "mrl-" prefix of their id. Their second line is the channel's
// catName as it stands, with no track lookup.
TEST_F(RowsTest, LibrarySongsShowTheirAlbumLineAndAskTheCoreNothingAboutTracks) {
    int resolves = 0;
    // Stands in for the core to count track lookups. It hands the logo back as the best logo and
    // answers other methods with an empty JSON string.
    test::FakeCore core([&](const std::string &method, const std::string &params) -> test::FakeAnswer {
        if (method == "track.resolve") ++resolves;
        if (method == "channel.bestLogoUrl") {
            // The searched text is eight characters long, so start is the first character of the
            // logo's value. For an empty logo that is the closing quote, and the answer becomes an
            // empty JSON string.
            const auto start = params.find("\"logo\":\"") + 8;
            return {false, 0, '"' + params.substr(start, params.find('"', start) - start) + '"'};
        }
        return {false, 0, "\"\""};
    });
    const Channel song = channel(u"mrl-9"_s, u"Song Name"_s, u""_s, u"Artist · Album"_s);
    const RowLook look = Presenter::channelRow(song, Inputs{}.get());
    EXPECT_EQ(resolves, 0);
    EXPECT_EQ(look.daylightName, u"Song Name"_s);
    // Set but empty, unlike the rows of other channels without a logo, whose cover is unset.
    EXPECT_EQ(look.cover, u""_s); // the logo, also when empty
    EXPECT_TRUE(look.coverIsAlbumArt);
    EXPECT_EQ(look.badge, std::nullopt);
    EXPECT_EQ(look.daylightSubtitle, u"Artist · Album"_s);
    EXPECT_EQ(look.subtitle, u"Artist · Album"_s);
    EXPECT_FALSE(look.subtitleFades);
    EXPECT_EQ(look.streamURL, std::nullopt);
    EXPECT_TRUE(look.ownsContextMenu);
    // An empty mcDisplayName answer falls back to the channel name.
    EXPECT_EQ(look.title, u"Song Name"_s);
}

// Each lookup of a row fails here, so whatever it shows comes from its own inputs. The track
// failure repeats on each call, while the log must take it once.
TEST_F(RowsTest, AFailingCoreIsLoggedOncePerMessageAndTheRowFallsBack) {
    test::FakeCore core([](const std::string &method, const std::string &params) -> test::FakeAnswer {
        if (method == "track.resolve")
            return {false, -32063, R"({"message":"boom","code":-32063,"variant":"Panic"})"};
        if (method == "redact.scrubLog") { // the error log's own scrubbing goes to the real core
            // Without the real scrubbing the log's text would be replaced by the fake's error, and
            // the message checked at the end could not match.
            const auto real = app::CoreBridge::defaultEntryPoints();
            std::int32_t code = 0;
            char *answer = real.dispatch(method.c_str(), params.c_str(), &code);
            // Copies the text before it is freed below, and turns a null answer into an empty
            // string.
            test::FakeAnswer out{false, code, answer ? answer : ""};
            real.freeString(answer);
            return out;
        }
        return {false, -32601, R"({"message":"no","code":-32601,"variant":"MethodNotFound"})"};
    });
    // The log is shared by the whole program, so the test measures growth from here rather than a
    // total.
    const int before = app::ErrorLog::shared().count();
    Inputs in;
    in.epg.insert(u"42"_s, {guide(u"Guide"_s)});
    // Three rounds raise the same failure three times; a single one could not show that repeats
    // are dropped.
    for (int i = 0; i < 3; ++i) {
        const RowLook look =
            Presenter::channelRow(channel(u"42"_s, u"Hits"_s, u"http://l/x.png"_s), in.get());
        EXPECT_EQ(look.subtitle, u"Guide"_s);
        EXPECT_EQ(look.title, u"Hits"_s);             // display name falls back to the name
        EXPECT_EQ(look.logoURL, u"http://l/x.png"_s); // logo falls back to the channel's
    }
    // The entry reaches the log later than the call that caused it, so the test has to wait for
    // it.
    ASSERT_TRUE(test::waitUntil([&] { return app::ErrorLog::shared().count() > before; }));
    // The wait ends at the first new entry. Handling the pending events lets queued duplicates
    // arrive before they are counted.
    QCoreApplication::processEvents();
    const auto &entries = app::ErrorLog::shared().entries();
    EXPECT_EQ(entries.size() - before, 1);
    EXPECT_EQ(entries.last().tag, u"TrackInfoResolver"_s);
    // The text is the "message" field of the fake's JSON error behind a fixed opening.
    EXPECT_EQ(entries.last().message, u"core dispatch failed: boom"_s);
}

TEST_F(RowsTest, PaperWordmarkFollowsTheLogoExceptForRadioStations) {
    const Inputs in;
    EXPECT_TRUE(Presenter::channelRow(channel(u"1"_s, u"A"_s, u"http://l/a.png"_s), in.get()).isWordmark);
    // The same logo as above; the "rb-" prefix of the id alone makes the difference.
    EXPECT_FALSE(Presenter::channelRow(channel(u"rb-1"_s, u"A"_s, u"http://l/a.png"_s), in.get()).isWordmark);
}

// The caller passes the track in, so these rows are built from the channel and that track without
// any Inputs.
TEST_F(RowsTest, MusicChoiceRows) {
    const Channel c = channel(u"mc1"_s, u"MC Pop Hits"_s, u"http://l/pop.png"_s);
    // Asked from the same function that the row uses, so the test holds whatever the display rule
    // makes of the name.
    const QString name = app::LogoCache::mcDisplayName(c.name);
    const RowLook none = Presenter::musicChoiceRow(c, std::nullopt);
    EXPECT_EQ(none.daylightName, name);
    EXPECT_EQ(none.cover, u"http://l/pop.png"_s);
    EXPECT_FALSE(none.coverIsAlbumArt);
    EXPECT_EQ(none.daylightSubtitle, std::nullopt);
    EXPECT_EQ(none.subtitle, std::nullopt);
    EXPECT_TRUE(none.isWordmark);
    EXPECT_EQ(none.artURL, u"http://l/pop.png"_s);
    EXPECT_FALSE(none.ownsContextMenu);
    EXPECT_EQ(none.streamURL, std::nullopt);

    const RowLook withArt = Presenter::musicChoiceRow(c, mcTrack(u"Song"_s, u"Band"_s, u"http://a/c.jpg"_s));
    EXPECT_EQ(withArt.cover, u"http://a/c.jpg"_s);
    EXPECT_TRUE(withArt.coverIsAlbumArt);
    EXPECT_EQ(withArt.badge, u"http://l/pop.png"_s);
    // With art, these rows put it in artURL and logoURL as well, whereas a channel row keeps the
    // logo in artURL.
    EXPECT_EQ(withArt.artURL, u"http://a/c.jpg"_s);
    EXPECT_FALSE(withArt.isWordmark);
    EXPECT_EQ(withArt.logoURL, u"http://a/c.jpg"_s);
    EXPECT_EQ(withArt.daylightSubtitle, u"Song · Band"_s);
    EXPECT_EQ(withArt.subtitle, u"Song  ·  Band"_s);

    const RowLook noLogo = Presenter::musicChoiceRow(channel(u"mc2"_s, u"X"_s), mcTrack(u"S"_s, u"A"_s));
    EXPECT_EQ(noLogo.cover, std::nullopt);
    EXPECT_EQ(noLogo.badge, std::nullopt);
    // A track alone does not end the wordmark look; it takes album art, as withArt shows.
    EXPECT_TRUE(noLogo.isWordmark);
}

// Radio rows show the station's catName until a track is passed in, then the track in both
// subtitle forms.
TEST_F(RowsTest, RadioRows) {
    const Channel c = channel(u"rb-1"_s, u"Radio One"_s, u""_s, u"pop, rock"_s);
    const RowLook idle = Presenter::radioRow(c, std::nullopt);
    EXPECT_EQ(idle.daylightName, u"Radio One"_s);
    EXPECT_EQ(idle.cover, std::nullopt);
    EXPECT_EQ(idle.daylightSubtitle, u"pop, rock"_s);
    EXPECT_EQ(idle.subtitle, u"pop, rock"_s);
    // The cover drops an empty logo, but artURL passes it on, so the two differ for the same
    // station.
    EXPECT_EQ(idle.artURL, u""_s); // given even when empty
    EXPECT_FALSE(idle.isWordmark);
    EXPECT_EQ(idle.streamURL, c.url);
    EXPECT_FALSE(idle.ownsContextMenu);
    const RowLook playing = Presenter::radioRow(c, mcTrack(u"Tune"_s, u"Band"_s, u"http://a/t.jpg"_s));
    EXPECT_EQ(playing.subtitle, u"Tune  ·  Band"_s);
    EXPECT_EQ(playing.daylightSubtitle, u"Tune · Band"_s);
    EXPECT_EQ(playing.cover, u"http://a/t.jpg"_s);
    EXPECT_TRUE(playing.coverIsAlbumArt);
    // With an empty catName as well there is nothing left to show, and both lines are unset rather
    // than empty.
    const RowLook bare = Presenter::radioRow(channel(u"rb-2"_s, u"Two"_s), std::nullopt);
    EXPECT_EQ(bare.subtitle, std::nullopt);
    EXPECT_EQ(bare.daylightSubtitle, std::nullopt);
    EXPECT_EQ(RadioListBinding::appearedLine(0, false),
              u"[RadioBrowser] .task fired (stations=0, isLoading=no)"_s);
    EXPECT_EQ(RadioListBinding::appearedLine(12, true),
              u"[RadioBrowser] .task fired (stations=12, isLoading=yes)"_s);
}

// MoveActions holds the row, the destination for Move Up and the one for Move Down. Destinations
// are insertion indexes counted before the move: "c" at row 2 goes up to 1 and down to 4, since 3
// would leave it where it is.
TEST(ListRules, MoveActionsUseTheFirstOccurrence) {
    QList<Channel> list;
    for (const char *id : {"a", "b", "c", "d", "e"})
        list.append(channel(QString::fromLatin1(id), QString::fromLatin1(id)));
    // A second "c" at row 5. The expected row 2 shows that the lookup stops at the first one.
    list.append(channel(u"c"_s, u"c again"_s));
    struct Case {
        const char *id;
        bool reorderable;
        MoveActions expected;
    };
    const Case cases[] = {
        {"c", true, {2, 1, 4}}, {"a", true, {0, std::nullopt, 2}}, {"e", true, {4, 3, 6}}, {"c", false, {}},
        {"zz", true, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.id);
        // An unknown id and a list that cannot be reordered both give the default result, with no
        // row and no destinations.
        EXPECT_EQ(moveActions(list, QString::fromLatin1(k.id), k.reorderable), k.expected);
    }
    const QList<Channel> last{channel(u"x"_s, u"x"_s), channel(u"y"_s, u"y"_s)};
    // The last row has nothing below it, so the Move Down destination is unset; a lone row has
    // neither.
    EXPECT_EQ(moveActions(last, u"y"_s, true), (MoveActions{1, 0, std::nullopt}));
    EXPECT_EQ(moveActions({channel(u"solo"_s, u"s"_s)}, u"solo"_s, true),
              (MoveActions{0, std::nullopt, std::nullopt}));
}

// A drag is worked out in two steps: the pointer's row top is kept inside the list and rounded to
// the nearest slot, then source and slot give the insertion index to report.
TEST(ListRules, ADraggedRowLandsInTheNearestPlaceAndReportsOneMove) {
    constexpr double h = 64;
    struct Case {
        const char *what;
        int source;
        double top; // the pointer's row top, counted from the first row's top
        RowDragPlacement placement;
        std::optional<int> destination;
    };
    // Example: source 1 at 3 * 64 + 10 = 202 is 3.16 rows down, so slot 3; that lies below the
    // source, so the destination is 3 + 1 = 4. Source 4 at 108 is 1.69 rows down, so slot 2; going
    // up, the destination is the slot itself.
    const Case cases[] = {
        {"not moved", 2, 2 * h, {2 * h, 2}, std::nullopt},
        {"under half a row down stays", 0, h / 2 - 0.1, {h / 2 - 0.1, 0}, std::nullopt},
        {"half a row down is the next place", 0, h / 2, {h / 2, 1}, 2},
        {"under half a row up stays", 3, 3 * h - h / 2 + 0.1, {3 * h - h / 2 + 0.1, 3}, std::nullopt},
        {"two places down", 1, 3 * h + 10, {3 * h + 10, 3}, 4},
        {"two places up", 4, 2 * h - 20, {2 * h - 20, 2}, 2},
        {"above the first row: kept at the top, lands first", 3, -200, {0, 0}, 0},
        {"below the last row: kept at the bottom, lands last", 1, 40 * h, {4 * h, 4}, 5},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const RowDragPlacement placement = rowDragPlacement(k.top, h, 5);
        EXPECT_DOUBLE_EQ(placement.top, k.placement.top);
        EXPECT_EQ(placement.slot, k.placement.slot);
        // Dropping a row on its own slot gives no destination, so nothing is reported as moved.
        EXPECT_EQ(rowDragDestination(k.source, placement.slot), k.destination);
    }
    // An empty list has no slot to round to and gives the default placement.
    EXPECT_EQ(rowDragPlacement(100, h, 0), RowDragPlacement{});
    // A source of -1 stands for no dragged row.
    EXPECT_EQ(rowDragDestination(-1, 3), std::nullopt);

    // One place down or up reports what Move Down and Move Up report for that row.
    QList<Channel> list;
    for (int i = 0; i < 5; ++i)
        list.append(channel(QString::number(i), QString::number(i)));
    const MoveActions actions = moveActions(list, u"2"_s, true);
    // Slot 3 lies one below row 2, and both ways give 4; one above, both give 1. A drag and the
    // menu can therefore share the same move request.
    EXPECT_EQ(rowDragDestination(2, 3), actions.downDestination);
    EXPECT_EQ(rowDragDestination(2, 1), actions.upDestination);
}

// While a row hovers over a place, the rows that stepped aside show exactly the order the reported
// move makes, for every row and place of a short list.
TEST(ListRules, RowsMakingRoomShowTheOrderTheDropReports) {
    // Works out the order twice, from the shifts a view would draw and from the reported
    // destination, and compares the two for 36 pairs of source and slot.
    constexpr int count = 6;
    for (int row = 0; row < count; ++row)
        EXPECT_EQ(rowDragShift(row, -1, 3), 0) << "no drag";
    for (int source = 0; source < count; ++source) {
        for (int slot = 0; slot < count; ++slot) {
            SCOPED_TRACE(testing::Message() << "source " << source << " slot " << slot);
            // Holds the row seen at each place, with -1 for a place still free.
            std::vector<int> shown(count, -1);
            shown[std::size_t(slot)] = source;
            for (int row = 0; row < count; ++row) {
                if (row == source) continue;
                // With source 1 and slot 3, rows 2 and 3 shift by -1 and the others stay, which
                // shows 0, 2, 3, 1, 4, 5.
                const int place = row + rowDragShift(row, source, slot);
                // Checked before the write below: the place must lie inside the vector, and no two
                // rows may share one.
                ASSERT_TRUE(place >= 0 && place < count && shown[std::size_t(place)] == -1) << "row " << row;
                shown[std::size_t(place)] = row;
            }
            std::vector<int> moved(count);
            std::iota(moved.begin(), moved.end(), 0);
            // No destination means that the slot is the source, and the untouched order 0 to 5 is
            // then the expected one.
            if (const auto destination = rowDragDestination(source, slot)) {
                // An insertion index counted before the move.
                moved.erase(moved.begin() + source);
                // Erasing the source moved the later rows up by one, so a destination behind it
                // shrinks by one. For source 1 and slot 3, destination 4 becomes index 3 and gives
                // 0, 2, 3, 1, 4, 5.
                moved.insert(moved.begin() + (*destination > source ? *destination - 1 : *destination),
                             source);
            }
            EXPECT_EQ(moved, shown);
        }
    }
}

// The speed grows evenly from 0 at the inner edge of a band to 900 at the list's edge, negative
// towards the top. Past the edge it stays at 900.
TEST(ListRules, ADraggedRowScrollsTheListNearItsEdges) {
    struct Case {
        const char *what;
        double y, top, bottom, speed;
    };
    // The band is 48 deep, or a third of a list that is too short: for a height of 90 it is 30. At
    // 500 with the bottom at 516 the pointer is 32 of 48 into the band, so 900 * 32 / 48 = 600; at
    // 60 under a top of 40 it is 28 of 48, so 525.
    const Case cases[] = {
        {"middle", 300, 0, 600, 0},
        {"edge of the top band", 48, 0, 600, 0},
        {"halfway into the top band", 24, 0, 600, -450},
        {"at the top edge", 0, 0, 600, -900},
        {"halfway into the bottom band", 576, 0, 600, 450},
        {"at the bottom edge", 600, 0, 600, 900},
        // Floating controls cover the list below 516: their top edge is the list's bottom edge.
        {"above the floating controls", 500, 0, 516, 600},
        {"over the floating controls", 560, 0, 516, 900},
        {"a list under its toolbar", 60, 40, 600, -525},
        {"a short list keeps a still middle third", 45, 0, 90, 0},
        {"a short list's top band", 15, 0, 90, -450},
        {"no room at all", 10, 0, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_DOUBLE_EQ(rowDragScrollSpeed(k.y, k.top, k.bottom), k.speed);
    }
}

// The plate colour and the layers of a Daylight cover, both worked out from plain flags and
// addresses without any view.
TEST(ListRules, LogoPlateAndDaylightLayers) {
    const QColor tile(0x1C, 0x1C, 0x1E);
    // With the first two flags set the plate is a light grey, and the third picks the shade; with
    // the second one off, the passed tile colour comes back as it is.
    EXPECT_EQ(logoPlateColor(true, true, true, tile), QColor::fromRgbF(0.93f, 0.93f, 0.93f));
    EXPECT_EQ(logoPlateColor(true, true, false, tile), QColor::fromRgbF(0.88f, 0.88f, 0.88f));
    EXPECT_EQ(logoPlateColor(true, false, true, tile), tile);
    const QColor pale = logoPlateColor(false, true, true, tile);
    // rgb() leaves the opacity out, so the alpha is compared on its own, with a tolerance because
    // QColor stores it in integer steps.
    EXPECT_EQ(pale.rgb(), QColor(118, 118, 128).rgb());
    EXPECT_NEAR(pale.alphaF(), 0.12, 1e-3);
    EXPECT_NEAR(logoPlateColor(false, false, false, tile).alphaF(), 0.24, 1e-3);

    using L = DaylightArtLayers;
    const QString art = u"http://a/c.jpg"_s, logo = u"http://l/x.png"_s;
    struct Case {
        const char *what;
        std::optional<QString> cover;
        bool isAlbum;
        std::optional<QString> badge;
        bool logoFailed, coverLoaded;
        L expected;
    };
    // The badge needs three things at once: album art as the cover, that art loaded, and a badge
    // address that is not empty. The logo's address is kept even when the logo has failed; the
    // glyph flag is what changes then.
    const Case cases[] = {
        {"album art loaded: badge on it", art, true, logo, false, true, {logo, art, false, false, true}},
        {"album art failed: logo, no badge", art, true, logo, false, false, {logo, art, false, false, false}},
        {"logo only", logo, false, logo, false, false, {logo, u""_s, false, false, false}},
        {"no addresses: glyph",
         std::nullopt,
         false,
         std::nullopt,
         false,
         false,
         {u""_s, u""_s, true, true, false}},
        // The quirk: an address that is present but empty loads nothing and never fails, so no glyph.
        {"empty logo address", u""_s, false, std::nullopt, false, false, {u""_s, u""_s, false, false, false}},
        {"logo failed: glyph", logo, false, std::nullopt, true, false, {logo, u""_s, false, true, false}},
        {"empty badge: none", art, true, u""_s, false, true, {u""_s, art, false, false, false}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(daylightArtLayers(k.cover, k.isAlbum, k.badge, true, k.logoFailed, k.coverLoaded),
                  k.expected);
    }
    // The same input as the first case except for the fourth argument, which switches the badge
    // off although the art has loaded.
    EXPECT_FALSE(daylightArtLayers(art, true, logo, false, false, true).showBadge);
}

// The bars' steps on the software scene graph follow the smooth swing: low, eased up to high over the
// bar's period, eased back down over the next.
TEST(ListRules, BarsSwingFromLowToHighAndBackInTheirPeriods) {
    // The still factors are the two ends of the swing, so the animated bars meet the same heights
    // as the fixed ones.
    const auto low = daylightBarFactors(true, false), high = daylightBarFactors(true, true);
    for (int bar = 0; bar < 3; ++bar) {
        SCOPED_TRACE(bar);
        const double period = daylightBarPeriodMs(bar);
        EXPECT_DOUBLE_EQ(daylightBarSwing(bar, 0), low[bar]);
        EXPECT_DOUBLE_EQ(daylightBarSwing(bar, period / 2), (low[bar] + high[bar]) / 2);
        EXPECT_DOUBLE_EQ(daylightBarSwing(bar, period), high[bar]);
        EXPECT_DOUBLE_EQ(daylightBarSwing(bar, 1.5 * period), (low[bar] + high[bar]) / 2);
        EXPECT_DOUBLE_EQ(daylightBarSwing(bar, 2 * period), low[bar]);
        // The swing repeats after two periods, so an odd number of them ends at the high point,
        // here the seventh as well as the first.
        EXPECT_DOUBLE_EQ(daylightBarSwing(bar, 7 * period), high[bar]);
        // Eased: a quarter of the way in, an eighth of the distance.
        EXPECT_DOUBLE_EQ(daylightBarSwing(bar, period / 4), low[bar] + (high[bar] - low[bar]) / 8);
    }
    // The three periods differ, so the bars drift against each other instead of rising together.
    EXPECT_EQ(daylightBarPeriodMs(0), 520);
    EXPECT_EQ(daylightBarPeriodMs(1), 610);
    EXPECT_EQ(daylightBarPeriodMs(2), 470);
}

TEST(ListRules, BarsSearchBarAndPlayerMath) {
    // With the first flag off, the second one makes no difference.
    EXPECT_EQ(daylightBarFactors(false, false), (std::array{0.55, 1.0, 0.75}));
    EXPECT_EQ(daylightBarFactors(false, true), (std::array{0.55, 1.0, 0.75}));
    EXPECT_EQ(daylightBarFactors(true, false), (std::array{0.45, 1.0, 0.6}));
    EXPECT_EQ(daylightBarFactors(true, true), (std::array{1.0, 0.5, 0.95}));
    // The height is 0.3 of the size up to a limit: 44 gives 13.2, while 120 would give 36 and is
    // held at 22.
    EXPECT_DOUBLE_EQ(daylightBarsHeight(44), 13.2);
    EXPECT_DOUBLE_EQ(daylightBarsHeight(120), 22);

    struct Clear {
        bool focused;
        const char *text;
        bool close, shows;
    };
    // Focus, text or the close flag is enough by itself to show the button; with none of them it
    // is hidden.
    for (const Clear c : {Clear{false, "", false, false}, Clear{false, "a", false, true},
                          Clear{true, "", false, true}, Clear{false, "", true, true}}) {
        EXPECT_EQ(searchBarShowsClear(c.focused, QString::fromLatin1(c.text), c.close), c.shows)
            << c.focused << c.text << c.close;
    }

    // Pause and play need both the first flag and a known state. While either is missing, the
    // button can only stop.
    EXPECT_EQ(miniPlayerButton(false, std::nullopt), u"stop"_s);
    EXPECT_EQ(miniPlayerButton(true, std::nullopt), u"stop"_s);
    EXPECT_EQ(miniPlayerButton(false, true), u"stop"_s);
    EXPECT_EQ(miniPlayerButton(true, true), u"pause"_s);
    EXPECT_EQ(miniPlayerButton(true, false), u"play"_s);
    // An unknown progress draws nothing, and values outside 0 to 1 are held at the ends, so the
    // fill cannot leave its track.
    EXPECT_EQ(progressFillWidth(std::nullopt, 300), 0);
    EXPECT_EQ(progressFillWidth(1.5, 300), 300);
    EXPECT_EQ(progressFillWidth(-0.2, 300), 0);
    EXPECT_EQ(progressFillWidth(0.5, 300), 150);

    struct Scrub {
        double fraction, fill, knob;
    };
    // The knob starts 7 before the end of the fill and is held at 0: half of 200 fills 100 and
    // puts the knob at 93, while 0.02 fills 4 and would put it at -3. Fractions outside 0 to 1 are
    // clamped first.
    for (const Scrub s :
         {Scrub{0, 0, 0}, Scrub{0.5, 100, 93}, Scrub{2, 200, 193}, Scrub{-1, 0, 0}, Scrub{0.02, 4, 0}}) {
        const auto g = scrubberGeometry(s.fraction, 200);
        EXPECT_DOUBLE_EQ(g.fill, s.fill) << s.fraction;
        EXPECT_DOUBLE_EQ(g.knobX, s.knob) << s.fraction;
    }
    EXPECT_FALSE(resumeTileIsWordmark(u"rb-12"_s));
    EXPECT_TRUE(resumeTileIsWordmark(u"m3u-12"_s));
    // The height is written with one decimal place.
    EXPECT_EQ(footerDiagnostic(84), u"[FavList] chrome-reserve footer height=84.0"_s);
    EXPECT_EQ(footerDiagnostic(0), QString()) << "no inset is right where the chrome sits below the list";
}

// The result follows the given order and keeps the genres that some channel has. "Blues" is
// missing from the order and drops out, while "Pop" stands in it twice and comes back twice.
TEST(ListRules, AvailableGenres) {
    const QStringList order{u"Pop"_s, u"Rock"_s, u"Jazz"_s, u"Pop"_s};
    EXPECT_EQ(availableGenres(order, {}), QStringList());
    EXPECT_EQ(availableGenres(order, {{u"1"_s, {u"Rock"_s}}}), QStringList{u"Rock"_s});
    EXPECT_EQ(availableGenres(order, {{u"1"_s, {u"Pop"_s}}, {u"2"_s, {u"Jazz"_s, u"Blues"_s}}}),
              (QStringList{u"Pop"_s, u"Jazz"_s, u"Pop"_s}));
}

// The row is kept between 0 and count - 1. An empty list and keys that do not move the row give no
// value, which differs from row 0.
TEST(ListRules, KeysMoveTheCurrentRowWithinTheList) {
    struct Case {
        int key, current, count;
        std::optional<int> row;
    };
    const Case cases[] = {
        {Qt::Key_Down, 3, 10, 4},
        {Qt::Key_Up, 3, 10, 2},
        {Qt::Key_Up, 0, 10, 0},
        {Qt::Key_Down, 9, 10, 9}, // never past an end
        {Qt::Key_Down, -1, 10, 0},
        {Qt::Key_Up, -1, 10, 0}, // no current row: the first
        {Qt::Key_PageDown, 3, 100, 9},
        {Qt::Key_PageUp, 12, 100, 6},
        {Qt::Key_PageDown, 97, 100, 99},
        {Qt::Key_PageUp, 4, 100, 0},
        {Qt::Key_Home, 50, 100, 0},
        {Qt::Key_End, 5, 100, 99},
        {Qt::Key_Down, 0, 0, std::nullopt},
        {Qt::Key_Left, 3, 10, std::nullopt},
        {Qt::Key_Return, 3, 10, std::nullopt},
    };
    // With six rows to a page, Page Down from 3 gives 9, and from 97 it would give 103 and is held
    // at 99.
    for (const Case &c : cases)
        EXPECT_EQ(keyboardRow(c.key, c.current, c.count, 6), c.row)
            << c.key << " from " << c.current << " of " << c.count;
    // A page size of 0 would otherwise leave the key without effect; it counts as 1, so 3 becomes
    // 4.
    EXPECT_EQ(keyboardRow(Qt::Key_PageDown, 3, 10, 0), 4) << "a page is at least one row";
}

// The filter gives indexes into the names, in their order, not the names themselves.
TEST(ChannelSearch, FindsNamesContainingTheTextIgnoringCase) {
    ChannelSearch search;
    search.setNames({u"Hits One"_s, u"Deep HITS"_s, u"Café Jazz"_s, u"Cafe Blues"_s});
    EXPECT_EQ(search.filter(u"hits"_s), (QList<int>{0, 1}));
    EXPECT_EQ(search.filter(u"CAFÉ"_s), QList<int>{2}); // accents still count
    // Text made of spaces counts as no text and keeps the whole list, as the empty string does.
    EXPECT_EQ(search.filter(u" "_s), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(search.filter(QString()).size(), 4);
    EXPECT_TRUE(search.filter(u"xyz"_s).isEmpty());
}

namespace {

// A model of six channels with ids "0" to "5", watched by Qt's model tester, which checks the
// model's signals and data against the rules for item models whenever it changes.
class ModelTest : public RowsTest {
protected:
    void SetUp() override {
        RowsTest::SetUp();
        // Attached before the channels are set, so that first change is checked too. In Fatal mode
        // a broken rule ends the program instead of adding a test failure.
        tester_ = std::make_unique<QAbstractItemModelTester>(
            &model_, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QList<Channel> channels;
        for (int i = 0; i < 6; ++i)
            channels.append(channel(QString::number(i), u"Channel %1"_s.arg(i)));
        model_.setChannels(channels);
    }
    // Rows announced by dataChanged since the spy started, in order.
    static QList<int> rows(const QSignalSpy &spy) {
        QList<int> out;
        for (const auto &args : spy)
            for (int r = args[0].toModelIndex().row(); r <= args[1].toModelIndex().row(); ++r)
                out.append(r);
        return out;
    }
    QVariant data(int row, ChannelListModel::Role role) const { return model_.data(model_.index(row), role); }

    // Declared before the tester, which watches it, so the tester is destroyed first.
    ChannelListModel model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

} // namespace

// A view redraws what dataChanged names, so a missing row stays stale and an extra one costs work.
// The spy is cleared between steps to keep the signals of one step out of the next.
TEST_F(ModelTest, InputChangesAnnounceExactlyTheRowsTheyTouch) {
    QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model_, &QAbstractItemModel::modelReset);
    model_.setCurrentChannelId(u"2"_s);
    EXPECT_EQ(rows(changed), QList<int>{2});
    EXPECT_TRUE(data(2, ChannelListModel::IsPlayingRole).toBool());
    changed.clear();
    // The row that stops playing has to be redrawn too, so the old and the new one are both
    // announced.
    model_.setCurrentChannelId(u"4"_s);
    EXPECT_EQ(rows(changed), (QList<int>{2, 4}));

    changed.clear();
    // The second key belongs to no channel in the list and must not announce anything.
    model_.setFavorites({app::channelFavoriteKey(model_.channels()[1]), u"nobody"_s});
    EXPECT_EQ(rows(changed), QList<int>{1});
    EXPECT_TRUE(data(1, ChannelListModel::IsFavoriteRole).toBool());

    changed.clear();
    QHash<QString, MCTrack> mc{{u"3"_s, mcTrack(u"Song"_s, u"A"_s)}};
    model_.setMcTracks(mc);
    EXPECT_EQ(rows(changed), QList<int>{3});
    // Standard rows can shimmer until the feed counts as loaded, so the flag is set before the
    // subtitle is read.
    model_.setXmStoreLoaded(true);
    EXPECT_EQ(data(3, ChannelListModel::SubtitleRole).toString(), u"Song  ·  A"_s);
    changed.clear();
    model_.setMcTracks(mc); // nothing changed
    EXPECT_TRUE(changed.isEmpty());

    // A feed tick announces only the channels whose entry changed.
    QHash<QString, XMFeedEntry> feed;
    // Feed entries are found by the slug of the channel's name, not by its id.
    for (int i : {0, 5})
        feed.insert(app::LogoCache::xmSlug(u"Channel %1"_s.arg(i)),
                    feedEntry(u"x"_s, u"T%1"_s.arg(i), {u"A"_s}));
    changed.clear();
    model_.setNowPlaying(feed);
    EXPECT_EQ(rows(changed).size(), 2);
    // Changes one entry in the test's own copy of the map; the entry for channel 0 is sent again
    // unchanged and must stay quiet.
    feed[app::LogoCache::xmSlug(u"Channel 5"_s)].track.title = u"Next"_s;
    changed.clear();
    model_.setNowPlaying(feed);
    EXPECT_EQ(rows(changed), QList<int>{5});

    changed.clear();
    model_.setEpgMap({{u"1"_s, {guide(u"News"_s)}}});
    EXPECT_EQ(rows(changed), QList<int>{1});
    // A reset would make a view drop its place and rebuild its rows, so none of the input changes
    // above may cause one.
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(ModelTest, MoveRolesAndRowLookup) {
    // Row 2 has neighbours on both sides, so the one reason it cannot move is that the model is
    // not reorderable yet.
    EXPECT_FALSE(data(2, ChannelListModel::CanMoveUpRole).toBool());
    model_.setReorderable(true);
    EXPECT_FALSE(data(0, ChannelListModel::CanMoveUpRole).toBool());
    EXPECT_TRUE(data(0, ChannelListModel::CanMoveDownRole).toBool());
    EXPECT_FALSE(data(5, ChannelListModel::CanMoveDownRole).toBool());
    // The answer is the pair of row and insertion index that a move request takes, counted before
    // the move; it is empty when the row cannot move that way.
    EXPECT_EQ(model_.moveDown(u"2"_s), (QVariantList{2, 4}));
    EXPECT_EQ(model_.moveUp(u"2"_s), (QVariantList{2, 1}));
    EXPECT_TRUE(model_.moveUp(u"0"_s).isEmpty());
    EXPECT_EQ(model_.rowOf(u"3"_s), 3);
    EXPECT_EQ(model_.rowOf(u"missing"_s), -1);
    QSignalSpy reset(&model_, &QAbstractItemModel::modelReset);
    model_.setChannels({});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model_.count(), 0);
}

// The caller applies a drag or Move Up / Move Down by sending its reordered list: that is announced as
// the move of one row (a view keeps its place), anything else as a reset.
TEST_F(ModelTest, ANewListWithOneRowMovedMovesThatRow) {
    // Rows can only have Move Up and Move Down when the model is reorderable, and the test
    // compares these flags before and after.
    model_.setReorderable(true);
    model_.setXmStoreLoaded(true);
    const QList<Channel> original = model_.channels();
    struct Case {
        const char *what;
        std::vector<int> order;  // the new list, by rows of the original
        int source, destination; // the announced move; -1: a reset
    };
    // Destinations are insertion indexes counted before the move: row 1 placed behind row 4 is
    // announced as 1 to 5. Swapped neighbours could be read as either row moving; the model
    // announces the upper one going down, 2 to 4.
    const Case cases[] = {
        {"down", {0, 2, 3, 4, 1, 5}, 1, 5},
        {"up", {0, 4, 1, 2, 3, 5}, 4, 1},
        {"neighbours", {0, 1, 3, 2, 4, 5}, 2, 4},
        {"first to last", {1, 2, 3, 4, 5, 0}, 0, 6},
        {"last to first", {5, 0, 1, 2, 3, 4}, 5, 0},
        {"two rows swapped far apart", {5, 1, 2, 3, 4, 0}, -1, -1},
        {"two rows moved", {1, 0, 2, 3, 5, 4}, -1, -1},
        {"the same list", {0, 1, 2, 3, 4, 5}, -1, -1},
        {"a row fewer", {0, 2, 3, 4, 1}, -1, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Starts each case from the same list. The spies are created further down, so this change
        // is not counted.
        model_.setChannels(original);
        model_.setCurrentChannelId(u"1"_s);
        // Row 1's look is worked out before the move, with its track.
        model_.setMcTracks({{u"1"_s, mcTrack(u"Song"_s, u"A"_s)}});
        // Reading the subtitle makes the model work the look out now, so a look that stayed with
        // the row number instead of the channel would show up after the move.
        ASSERT_EQ(data(1, ChannelListModel::SubtitleRole).toString(), u"Song  ·  A"_s);
        QList<Channel> next;
        for (int row : k.order)
            next.append(original[row]);
        // Kept by channel id, because the row numbers mean something else after the move.
        QHash<QString, std::pair<bool, bool>> flags; // Move Up / Move Down by channel before
        for (int row = 0; row < int(original.size()); ++row)
            flags[original[row].id] = {data(row, ChannelListModel::CanMoveUpRole).toBool(),
                                       data(row, ChannelListModel::CanMoveDownRole).toBool()};
        QSignalSpy moved(&model_, &QAbstractItemModel::rowsMoved);
        QSignalSpy reset(&model_, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);
        QSignalSpy currentRow(&model_, &ChannelListModel::currentRowChanged);
        model_.setChannels(next);
        const int playing = int(next.indexOf(original[1]));
        EXPECT_EQ(model_.currentRow(), playing); // the playing highlight follows its row
        // The signal is expected only when the number changes: in "neighbours" channel 1 stays at
        // row 1, while in "up" it goes from 1 to 2.
        EXPECT_EQ(currentRow.count(), playing == 1 ? 0 : 1);
        if (k.source < 0) {
            EXPECT_EQ(moved.count(), 0);
            EXPECT_EQ(reset.count(), 1);
        } else {
            ASSERT_EQ(moved.count(), 1);
            EXPECT_EQ(reset.count(), 0);
            // The arguments of rowsMoved are source parent, first row, last row, destination
            // parent and destination row, so 1 and 4 are the row and its destination.
            EXPECT_EQ(moved[0][1].toInt(), k.source);
            EXPECT_EQ(moved[0][4].toInt(), k.destination);
            // A row whose menu items change is announced.
            for (int row = 0; row < int(next.size()); ++row) {
                // Worked out from the new place alone. In "first to last", channel 0 could only
                // move down and now can only move up, so row 5 must be announced.
                const std::pair now{row > 0, row < int(next.size()) - 1};
                if (now != flags[next[row].id]) {
                    EXPECT_TRUE(rows(changed).contains(row)) << row;
                }
            }
        }
        // Fatal, because the loop below reads the model's rows by positions of the new list.
        ASSERT_EQ(model_.channels(), next);
        for (int row = 0; row < int(next.size()); ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(data(row, ChannelListModel::ChannelIdRole).toString(), next[row].id);
            EXPECT_EQ(model_.rowOf(next[row].id), row);
            // Channel 1 is the one with a track, so its subtitle must go along with it and leave
            // nothing behind at its old row.
            EXPECT_EQ(data(row, ChannelListModel::SubtitleRole).toString(),
                      next[row].id == u"1"_s ? u"Song  ·  A"_s : QString());
            EXPECT_EQ(data(row, ChannelListModel::CanMoveUpRole).toBool(), row > 0);
            EXPECT_EQ(data(row, ChannelListModel::CanMoveDownRole).toBool(), row < int(next.size()) - 1);
        }
        // Puts the model's inputs back, so the next case sets the track and the playing channel
        // anew instead of meeting them unchanged.
        model_.setMcTracks({});
        model_.setCurrentChannelId(std::nullopt);
    }
}

TEST_F(ModelTest, RadioRowsShowATrackOnlyWhilePlaying) {
    model_.setKind(ChannelListModel::Kind::Radio);
    model_.setChannels({channel(u"rb-1"_s, u"One"_s, {}, u"jazz"_s), channel(u"rb-2"_s, u"Two"_s)});
    // The track is known to the model from here on, yet the row goes on showing its catName until
    // the station plays.
    model_.setMcTracks({{u"rb-1"_s, mcTrack(u"Tune"_s, u"Band"_s)}});
    EXPECT_EQ(data(0, ChannelListModel::SubtitleRole).toString(), u"jazz"_s);
    QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);
    model_.setCurrentChannelId(u"rb-1"_s);
    // Starting the station changes both the highlight and the subtitle of row 0, and one
    // announcement covers them.
    EXPECT_EQ(rows(changed), QList<int>{0});
    EXPECT_EQ(data(0, ChannelListModel::SubtitleRole).toString(), u"Tune  ·  Band"_s);
}

// Follows a list from its first appearance over the reply to a second appearance, with a fake
// client so that requests can be counted and answered by hand.
TEST(RadioListBindingTest, AsksForThePopularListOnlyWhenEmpty) {
    app::FakeHttpClient http;
    app::FakeClock clock;
    app::RadioBrowserStore store(http, clock, u"http://127.0.0.1:9"_s);
    RadioListBinding binding(store);
    binding.appeared();
    ASSERT_EQ(http.sent().size(), 1);
    const QString url = http.sent()[0].url.toString();
    // The 50 most popular of the user's region, or of the whole directory without one.
    EXPECT_TRUE(url.contains(u"/json/stations/topclick/50"_s) || url.contains(u"limit=80"_s))
        << url.toStdString();
    EXPECT_TRUE(binding.isLoading());
    // Answers the first request sent, with a list of one station.
    http.respond(
        0,
        app::HttpResult(app::HttpResponse{
            200,
            {},
            R"([{"stationuuid":"u1","name":"One","url_resolved":"http://s/1","favicon":"","country":"","tags":"jazz","clickcount":5}])"}));
    // The reply is handled later than respond() returns, so the test waits until the station has
    // reached the model.
    ASSERT_TRUE(test::waitUntil([&] { return binding.model()->count() == 1; }));
    EXPECT_FALSE(binding.isLoading());
    // The list is no longer empty, so appearing again must leave the number of requests at one.
    binding.appeared();
    EXPECT_EQ(http.sent().size(), 1);
}
