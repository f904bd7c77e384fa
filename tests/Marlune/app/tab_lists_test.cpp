// The per-tab channel lists: search, genre, the favourites pool and the orders, with the real core
// behind the display names, slugs, canonical order and genres.
#include "Marlune/app/TabLists.h"
#include "Marlune/model/LogoCache.h"

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::app::tablists;
using namespace Qt::StringLiterals;

namespace {

// The id is repeated inside the URL and the two middle fields stay empty, so a search test can
// tell a match on the name from one on the address.
Channel ch(const QString &id, const QString &name) {
    return Channel{id, name, {}, {}, u"http://s.test/"_s + id};
}

// Keeps the order of the list, so one comparison with a QStringList checks both which channels
// came through and how they were sorted.
QStringList ids(const QList<Channel> &channels) {
    QStringList out;
    for (const Channel &c : channels)
        out.append(c.id);
    return out;
}

// Both now-playing sources start empty for every test and are filled by the test that needs them.
// The collation is pinned to US English so the expected orders do not depend on the locale of the
// machine.
class TabListsTest : public ::testing::Test {
protected:
    Collation collation{QLocale(QLocale::English, QLocale::UnitedStates)};
    QHash<QString, XMFeedEntry> feed;
    QHash<QString, SXMNowPlayingEntry> lookaround; // by channel id
    // The result points at feed and captures this instead of copying the maps. Entries inserted
    // later are therefore seen, and it must not outlive the fixture.
    FeedLookup lookup() {
        return FeedLookup{&feed, [this](const Channel &c) -> std::optional<SXMNowPlayingEntry> {
                              const auto it = lookaround.constFind(c.id);
                              return it == lookaround.cend() ? std::nullopt : std::optional(*it);
                          }};
    }
};

} // namespace

TEST_F(TabListsTest, SatelliteSearchTriesTheNameThenTheFeedThenTheLookAround) {
    const Channel pulse = ch(u"1"_s, u"The Pulse"_s);
    // The feed is keyed by the slug of the channel name, not by its id, so the key is computed
    // with the same helper instead of being written out.
    feed.insert(LogoCache::xmSlug(pulse.name),
                XMFeedEntry{u"x"_s, {u"Halo"_s, {u"Beyoncé"_s, u"Jay"_s}}, {}});
    const Channel octane = ch(u"2"_s, u"Octane"_s);
    // Octane has no feed entry, so a match on its song or artist can only come from here. The
    // fourth field holds "Show Name", and the query "show" has to find nothing.
    lookaround.insert(octane.id, SXMNowPlayingEntry{u"Given Up"_s, u"Linkin Park"_s, {}, u"Show Name"_s});
    // Case is ignored but accents count: "BEYONCÉ" finds Beyoncé and "beyonce" does not. Either
    // artist of an entry is enough, as "jay" shows. Octane's id "2" and its address "s.test" are
    // not searched, while "tane" matches in the middle of the name.
    const struct {
        Channel channel;
        const char *query;
        bool matches;
    } cases[] = {
        {pulse, "pulse", true},    {pulse, "HALO", true},      {pulse, "jay", true},
        {pulse, "beyonce", false}, {pulse, "BEYONCÉ", true},   {pulse, " ", true},
        {octane, "linkin", true},  {octane, "given up", true}, {octane, "show", false},
        {octane, "2", false},      {octane, "s.test", false},  {octane, "tane", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(satelliteMatches(c.channel, QString::fromUtf8(c.query), lookup()), c.matches)
            << c.channel.name.toStdString() << " / " << c.query;
}

TEST_F(TabListsTest, SatelliteListSearchesThenOrders) {
    // Only "SiriusXM Hits 1" is in the canonical lineup here. The two spellings of "my station"
    // sit at b and d so that a sort which disturbs equal names would show.
    const QList<Channel> store{ch(u"a"_s, u"PopRocks"_s), ch(u"b"_s, u"my station"_s),
                               ch(u"c"_s, u"SiriusXM Hits 1"_s), ch(u"d"_s, u"My Station"_s),
                               ch(u"e"_s, u"apple"_s)};
    const auto list = [&](const QString &search, SortOrder order) {
        return ids(satelliteChannels(store, search, order, lookup(), collation));
    };
    // The canonical lineup first, the rest in store order.
    EXPECT_EQ(list({}, SortOrder::provider), (QStringList{u"c"_s, u"a"_s, u"b"_s, u"d"_s, u"e"_s}));
    // Names that differ only in case keep their store order in both directions.
    EXPECT_EQ(list({}, SortOrder::az), (QStringList{u"e"_s, u"b"_s, u"d"_s, u"a"_s, u"c"_s}));
    // Descending order is a stable sort of its own, not the ascending list reversed: that would
    // put d before b.
    EXPECT_EQ(list({}, SortOrder::za), (QStringList{u"c"_s, u"a"_s, u"b"_s, u"d"_s, u"e"_s}));
    EXPECT_EQ(list(u"STATION"_s, SortOrder::za), (QStringList{u"b"_s, u"d"_s}));
    // A single space is a real query and is not trimmed away. It keeps the three names that
    // contain a space and drops PopRocks and apple.
    EXPECT_EQ(list(u" "_s, SortOrder::provider), (QStringList{u"c"_s, u"b"_s, u"d"_s}));
    EXPECT_EQ(list(u"hits"_s, SortOrder::provider), QStringList{u"c"_s});
}

TEST_F(TabListsTest, DaylightGenreFiltersOverTheWholeStoreGrouping) {
    const QList<Channel> store{ch(u"p"_s, u"The Pulse"_s), ch(u"r"_s, u"E Street Radio"_s),
                               ch(u"x"_s, u"Not A Lineup Name"_s)};
    // Leaves out r, as a search would. The genre groups are still built from the whole store given
    // as the second argument, while the first argument decides what may be shown.
    const QList<Channel> searched{store[0], store[2]};
    EXPECT_EQ(ids(visibleSatelliteChannels(searched, store, u"Pop"_s)), QStringList{u"p"_s});
    EXPECT_EQ(ids(visibleSatelliteChannels(store, store, u"Rock"_s)), QStringList{u"r"_s});
    EXPECT_EQ(ids(visibleSatelliteChannels(store, store, u"pop"_s)), QStringList{}); // exact match
    EXPECT_EQ(ids(visibleSatelliteChannels(store, store, u"Holiday"_s)), QStringList{});
    // Without a genre nothing is filtered, so even x, which belongs to no genre asked for here,
    // stays in the list.
    EXPECT_EQ(ids(visibleSatelliteChannels(store, store, std::nullopt)), ids(store));
}

// The genre menu narrows the split layouts in the Daylight looks, the chips the tab layout's paper
// page; a choice left from another layout or look narrows nothing.
TEST_F(TabListsTest, TheGenreOfTheLayoutAndLookNarrowsTheSatelliteList) {
    struct Case {
        bool tabLayout, daylight, paper;
        std::optional<QString> genre;
    };
    const Case cases[] = {
        {false, true, false, u"Rock"_s},     // split, Daylight: the menu's genre
        {false, false, true, std::nullopt},  // split, paper: no chips there, the menu's genre ignored
        {false, false, false, std::nullopt}, // split, classic
        {true, false, true, u"Jazz"_s},      // tabs, paper: the chips' genre
        {true, true, false, std::nullopt},   // tabs, Daylight
        {true, false, false, std::nullopt},  // tabs, classic
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.tabLayout) + std::to_string(c.daylight) + std::to_string(c.paper));
        // Every case offers the same two choices, Rock from the menu and Jazz from the chips, so
        // the answer shows which of them was consulted, if either.
        EXPECT_EQ(satelliteGenre({c.tabLayout, c.daylight, c.paper, u"Rock"_s, u"Jazz"_s}), c.genre);
    }
    // The chips express "All" as an empty string. It has to become no genre, because filtering by
    // an empty genre name would compare against it exactly and hide the channels.
    EXPECT_EQ(satelliteGenre({true, false, true, u"Rock"_s, QString()}), std::nullopt) << "All";
}

TEST_F(TabListsTest, MusicChoiceOrdersByDisplayNameWithTheEmptyNameFirst) {
    // The sort uses what remains of the name after "US: Music Choice": Pop for 1, nothing for 2
    // and Alternative for 3. Ascending gives 2, 3, 1, and the empty name moves to the end when the
    // order is descending.
    const QList<Channel> store{ch(u"1"_s, u"US: Music Choice Pop"_s), ch(u"2"_s, u"US: Music Choice"_s),
                               ch(u"3"_s, u"US: Music Choice Alternative"_s)};
    EXPECT_EQ(ids(musicChoiceChannels(store, SortOrder::provider, collation)), ids(store));
    EXPECT_EQ(ids(musicChoiceChannels(store, SortOrder::az, collation)),
              (QStringList{u"2"_s, u"3"_s, u"1"_s}));
    EXPECT_EQ(ids(musicChoiceChannels(store, SortOrder::za, collation)),
              (QStringList{u"1"_s, u"3"_s, u"2"_s}));
}

TEST_F(TabListsTest, CustomSearchesTheShownNameOnly) {
    const QList<Channel> store{ch(u"cst-zed"_s, u"Zed FM"_s), ch(u"cst-2"_s, u"US: Music Choice"_s),
                               ch(u"cpl-3"_s, u"US: Music Choice Blues"_s), ch(u"cst-4"_s, u"alpha"_s)};
    EXPECT_EQ(ids(customChannels(store, u"zed"_s, SortOrder::provider, collation)),
              QStringList{u"cst-zed"_s});
    // "cst" occurs in three of the ids but in no shown name, so the ids are not searched.
    EXPECT_EQ(ids(customChannels(store, u"cst"_s, SortOrder::provider, collation)), QStringList{});
    // "Blues" is the shown name; "Music Choice" is only in the raw name, except where the display name
    // is empty and the name itself is shown.
    EXPECT_EQ(ids(customChannels(store, u"music choice"_s, SortOrder::provider, collation)),
              QStringList{u"cst-2"_s});
    // The sort goes by the shown names: alpha, Blues, US: Music Choice, Zed FM. Sorted by raw
    // names, cpl-3 would come after cst-2 instead.
    EXPECT_EQ(ids(customChannels(store, {}, SortOrder::az, collation)),
              (QStringList{u"cst-4"_s, u"cpl-3"_s, u"cst-2"_s, u"cst-zed"_s}));
}

TEST_F(TabListsTest, FavouritesComeFromThePoolInTheUsersOrder) {
    const Channel hits = ch(u"101"_s, u"Hits One"_s);
    const Channel hitsAgain = ch(u"555"_s, u"hits one"_s); // another id, the same favourite key
    const Channel rock = ch(u"rb-9"_s, u"Rock Station"_s);
    const Channel rockSnapshot{u"rb-9"_s, u"Rock Station (saved)"_s, {}, {}, {}};
    const Channel jazz = ch(u"cst-j"_s, u"jazz"_s);
    const Channel song = ch(u"mrl-7"_s, u"Song"_s);
    // The pool may hold a channel more than once: hits is listed twice and rb-9 comes in two
    // copies. Each id comes out once, but 101 and 555 both stay because their ids differ although
    // they share a favourite key.
    const QList<Channel> pool{hits, rock, hitsAgain, rockSnapshot, jazz, song, hits};
    // A station's key here is its name in lower case without spaces, while the library song is
    // keyed by its id. The keys place rb-9 first, then mrl-7, then both channels called Hits One.
    const QStringList favorites{u"rockstation"_s, u"mrl-7"_s, u"hitsone"_s};
    QSet<QString> set(favorites.cbegin(), favorites.cend());
    set.insert(u"jazz"_s); // in the set but not in the ordered list: after every placed key

    EXPECT_EQ(ids(favoriteChannels(pool, favorites, set, SortOrder::provider, collation)),
              (QStringList{u"rb-9"_s, u"mrl-7"_s, u"101"_s, u"555"_s, u"cst-j"_s}));
    EXPECT_EQ(favoriteChannels(pool, favorites, set, SortOrder::provider, collation).first().name,
              u"Rock Station"); // the directory's copy, which comes first in the pool
    // Equal shown names keep the favourites order.
    EXPECT_EQ(ids(favoriteChannels({hitsAgain, hits, jazz}, {u"hitsone"_s, u"jazz"_s},
                                   {u"hitsone"_s, u"jazz"_s}, SortOrder::az, collation)),
              (QStringList{u"555"_s, u"101"_s, u"cst-j"_s}));
    // Song, Rock Station, jazz, then the two Hits One entries, which compare equal and so keep 101
    // before 555.
    EXPECT_EQ(ids(favoriteChannels(pool, favorites, set, SortOrder::za, collation)),
              (QStringList{u"mrl-7"_s, u"rb-9"_s, u"cst-j"_s, u"101"_s, u"555"_s}));
    // The set decides what is a favourite and the list only where it goes, so an empty set gives
    // an empty result even with three keys in the list.
    EXPECT_TRUE(favoriteChannels(pool, favorites, {}, SortOrder::provider, collation).isEmpty());
    EXPECT_TRUE(favoritesMovable(sortOrderFromRaw(u"provider"_s)));
    EXPECT_TRUE(favoritesMovable(sortOrderFromRaw(u"random"_s)));
    // In the alphabetical orders the name decides the position, so a dragged row could not stay
    // where it was dropped.
    EXPECT_FALSE(favoritesMovable(sortOrderFromRaw(u"az"_s)));
    EXPECT_FALSE(favoritesMovable(sortOrderFromRaw(u"za"_s)));
}

TEST_F(TabListsTest, CollationIsLocalisedAndCaseInsensitive) {
    // Plain code point order would put Banana first and Äpfel last. The expected order needs the
    // locale's rules for both the capital and the umlaut.
    QList<QString> names{u"cherry"_s, u"Banana"_s, u"apple"_s, u"Äpfel"_s};
    collation.stableSort(names, SortOrder::az, [](const QString &s) -> const QString & { return s; });
    EXPECT_EQ(names, (QList<QString>{u"Äpfel"_s, u"apple"_s, u"Banana"_s, u"cherry"_s}));
    // Sort keys are remembered per name. Sorting the same four names the other way must find them
    // all again, so the count may not grow.
    const qsizetype remembered = collation.rememberedKeys();
    collation.stableSort(names, SortOrder::za, [](const QString &s) -> const QString & { return s; });
    EXPECT_EQ(names, (QList<QString>{u"cherry"_s, u"Banana"_s, u"apple"_s, u"Äpfel"_s}));
    EXPECT_EQ(collation.rememberedKeys(), remembered);
}

TEST(TabLists, RadioSearchPromptGroupsTheCount) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(radioSearchPrompt(0, english), u"Search stations");
    // A count of zero or below is treated as not known, and the prompt then leaves the number out.
    EXPECT_EQ(radioSearchPrompt(-3, english), u"Search stations");
    EXPECT_EQ(radioSearchPrompt(1, english), u"Search 1 stations");
    EXPECT_EQ(radioSearchPrompt(1234, english), u"Search 1,234 stations");
    // Only the digit grouping follows the locale. The words stay English, and the plural is used
    // even for 1.
    EXPECT_EQ(radioSearchPrompt(1234, QLocale(QLocale::German, QLocale::Germany)), u"Search 1.234 stations");
}
