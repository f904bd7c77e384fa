// The tab rules: the stored order text, visible tabs, titles, symbols, the first tab, and the bottom
// chrome's search field.
#include "Marlune/model/TabRules.h"
#include "Marlune/platform/KeyValueFile.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::app::tabs;
using namespace Qt::StringLiterals;

// Pieces between commas that parse as signed 64-bit numbers keep their place, even when unknown or
// repeated. Tabs not named are then appended in the default order 0,1,4,5,7,2,3,6. So "+4,9,-1"
// gives 4, 9, -1 and then 0, 1, 5, 7, 2, 3, 6. Empty or wholly unusable text therefore yields the
// default order.
TEST(TabRules, ParseTabOrderCompletesTheStoredOrder) {
    const struct {
        const char *text;
        // Wider than a tab number needs, because parsing keeps the extremes of the 64-bit range.
        QList<qint64> expected;
    } cases[] = {
        {"", {0, 1, 4, 5, 7, 2, 3, 6}},
        {",,,", {0, 1, 4, 5, 7, 2, 3, 6}},
        {"x, 1", {0, 1, 4, 5, 7, 2, 3, 6}},
        {"0,1,4,5,2,3,6", {0, 1, 4, 5, 2, 3, 6, 7}},
        // A piece with a space and a letter are dropped; tab 2 is appended among the missing tabs.
        {"6, 2,x,,3", {6, 3, 0, 1, 4, 5, 7, 2}},
        {"+4,9,-1", {4, 9, -1, 0, 1, 5, 7, 2, 3, 6}},
        {"2,2", {2, 2, 0, 1, 4, 5, 7, 3, 6}},
        {",7,", {7, 0, 1, 4, 5, 2, 3, 6}},
        // Only a sign, a trailing space, a value beyond 64 bits: dropped. The extremes of the range stay.
        {"+,-,3 ,99999999999999999999", {0, 1, 4, 5, 7, 2, 3, 6}},
        {"-9223372036854775808,9223372036854775807",
         {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), 0, 1, 4, 5, 7, 2, 3, 6}},
        {"9223372036854775808", {0, 1, 4, 5, 7, 2, 3, 6}},
        // Non-ASCII digits are no digits.
        {"\u0663", {0, 1, 4, 5, 7, 2, 3, 6}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseTabOrder(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// Works on the completed order, so tab 7 shows up even where the text does not list it. Numbers
// outside 0 to 7 are dropped here and not in parsing, while a repeated tab stays repeated. Tab 1
// needs the music choice and tab 3 needs plex; the hidden list tolerates junk pieces just as the
// order does. Hiding every tab gives an empty list, which callers must handle.
TEST(TabRules, VisibleTabsLeaveOutHiddenUnknownAndUnavailableTabs) {
    const struct {
        const char *order;
        const char *hidden;
        bool musicChoice;
        bool plex;
        QList<int> expected;
    } cases[] = {
        {"0,1,4,5,2,3,6", "", true, true, {0, 1, 4, 5, 2, 3, 6, 7}},
        {"0,1,4,5,2,3,6", "", false, false, {0, 4, 5, 2, 6, 7}},
        {"0,1,4,5,2,3,6", "0,2", true, true, {1, 4, 5, 3, 6, 7}},
        {"0,1,4,5,2,3,6", "0,2", false, false, {4, 5, 6, 7}},
        {"+4,9,-1", "", true, false, {4, 0, 1, 5, 7, 2, 6}},
        {"2,2", "", false, false, {2, 2, 0, 4, 5, 7, 6}},
        {"", "0,1,2,3,4,5,6,7", true, true, {}},
        {"", "x,,3", true, true, {0, 1, 4, 5, 7, 2, 6}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(visibleTabs(QString::fromUtf8(c.order), QString::fromUtf8(c.hidden), c.musicChoice, c.plex),
                  c.expected)
            << c.order << " / " << c.hidden;
}

TEST(TabRules, TitlesAndSymbols) {
    EXPECT_EQ(tabTitle(0, {}, {}), u"Satellite");
    EXPECT_EQ(tabTitle(1, {}, {}), u"Music");
    // A name of nothing but spaces counts as no name, so the default title returns.
    EXPECT_EQ(tabTitle(0, u"   "_s, {}), u"Satellite");
    EXPECT_EQ(tabTitle(0, u"  Sirius \n"_s, {}), u"Sirius");
    EXPECT_EQ(tabTitle(1, {}, u"\tMy Music "_s), u"My Music");
    const QStringList fixed{u"Favorites"_s, u"Plex"_s, u"Radio"_s, u"Custom"_s, u"Friends"_s, u"Marlune"_s};
    // Custom names apply to tabs 0 and 1 alone; the other tabs ignore both arguments. The list
    // starts at tab 2, hence the offset.
    for (int tab = 2; tab <= 7; ++tab)
        EXPECT_EQ(tabTitle(tab, u"x"_s, u"y"_s), fixed[tab - 2]);
    // Numbers on either side of the valid range give an empty title, and the symbol lookup below
    // falls back to a neutral one.
    EXPECT_EQ(tabTitle(8, {}, {}), u"");
    EXPECT_EQ(tabTitle(-1, {}, {}), u"");
    EXPECT_EQ(tabSystemImage(4), u"radio");
    EXPECT_EQ(tabSystemImage(7), u"externaldrive.connected.to.line.below");
    EXPECT_EQ(tabSystemImage(8), u"ellipsis");
}

// The same defaults object is queried before and after the names are written. A title cached at
// the first call would still read "Satellite" at the end.
TEST(TabRules, TitlesReadTheStoredSectionNamesAtEveryCall) {
    marlune::test::TempXdgDirs dirs;
    UserDefaults defaults(dirs.configHome() + u"/settings.json");
    EXPECT_EQ(sectionName(Section::satellite, defaults), u"Satellite");
    defaults.setValue(QLatin1String(kSatelliteNameKey), " Orbit ");
    defaults.setValue(QLatin1String(kMusicNameKey), 12); // not a text: the default
    EXPECT_EQ(sectionName(Section::satellite, defaults), u"Orbit");
    EXPECT_EQ(tabTitle(0, defaults), u"Orbit");
    EXPECT_EQ(tabTitle(1, defaults), u"Music");
}

TEST(TabRules, InitialTabAndKeepingTheActiveTabVisible) {
    const QList<int> visible{4, 5, 2, 6};
    // A requested tab that is not in the visible list falls back to the first visible one, here 4,
    // not to the lowest number.
    EXPECT_EQ(initialTab(-1, visible), 4);
    EXPECT_EQ(initialTab(2, visible), 2);
    EXPECT_EQ(initialTab(3, visible), 4); // hidden or unconfigured
    // This value is 4294967298, which would become 2 if cut to 32 bits, and 2 is visible. Getting
    // 4 proves that the comparison happens before any narrowing.
    EXPECT_EQ(initialTab(qint64(1) << 32 | 2, visible), 4);
    // With nothing visible there is no first entry to take, so the answer is 0.
    EXPECT_EQ(initialTab(2, {}), 0);
    EXPECT_EQ(keepActiveTabVisible(5, visible), 5);
    EXPECT_EQ(keepActiveTabVisible(3, visible), 4);
    EXPECT_EQ(keepActiveTabVisible(3, {}), 0);
}

// Favourites come first for a favourite channel, then the tab of its source. The first row has
// both visible and picks favourites.
TEST(TabRules, ARequestedChannelShowsItsFavouritesOrSourceTabWhenVisible) {
    const struct {
        bool favorite;
        int source;
        QList<int> visible;
        int expected;
    } cases[] = {
        {true, kSatellite, {0, 1, 2}, kFavorites},
        {false, kMusic, {0, 1, 2}, kMusic},
        {true, kRadio, {0, 4}, kRadio},   // favourites hidden: the source's tab
        {false, kMusic, {0, 2}, kCustom}, // nothing that holds it shows: the active tab stays
    };
    // The last argument is the tab active now, which comes back when neither candidate is visible.
    for (const auto &c : cases)
        EXPECT_EQ(requestedChannelTab(c.favorite, c.source, c.visible, kCustom), c.expected)
            << c.favorite << " " << c.source;
}

// Outside the paper look the tab decides, and tab 5 also needs custom channels. In the paper look
// the field must in addition be opened or already hold text, so a filter in use cannot disappear
// from view. Tab 2 stays without a field there even with both. Fields left out of a row keep their
// defaults, and designated initialisers must follow the declaration order of the struct.
TEST(TabRules, SearchBarFollowsTheTabAndTheLook) {
    const struct {
        SearchBarInputs in;
        bool visible;
    } cases[] = {
        {{.activeTab = 0}, true},
        {{.activeTab = 4}, false},
        {{.activeTab = 5}, false},
        {{.activeTab = 5, .hasCustomChannels = true}, true},
        {{.activeTab = 0, .paperLook = true}, false},
        {{.activeTab = 0, .paperLook = true, .paperSearchOpen = true}, true},
        {{.activeTab = 4, .paperLook = true, .searchTextEmpty = false}, true},
        {{.activeTab = 2, .paperLook = true, .paperSearchOpen = true, .searchTextEmpty = false}, false},
        {{.activeTab = 5, .paperLook = true, .paperSearchOpen = true}, false},
        {{.activeTab = 7, .paperLook = true, .paperSearchOpen = true, .hasLibraryServer = true}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(searchBarVisible(c.in), c.visible) << c.in.activeTab << (c.in.paperLook ? " paper" : "");
    EXPECT_EQ(searchPlaceholder(5, {}), u"Search custom channels");
    // The second argument supplies the wording for tab 4, where the text carries a count; the
    // other calls pass none and get a fixed text.
    EXPECT_EQ(searchPlaceholder(4, u"Search 12 stations"_s), u"Search 12 stations");
    EXPECT_EQ(searchPlaceholder(7, {}), u"Search songs");
    EXPECT_EQ(searchPlaceholder(2, {}), u"Search channels");
}
