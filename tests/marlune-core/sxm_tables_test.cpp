#include "marlune-core/channel_naming.h"
#include "marlune-core/logos.h"
#include "marlune-core/sxm_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

using namespace marlune;

namespace {

std::vector<std::string> genres_of(std::string_view name) {
    const auto g = sxm_genres(xm_slug(name));
    return {g.begin(), g.end()};
}

} // namespace

TEST(SxmTables, EveryLineupSlugIsDistinctAndRanksItsOwnPosition) {
    const auto lineup = sxm_lineup();
    ASSERT_EQ(lineup.size(), 441u);
    std::set<std::string> slugs;
    for (std::size_t i = 0; i < lineup.size(); ++i) {
        const std::string slug = xm_slug(lineup[i]);
        EXPECT_FALSE(slug.empty()) << i;
        EXPECT_TRUE(slugs.insert(slug).second) << "repeated slug " << slug;
        EXPECT_EQ(sxm_channel_rank(slug), i) << lineup[i];
    }
    EXPECT_EQ(lineup[0], "SiriusXM Hits 1");
    EXPECT_EQ(lineup[191], "Limited Edition 3");
    EXPECT_EQ(lineup[200], "Limited Edition 12");
    EXPECT_EQ(lineup[403], "Sports 963");
    EXPECT_EQ(lineup[439], "Sports 999");
    EXPECT_EQ(lineup[440], "Soccer en Español");
    EXPECT_EQ(sxm_channel_rank("nosuchchannel"), std::nullopt);
    EXPECT_EQ(sxm_channel_rank(""), std::nullopt);
}

TEST(SxmTables, GenreRowsCoverTheListedPositions) {
    const auto lineup = sxm_lineup();
    const auto order = sxm_genre_order();
    ASSERT_EQ(order.size(), 15u);
    std::size_t rows = 0, two_genre_rows = 0;
    std::set<std::size_t> without;
    for (std::size_t i = 0; i < lineup.size(); ++i) {
        const auto genres = genres_of(lineup[i]);
        if (genres.empty()) without.insert(i);
        rows += !genres.empty();
        two_genre_rows += genres.size() == 2;
        EXPECT_LE(genres.size(), 2u) << lineup[i];
        // Listed in the display order of the genres.
        std::size_t last = 0;
        for (const auto &g : genres) {
            const auto at = std::find(order.begin(), order.end(), g);
            ASSERT_NE(at, order.end()) << g;
            const auto pos = static_cast<std::size_t>(at - order.begin()) + 1;
            EXPECT_GT(pos, last) << lineup[i];
            last = pos;
        }
    }
    EXPECT_EQ(rows, 407u);
    EXPECT_EQ(two_genre_rows, 6u);
    std::set<std::size_t> expected_without;
    for (auto [a, b] : {std::pair{130, 138},
                        {148, 152},
                        {154, 155},
                        {158, 159},
                        {165, 166},
                        {189, 189},
                        {191, 200},
                        {217, 217},
                        {235, 235},
                        {241, 241}})
        for (int i = a; i <= b; ++i)
            expected_without.insert(static_cast<std::size_t>(i));
    EXPECT_EQ(without, expected_without);

    using G = std::vector<std::string>;
    EXPECT_EQ(genres_of("70s on 7"), (G{"Pop", "Decades"}));
    EXPECT_EQ(genres_of("Smokey's HolidaySoulTown"), (G{"Oldies & Soul", "Holiday"}));
    EXPECT_EQ(genres_of("Águila"), (G{"Latin"}));
    EXPECT_EQ(genres_of("Limited Edition 5"), G{});
    EXPECT_EQ(genres_of("Soccer en Español"), (G{"Latin"}));
    EXPECT_EQ(genres_of("Sports 999"), (G{"Sports"}));
}

TEST(SxmTables, CanonicalOrderIsStableAndPutsUnrankedNamesLast) {
    using O = std::vector<std::size_t>;
    EXPECT_EQ(sxm_canonical_order({"Hip-Hop Nation", "Evening Drive", "The Pulse", "SIRIUSXM HITS 1"}),
              (O{3, 2, 0, 1}));
    EXPECT_EQ(sxm_canonical_order({"b unknown", "the pulse!", "a unknown", "The Pulse"}), (O{1, 3, 0, 2}));
    EXPECT_EQ(sxm_canonical_order({}), O{});
}

TEST(Logos, TablesHoldEveryClubOnceAndTheListedPreferProviderSlugs) {
    const auto prefer = prefer_provider_slugs();
    EXPECT_EQ(prefer.size(), 20u);
    EXPECT_TRUE(std::is_sorted(prefer.begin(), prefer.end()));
    EXPECT_EQ(std::adjacent_find(prefer.begin(), prefer.end()), prefer.end());
    for (const auto slug : prefer) {
        EXPECT_TRUE(prefer_iptv(slug)) << slug;
        EXPECT_TRUE(sxm_channel_rank(slug).has_value()) << slug;
    }
    EXPECT_TRUE(prefer_iptv("thepulse"));
    EXPECT_FALSE(prefer_iptv("classicvinyl"));

    // Every ranked sports play-by-play club has its logo; two older club names keep theirs.
    std::map<std::string, std::string> logos;
    for (std::size_t i = 265; i <= 391; ++i) {
        if (i == 297 || i == 328 || i == 329) continue; // Spanish-language feeds, not clubs
        const std::string slug = xm_slug(sxm_lineup()[i]);
        const auto url = logo_for(slug);
        ASSERT_TRUE(url.has_value()) << slug;
        logos.emplace(slug, *url);
    }
    EXPECT_EQ(logos.size(), 124u);
    EXPECT_EQ(logo_for("oaklandathletics"), logo_for("athletics"));
    EXPECT_EQ(logo_for("utahhockeyclub"), logo_for("utahmammoth"));
    EXPECT_EQ(logos["greenbaypackers"], "https://a.espncdn.com/i/teamlogos/nfl/500/gb.png");
    EXPECT_EQ(logos["newyorkknicks"], "https://a.espncdn.com/i/teamlogos/nba/500/ny.png");
    EXPECT_EQ(logos["utahmammoth"], "https://a.espncdn.com/i/teamlogos/nhl/500/uth.png");
    EXPECT_EQ(logos["chicagowhitesox"], "https://a.espncdn.com/i/teamlogos/mlb/500/chw.png");
    EXPECT_EQ(logo_for(xm_slug("Howard 101")), kTalkChannelArtworkUrl);
    EXPECT_EQ(logo_for("howard100"), std::nullopt);
    EXPECT_EQ(logo_for(""), std::nullopt);
}
