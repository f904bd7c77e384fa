// The main window's layout rules: the layout for a look, column widths and minimum sizes, search
// prompts, notice order, the bottom tab bar's overflow and the small texts of the window's pages.
#include "Marlune/window/WindowRules.h"

#include <gtest/gtest.h>

using namespace marlune::window;
using namespace Qt::StringLiterals;

// A request for tabs wins over the look: both tab rows expect the same layout and the same 420 x
// 580 minimum, whatever the daylight flag says.
TEST(WindowRules, LayoutFollowsTheLookAndTheCommandLine) {
    struct Case {
        bool tabRequested;
        bool daylight;
        Layout layout;
        QSize minimum;
    } const cases[] = {
        {false, true, Layout::threeColumn, {980, 580}},
        {false, false, Layout::twoColumn, {900, 580}},
        {true, true, Layout::tab, {420, 580}},
        {true, false, Layout::tab, {420, 580}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(layoutName(c.layout).toStdString());
        EXPECT_EQ(chooseLayout(c.tabRequested, c.daylight), c.layout);
        EXPECT_EQ(minimumWindowSize(c.layout), c.minimum);
    }
    const ColumnWidth threeSidebar = sidebarWidth(Layout::threeColumn);
    // The three widths are compared as one array, so a failure prints minimum, ideal and maximum
    // together; the extra parentheses keep the macro from splitting at the commas.
    EXPECT_EQ((std::array{threeSidebar.min, threeSidebar.ideal, threeSidebar.max}),
              (std::array{170.0, 200.0, 260.0}));
    // The ideal widths feed the sum at the end of this test: 200 + 340 + 300 for the detail column
    // is 840, which fits in the 980 minimum.
    const ColumnWidth threeContent = contentWidth(Layout::threeColumn);
    EXPECT_EQ((std::array{threeContent.min, threeContent.ideal, threeContent.max}),
              (std::array{280.0, 340.0, 460.0}));
    const ColumnWidth twoSidebar = sidebarWidth(Layout::twoColumn);
    EXPECT_EQ((std::array{twoSidebar.min, twoSidebar.ideal, twoSidebar.max}),
              (std::array{260.0, 320.0, 400.0}));
    // Every column's minimums leave the detail column room inside the smallest window.
    for (Layout layout : {Layout::threeColumn, Layout::twoColumn})
        EXPECT_LT(sidebarWidth(layout).ideal + contentWidth(layout).ideal + 300,
                  minimumWindowSize(layout).width());
}

// A prompt is returned only for tabs 0, 4 and 5; an absent prompt means that the tab has no search
// field. An unknown tab such as 42 is treated as one without search.
TEST(WindowRules, SplitSearchFieldOnSatelliteCustomAndRadioOnly) {
    struct Case {
        int tab;
        std::optional<QString> prompt;
    } const cases[] = {
        {0, u"Search Satellite"_s}, {5, u"Search Custom"_s}, {4, u"Search 1,234 stations"_s},
        {1, std::nullopt},          {2, std::nullopt},       {3, std::nullopt},
        {6, std::nullopt},          {7, std::nullopt},       {42, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tab);
        // Tabs without a prompt are given a title and a station text too, which shows that the tab
        // number alone decides. Radio uses the third argument whole, while the other two build
        // "Search" plus the title.
        const QString title = c.tab == 0 ? u"Satellite"_s : u"Custom"_s;
        EXPECT_EQ(splitSearchPrompt(c.tab, title, u"Search 1,234 stations"_s), c.prompt);
    }
    WindowRules rules;
    // The object's method, callable with variants, turns an absent prompt into an invalid
    // QVariant, which QML sees as undefined.
    EXPECT_FALSE(rules.splitSearchPrompt(2, u"Favorites"_s, u"x"_s).isValid());
    EXPECT_EQ(rules.splitSearchPrompt(0, u"Sirius"_s, u"x"_s).toString(), u"Search Sirius"_s);
}

// The line needs all three conditions: tab 0 or 5, a search text that is not empty, and no row
// shown. Each of the last four rows breaks one of them and expects an empty line.
TEST(WindowRules, ASearchThatLeavesTheSatelliteOrCustomListEmptySaysSo) {
    struct Case {
        int tab;
        const char *search;
        int shown;
        const char *line;
    } const cases[] = {
        {0, "zzz", 0, "No matches."},
        {5, "zzz", 0, "No matches."},
        {0, "hits", 3, ""},
        {0, "", 0, ""},
        {4, "zzz", 0, ""},
        {2, "zzz", 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(searchMissLine(c.tab, QString::fromUtf8(c.search), c.shown), QString::fromUtf8(c.line))
            << c.tab << " " << c.search;
}

TEST(WindowRules, TabLayoutPagesOfChannelListsAreTintedInTheDarkLooks) {
    for (int tab = 0; tab < 8; ++tab) {
        // Tabs 3, 6 and 7 are the pages that do not consist of a channel list, so they stay
        // untinted even in a dark look.
        const bool listPage = tab != 3 && tab != 6 && tab != 7;
        EXPECT_EQ(tabPageTinted(tab, false, false), listPage) << tab; // dark, classic
        EXPECT_FALSE(tabPageTinted(tab, false, true)) << tab;         // light
        EXPECT_FALSE(tabPageTinted(tab, true, true)) << tab;          // paper
    }
}

TEST(WindowRules, AnAmpersandInAMenuItemIsDrawnNotReadAsAMnemonic) {
    EXPECT_EQ(menuText(u"Jazz & Classical"_s), u"Jazz && Classical"_s);
    // Every ampersand is doubled, including those that already stand in pairs: three in the input
    // become six. Qt draws each pair as one, so the user reads the text exactly as it was given.
    EXPECT_EQ(menuText(u"R&B && Soul"_s), u"R&&B &&&& Soul"_s);
    EXPECT_EQ(menuText(u"Pop"_s), u"Pop"_s);
}

TEST(WindowRules, NoticesStackPlayerSpeakerFriendSettingsAndAnEmptyTextStillShows) {
    // Reduces the banners to their sources, so the cases below compare which notices appear and in
    // what order without repeating the texts.
    auto sources = [](const QList<BannerItem> &banners) {
        QList<Banner> out;
        for (const auto &b : banners)
            out << b.source;
        return out;
    };
    EXPECT_EQ(sources(noticeBanners(u"a"_s, u"b"_s, u"c"_s)),
              (QList{Banner::player, Banner::speaker, Banner::friendNotice}));
    EXPECT_EQ(sources(noticeBanners(u"a"_s, std::nullopt, u"c"_s, u"d"_s)),
              (QList{Banner::player, Banner::friendNotice, Banner::settings}));
    EXPECT_EQ(sources(noticeBanners(std::nullopt, std::nullopt, std::nullopt, u"d"_s)),
              (QList{Banner::settings}));
    EXPECT_EQ(sources(noticeBanners(std::nullopt, u"b"_s, std::nullopt)), (QList{Banner::speaker}));
    // Presence is decided by the optional, not by the text: a null QString still makes a banner,
    // while std::nullopt makes none.
    EXPECT_EQ(sources(noticeBanners(QString(), std::nullopt, std::nullopt)), (QList{Banner::player}));
    EXPECT_TRUE(noticeBanners(std::nullopt, std::nullopt, std::nullopt).isEmpty());

    WindowRules rules;
    // The variant form keeps the same distinction: an invalid QVariant means no notice, whereas an
    // empty string gives a banner with empty text. The first source is therefore left out and the
    // second is kept.
    const QVariantList banners = rules.noticeBanners(QVariant(), u""_s, u"Alex is listening"_s);
    ASSERT_EQ(banners.size(), 2);
    EXPECT_EQ(banners[0].toMap()[u"source"_s], u"speaker"_s);
    EXPECT_EQ(banners[0].toMap()[u"text"_s], u""_s);
    // The text form is "friend", although the enumerator is friendNotice; `friend` is a reserved
    // word in C++.
    EXPECT_EQ(banners[1].toMap()[u"source"_s], u"friend"_s);
    EXPECT_EQ(banners[1].toMap()[u"text"_s], u"Alex is listening"_s);
    const QVariantList withSettings =
        rules.noticeBanners(QVariant(), QVariant(), QVariant(), u"Marlune can't save its settings"_s);
    ASSERT_EQ(withSettings.size(), 1);
    EXPECT_EQ(withSettings[0].toMap()[u"source"_s], u"settings"_s);
    EXPECT_EQ(withSettings[0].toMap()[u"text"_s], u"Marlune can't save its settings"_s);
}

// When the tabs outnumber the places, one place goes to the More button and the rest go to the
// first tabs. Shown and overflow together hold each tab once, and the overflow keeps the original
// order.
TEST(WindowRules, BottomTabBarKeepsTheActiveTabInView) {
    const QList<int> eight{10, 11, 12, 13, 14, 15, 16, 17};
    // With eight tabs, five places and 15 active, four ordinary places hold 10 to 13; 15 lies
    // beyond them, so it takes the last one and 13 moves to the front of the overflow, giving 13,
    // 14, 16, 17.
    struct Case {
        const char *name;
        QList<int> tabs;
        int active;
        int maxVisible;
        QList<int> shown;
        QList<int> overflow;
    } const cases[] = {
        {"five fit", {1, 2, 3, 4, 5}, 1, 5, {1, 2, 3, 4, 5}, {}},
        {"six need More", {1, 2, 3, 4, 5, 6}, 1, 5, {1, 2, 3, 4}, {5, 6}},
        {"active in view", eight, 11, 5, {10, 11, 12, 13}, {14, 15, 16, 17}},
        {"active in overflow", eight, 15, 5, {10, 11, 12, 15}, {13, 14, 16, 17}},
        {"one place, active hidden", {1, 2, 3}, 2, 1, {2}, {1, 3}},
        {"one place, no active", {1, 2, 3}, 9, 1, {}, {1, 2, 3}},
        {"no tabs", {}, 0, 5, {}, {}},
    };
    // With a single place More would leave no room, yet an active tab is still shown; an active
    // number that is not among the tabs displaces nothing and leaves the shown list empty.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TabBarSplit split = splitTabBar(c.tabs, c.active, c.maxVisible);
        EXPECT_EQ(split.shown, c.shown);
        EXPECT_EQ(split.overflow, c.overflow);
    }
}

TEST(WindowRules, PageTexts) {
    EXPECT_EQ(
        favoritesEmptyDescription(true),
        u"Click \u2022\u2022\u2022 on any channel and choose Add to Favorites. The same menu moves them up or down here."_s);
    EXPECT_EQ(favoritesEmptyDescription(false),
              u"Click the star on any channel. Right-click one here to move it up or down."_s);
    // The audio-output sheet explains itself only where it has a channel but no picker to offer.
    EXPECT_EQ(outputSheetHint(true, false),
              u"Turn on Sonos in Settings > Playback to send it to a speaker"_s);
    // The other three combinations give an empty text, so a caller can hide the hint by testing
    // for emptiness.
    EXPECT_EQ(outputSheetHint(true, true), QString());
    EXPECT_EQ(outputSheetHint(false, false), QString());
    EXPECT_EQ(outputSheetHint(false, true), QString());
}

TEST(WindowRules, OnlyTheActiveListOutsideDaylightScrollsToTheResumedChannel) {
    // The arguments are the channel to resume, the list's tab, the active tab and the daylight
    // flag. Each later row changes one of them from this case, and any single change is enough to
    // cancel the scroll.
    EXPECT_EQ(restoreScrollTarget(u"42"_s, 0, 0, false), u"42"_s);
    EXPECT_EQ(restoreScrollTarget(u"42"_s, 0, 0, true), std::nullopt);    // Daylight looks
    EXPECT_EQ(restoreScrollTarget(u"42"_s, 1, 0, false), std::nullopt);   // another tab's list
    EXPECT_EQ(restoreScrollTarget(QString(), 0, 0, false), std::nullopt); // nothing to resume
}

TEST(WindowRules, MiniPlayerLinesForSongsAndStations) {
    using Lines = std::pair<QString, std::optional<QString>>;
    // A channel named "Hits 1" with an album, a display name of its own, and the song the feeds know.
    const auto lines = [](const QString &id, const QString &album, const QString &display,
                          const QString &song, const QString &artist) {
        // The channel's own name is fixed at "Hits 1", so wherever that text appears in a result
        // it came from the raw name and not from the display name.
        const MiniPlayerTexts texts = miniPlayerTexts(id, u"Hits 1"_s, album, display, song, artist);
        return Lines{texts.title, texts.subtitle};
    };
    // A library song: its name over its album (none without one), whatever the feeds say.
    EXPECT_EQ(lines(u"mrl-9"_s, u"Blue"_s, {}, u"Song"_s, u"Band"_s), Lines(u"Hits 1"_s, u"Blue"_s));
    // An empty album becomes an absent subtitle rather than an empty one, so no blank second line
    // is asked for.
    EXPECT_EQ(lines(u"mrl-9"_s, {}, {}, u"Song"_s, u"Band"_s), Lines(u"Hits 1"_s, std::nullopt));
    // A station: the song over "station · artist", the station alone without an artist or a song.
    EXPECT_EQ(lines(u"ch-1"_s, u"Pop"_s, {}, u"Song"_s, u"Band"_s),
              Lines(u"Song"_s, u"Hits 1 \u00b7 Band"_s));
    EXPECT_EQ(lines(u"ch-1"_s, {}, {}, u"Song"_s, {}), Lines(u"Song"_s, u"Hits 1"_s));
    // An artist without a song is dropped; the station moves up to the title and there is no
    // second line.
    EXPECT_EQ(lines(u"ch-1"_s, {}, {}, {}, u"Band"_s), Lines(u"Hits 1"_s, std::nullopt));
    // A station's own display name replaces its raw name.
    EXPECT_EQ(lines(u"mc-4"_s, {}, u"Pop Hits"_s, u"Song"_s, u"Band"_s),
              Lines(u"Song"_s, u"Pop Hits \u00b7 Band"_s));
    // With neither song nor artist the display name takes the title, just as the raw name does for
    // a station without one.
    EXPECT_EQ(lines(u"mc-4"_s, {}, u"Pop Hits"_s, {}, {}), Lines(u"Pop Hits"_s, std::nullopt));
}

TEST(WindowRules, PaperPageHeaders) {
    // The music and satellite headers carry the user's section name; the others are fixed.
    EXPECT_EQ(pageHeader(0, u"Sky"_s).eyebrow, u"Satellite"_s);
    EXPECT_EQ(pageHeader(0, u"Sky"_s).title, u"Sky"_s);
    EXPECT_EQ(pageHeader(1, u"Tunes"_s).eyebrow, u"Music channels"_s);
    EXPECT_EQ(pageHeader(1, u"Tunes"_s).title, u"Tunes"_s);
    // The section name passed in is ignored for this tab, in contrast to tabs 0 and 1.
    EXPECT_EQ(pageHeader(2, u"anything"_s).title, u"Favorites"_s);
    EXPECT_EQ(pageHeader(6, {}).eyebrow, u"Listening together"_s);
    EXPECT_EQ(pageHeader(7, {}).title, u"Marlune"_s);
    // A number without a page gives an empty header instead of failing, so a caller need not check
    // the range first.
    EXPECT_TRUE(pageHeader(9, u"x"_s).title.isEmpty());
}
