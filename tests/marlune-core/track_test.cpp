#include "marlune-core/track.h"

#include <gtest/gtest.h>

using namespace marlune;

TEST(Track, NormalisedTitlesCutAtBracketsAndKeepAsciiLettersAndDigits) {
    const std::pair<std::string, std::string> cases[] = {
        {"Song (Remastered 2011)", "song"},
        {"Song [Live] (x)", "song"},
        {"Café del Mar", "cafdelmar"},
        {"İstanbul", "istanbul"},  // U+0130 lower-cases to i + U+0307
        {"\u212Aelvin", "kelvin"}, // the Kelvin sign lower-cases to k
        {"(Intro)", ""},
        {"東京", ""},
        {"A-ha: Take On Me!", "ahatakeonme"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(normalize_title(input), expected) << input;
}

TEST(Track, TitlesAgreeWhenEqualOrOneBeginsTheOther) {
    using T = std::optional<std::string>;
    struct Case {
        T a;
        T b;
        bool agree;
    };
    const Case cases[] = {
        {"Song (Remastered 2011)", "song", true},
        {"Song [Live]", "SONG!", true},
        {"Hello", "Hello Goodbye", true},
        {"Hello Goodbye", "Hello", true},
        {"Café", "Cafe", true},
        {"(Intro)", "(Intro)", false},
        {"東京", "東京", false},
        {"Song", "Other", false},
        {"", "", false},
        {std::nullopt, "Song", false},
        {"Song", std::nullopt, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(titles_agree(c.a, c.b), c.agree)
            << c.a.value_or("<none>") << " / " << c.b.value_or("<none>");
}

TEST(Track, ShazamIsLiveByAgeThenByTheReferenceTitle) {
    using T = std::optional<std::string>;
    struct Case {
        std::uint64_t age;
        std::string title;
        T sxm;
        T xm;
        bool live;
    };
    const Case cases[] = {
        {60000, "Song", "Other", "Another", true},
        {60001, "Song", "Other", std::nullopt, false},
        {360000, "Song", std::nullopt, std::nullopt, true},
        {360000, "Song", "", "", true},
        {360001, "Song", std::nullopt, std::nullopt, false},
        {120000, "Song", "", "Song (Live)", true}, // empty look-around title: the feed title decides
        {120000, "Song", "", "Other", false},
        {120000, "Song", "Song", "Other", true}, // the look-around title wins over the feed's
        {120000, "Song", "Other", "Song", false},
        {120000, "", std::nullopt, std::nullopt, true},
        {UINT64_MAX, "Song", std::nullopt, std::nullopt, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shazam_is_live(c.age, c.title, c.sxm, c.xm), c.live) << c.age;
}

namespace {

struct Sources {
    std::optional<AgedMatch> shazam;
    std::optional<McTrack> mc;
    std::optional<SxmNowPlayingEntry> sxm;
    std::optional<XmFeedEntry> xm;
    std::optional<EpgEntry> epg;
};

XmFeedEntry feed(std::string title, std::vector<std::string> artists, std::optional<std::string> large,
                 std::optional<std::string> medium) {
    return XmFeedEntry{"ch", XmTrack{std::move(title), std::move(artists)},
                       XmSpotify{std::string("spotify-id"), std::move(medium), std::move(large)}};
}

std::string show(const std::optional<ResolvedTrack> &t) {
    if (!t) return "none";
    return t->title + "|" + t->artist + "|" + t->artUrl.value_or("<no art>");
}

} // namespace

TEST(Track, ResolvePrefersALiveMatchThenLookAroundFeedMusicChoiceAndGuide) {
    const McTrack match{"Match", "M Artist", "match.jpg"};
    const SxmNowPlayingEntry sxm{"Sxm Song", "S Artist", "sxm.jpg", "Show"};
    const auto xm = feed("Sxm Song (Radio Edit)", {"A", "B"}, "large.jpg", "medium.jpg");
    const McTrack mc{"Mc Song", "Mc Artist", std::nullopt};
    const EpgEntry epg{"Guide"};
    struct Case {
        std::string label;
        Sources in;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"young match beats all", {AgedMatch{match, 60000}, mc, sxm, xm, epg}, "Match|M Artist|match.jpg"},
        {"older disagreeing match loses",
         {AgedMatch{match, 60001}, mc, sxm, xm, epg},
         "Sxm Song|S Artist|large.jpg"},
        {"stale match without references loses",
         {AgedMatch{match, 360001}, mc, {}, {}, {}},
         "Mc Song|Mc Artist|<no art>"},
        {"match at the stale limit without references",
         {AgedMatch{match, 360000}, {}, {}, {}, {}},
         "Match|M Artist|match.jpg"},
        {"older match agreeing with the feed",
         {AgedMatch{McTrack{"Sxm Song", "X", {}}, 100000}, {}, {}, xm, {}},
         "Sxm Song|X|<no art>"},
        {"match with an empty title is passed over",
         {AgedMatch{McTrack{"", "X", "a"}, 0}, {}, {}, {}, epg},
         "Guide||<no art>"},
        {"look-around takes medium art when large is empty",
         {{}, {}, sxm, feed("Sxm Song", {}, "", "medium.jpg"), {}},
         "Sxm Song|S Artist|medium.jpg"},
        {"look-around disagreeing with the feed has no art",
         {{}, {}, sxm, feed("Other", {"A"}, "large.jpg", {}), {}},
         "Sxm Song|S Artist|<no art>"},
        {"look-around without a feed", {{}, {}, sxm, {}, {}}, "Sxm Song|S Artist|<no art>"},
        {"feed joins artists", {{}, mc, {}, xm, epg}, "Sxm Song (Radio Edit)|A, B|large.jpg"},
        {"feed without artists or references",
         {{}, {}, {}, XmFeedEntry{"ch", XmTrack{"T", {}}, std::nullopt}, {}},
         "T||<no art>"},
        {"empty look-around title falls to the feed",
         {{}, {}, SxmNowPlayingEntry{"", "S", {}, {}}, xm, {}},
         "Sxm Song (Radio Edit)|A, B|large.jpg"},
        {"music choice",
         {{}, McTrack{"Mc Song", "Mc Artist", "mc.jpg"}, {}, {}, epg},
         "Mc Song|Mc Artist|mc.jpg"},
        {"guide only", {{}, {}, {}, {}, epg}, "Guide||<no art>"},
        {"nothing", {}, "none"},
        {"only empty titles", {{}, McTrack{}, SxmNowPlayingEntry{}, XmFeedEntry{}, EpgEntry{}}, "none"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(show(resolve(c.in.shazam, c.in.mc, c.in.sxm, c.in.xm, c.in.epg)), c.expected) << c.label;
}
