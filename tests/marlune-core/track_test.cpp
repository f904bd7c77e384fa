#include "marlune-core/track.h"

#include "dispatch_table.h"

#include <gtest/gtest.h>

using namespace marlune;
using marlune::testing::expect_answers;
using marlune::testing::shape_error;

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

TEST(Track, MethodsAnswerThroughTheEntryPoint) {
    const std::string sources =
        R"("mcTrack":{"title":"Mc","artist":"Mc Artist","albumArtUrl":"mc.jpg"},)"
        R"("sxmEntry":{"title":"Sxm Song","artist":"S","imageUrl":null,"showName":"Show"},)"
        R"j("xmEntry":{"channelId":"c","track":{"title":"Sxm Song (Live)","artists":["A","B"]},)j"
        R"("spotify":{"id":"s","albumImageMedium":"m.jpg","albumImageLarge":""}},)"
        R"("epg":{"title":"Guide"})";
    expect_answers({
        {"track.resolve",
         R"({"shazamMatch":{"title":"Match \"1\"","artist":"M"},"shazamAgeMs":60000,)" + sources + "}", 0,
         R"({"artUrl":null,"artist":"M","title":"Match \"1\""})"},
        {"track.resolve",
         R"({"shazamMatch":{"title":"Match","artist":"M"},"shazamAgeMs":60001,)" + sources + "}", 0,
         R"({"artUrl":"m.jpg","artist":"S","title":"Sxm Song"})"},
        {"track.resolve", "{" + sources + "}", 0, R"({"artUrl":"m.jpg","artist":"S","title":"Sxm Song"})"},
        {"track.resolve",
         R"({"xmEntry":{"track":{"title":"T","artists":["A","B"]},"spotify":{"albumImageLarge":"l.jpg"}}})",
         0, R"({"artUrl":"l.jpg","artist":"A, B","title":"T"})"},
        {"track.resolve", R"({"xmEntry":{"channelId":"c"},"mcTrack":{}, "epg":{"title":"Guide\u001f"}})", 0,
         R"({"artUrl":null,"artist":"","title":"Guide\u001f"})"},
        {"track.resolve", R"({"shazamAgeMs":5,"mcTrack":["Mc","Mc Artist",null]})", 0,
         R"({"artUrl":null,"artist":"Mc Artist","title":"Mc"})"},
        {"track.resolve", R"({"shazamMatch":{"title":"Old"},"shazamAgeMs":360001})", 0, "null"},
        {"track.resolve", "{}", 0, "null"},
        {"track.resolve", R"({"shazamMatch":{"title":"Song"}})", -32001,
         R"({"message":"shazamMatch requires shazamAgeMs — a match without an age is what pinned the lock screen )"
         R"((BUG-1). Send SystemClock.elapsedRealtime() - matchedAtElapsed.","code":-32001,"variant":"InvalidParams"})"},
        {"track.resolve", R"({"shazamMatch":{},"shazamAgeMs":null})", -32001,
         R"({"message":"shazamMatch requires shazamAgeMs — a match without an age is what pinned the lock screen )"
         R"((BUG-1). Send SystemClock.elapsedRealtime() - matchedAtElapsed.","code":-32001,"variant":"InvalidParams"})"},
        {"track.titlesAgree", R"({"a":"Song [Live]","b":"SONG!"})", 0, "true"},
        {"track.titlesAgree", R"j({"a":"(Intro)","b":"(Intro)"})j", 0, "false"},
        {"track.titlesAgree", R"({"a":null,"b":"x"})", 0, "false"},
        {"track.shazamIsLive", R"({"ageMs":60001,"shazamTitle":"Song","sxmTitle":"Other"})", 0, "false"},
        {"track.shazamIsLive",
         R"j({"ageMs":120000,"shazamTitle":"Song","sxmTitle":"","xmTitle":"song (live)"})j", 0, "true"},
        {"track.shazamIsLive", R"({"ageMs":18446744073709551615,"shazamTitle":"Song"})", 0, "false"},
    });
    expect_answers({
        {"track.resolve", R"({"epg":{"title":null}})", -32001,
         shape_error(R"(invalid type: null, expected a string)")},
        {"track.resolve", R"({"epg":"Guide"})", -32001,
         shape_error(R"(invalid type: string \"Guide\", expected struct EpgEntry)")},
        {"track.resolve", R"({"shazamMatch":{"title":"a"},"shazamAgeMs":-1})", -32001,
         shape_error(R"(invalid value: integer `-1`, expected u64)")},
        {"track.resolve", R"({"xmEntry":{"track":{"artists":"A"}}})", -32001,
         shape_error(R"(invalid type: string \"A\", expected a sequence)")},
        {"track.shazamIsLive", R"({"ageMs":3.0})", -32001,
         shape_error(R"(invalid type: floating point `3.0`, expected u64)")},
        {"track.shazamIsLive", R"({"ageMs":18446744073709551616})", -32001,
         shape_error(R"(invalid type: floating point `18446744073709551616`, expected u64)")},
        {"track.titlesAgree", R"({"a":1})", -32001,
         shape_error(R"(invalid type: integer `1`, expected a string)")},
    });
}
