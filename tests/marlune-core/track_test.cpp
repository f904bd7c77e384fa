/*
 * Checks how track titles are compared and how one current track is chosen from several sources.
 * Apart from the direct normalize_title calls, the tests build rows of method name, JSON params,
 * expected code and answer text and hand them to expect_answers. The helpers in the unnamed
 * namespace produce JSON members, which object joins into params, so a resolve row reads as the
 * list of sources present. Their fixed artists and image names tell the sources apart in the
 * answers.
 */
#include "marlune-core/track.h"

#include "dispatch_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

using marlune::testing::Case;
using marlune::testing::expect_answers;
using marlune::testing::json_text;
using marlune::testing::json_text_or_null;
using marlune::testing::shape_error;

// No method answers the comparison form itself; the methods below only show whether two forms agree.
TEST(Track, NormalisedTitlesCutAtBracketsAndKeepAsciiLettersAndDigits) {
    // Lower-casing has to come before the ASCII filter: U+0130 becomes i plus a combining dot, of
    // which the i is kept, and U+212A becomes k. Filtering first would lose both letters. An
    // accented letter is dropped, not reduced to its base letter, so "Café del Mar" loses its é.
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
        EXPECT_EQ(marlune::normalize_title(input), expected) << input;
}

// Titles are compared in normalised form and a prefix is enough in either direction: "Café" gives
// "caf", which begins "cafe". An empty form does not agree even with itself; since an empty text
// begins every other, it would otherwise match any title. "Songs" and "Song X" give "songs" and
// "songx", where neither begins the other.
TEST(Track, TitlesAgreeWhenEqualOrOneBeginsTheOther) {
    struct AgreeCase {
        // nullopt is sent as a JSON null, which is accepted for either title and simply means no
        // agreement.
        std::optional<std::string> a;
        std::optional<std::string> b;
        bool agree;
    };
    const AgreeCase cases[] = {
        {"Song (Remastered 2011)", "song", true},
        {"Song [Live]", "SONG!", true},
        {"Hello", "Hello Goodbye", true},
        {"Hello Goodbye", "Hello", true},
        {"Café", "Cafe", true},
        {"İstanbul", "istanbul", true},
        {"(Intro)", "(Intro)", false},
        {"東京", "東京", false},
        {"Song", "Other", false},
        {"Songs", "Song X", false},
        {"", "", false},
        {std::nullopt, "Song", false},
        {"Song", std::nullopt, false},
    };
    std::vector<Case> calls;
    for (const auto &c : cases) {
        // Code 0 goes with both verdicts: false is an answer, not an error.
        calls.push_back({"track.titlesAgree",
                         R"({"a":)" + json_text_or_null(c.a) + R"(,"b":)" + json_text_or_null(c.b) + "}", 0,
                         c.agree ? "true" : "false"});
    }
    expect_answers(calls);
}

// Both limits are inclusive. Up to 60000 ms a match is live whatever the other titles say; up to
// 360000 ms it is live if it agrees with the reference title or there is none; at 360001 it is not
// live even with nothing to contradict it.
TEST(Track, ShazamIsLiveByAgeThenByTheReferenceTitle) {
    struct LiveCase {
        // Unsigned 64 bits wide so that the last row can send the largest age, which must count as
        // very old and not wrap round to a young one.
        std::uint64_t age;
        std::string title;
        // The reference title is this one unless it is null or empty, and only then xm. The two
        // are not alternatives: at 120000 ms "Song" against sxm "Other" is not live, although xm
        // agrees.
        std::optional<std::string> sxm;
        std::optional<std::string> xm;
        bool live;
    };
    const LiveCase cases[] = {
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
    std::vector<Case> calls;
    for (const auto &c : cases) {
        calls.push_back({"track.shazamIsLive",
                         R"({"ageMs":)" + std::to_string(c.age) + R"(,"shazamTitle":)" + json_text(c.title) +
                             R"(,"sxmTitle":)" + json_text_or_null(c.sxm) + R"(,"xmTitle":)" +
                             json_text_or_null(c.xm) + "}",
                         0, c.live ? "true" : "false"});
    }
    expect_answers(calls);
}

namespace {

// Joins ready-made members into one JSON object. A length above 1 means that something already
// follows the opening brace, so a comma is due. Members go in as they are, so each must already be
// valid "name":value text.
std::string object(std::initializer_list<std::string> members) {
    std::string out = "{";
    for (const auto &m : members)
        out += (out.size() > 1 ? "," : "") + m;
    return out + "}";
}

// Returns two members in one string, the match and its age, because resolve refuses a match that
// comes without an age.
std::string match(const std::string &title, std::uint64_t age) {
    return R"("shazamMatch":{"title":)" + json_text(title) +
           R"(,"artist":"M Artist","albumArtUrl":"match.jpg"},"shazamAgeMs":)" + std::to_string(age);
}

// spotify is raw JSON and not a text to be quoted, which lets a row set single artwork members to
// null or empty. An empty argument leaves the whole member out.
std::string feed(const std::string &title, const std::string &spotify) {
    return R"("xmEntry":{"channelId":"ch","track":{"title":)" + json_text(title) +
           R"(,"artists":["A","B"]})" + (spotify.empty() ? "" : R"(,"spotify":)" + spotify) + "}";
}

// Has an imageUrl of its own, yet "sxm.jpg" must not appear in an answer: artwork for this entry
// comes from an agreeing feed entry or is null.
const std::string kSxm =
    R"("sxmEntry":{"title":"Sxm Song","artist":"S Artist","imageUrl":"sxm.jpg","showName":"Show"})";
// With both sizes present the large one is used; the medium one steps in when the large one is
// empty.
const std::string kSpotify = R"({"id":"sp","albumImageMedium":"medium.jpg","albumImageLarge":"large.jpg"})";
// Must stay below kSpotify, whose text it copies: objects at namespace scope are initialised in
// the order they are defined. The title normalises to "sxmsong", the bracket being cut off, so it
// agrees with kSxm and lends it the large image.
const std::string kXm = feed("Sxm Song (Radio Edit)", kSpotify);
const std::string kMc = R"("mcTrack":{"title":"Mc Song","artist":"Mc Artist"})";
const std::string kEpg = R"("epg":{"title":"Guide"})";

const std::string kMatchAnswer = R"({"artUrl":"match.jpg","artist":"M Artist","title":"Match"})";
// Mixes two sources: title and artist from kSxm, artwork from kXm.
const std::string kSxmAnswer = R"({"artUrl":"large.jpg","artist":"S Artist","title":"Sxm Song"})";
const std::string kGuideAnswer = R"({"artUrl":null,"artist":"","title":"Guide"})";

// The full error body as literal text, so a change to the wording of the message has to be
// repeated here.
const std::string kNeedsAge =
    R"({"message":"shazamMatch requires shazamAgeMs — a match without an age is what pinned the lock screen )"
    R"((BUG-1). Send SystemClock.elapsedRealtime() - matchedAtElapsed.","code":-32001,"variant":"InvalidParams"})";

} // namespace

// The first two rows differ only in age: at 60000 the match wins, at 60001 "Match" has to agree
// with "Sxm Song", fails, and the look-around entry answers. A source without a usable title is
// passed over, even a match of age 0. When no source has a title the answer is a JSON null with
// code 0.
TEST(Track, ResolvePrefersALiveMatchThenLookAroundFeedMusicChoiceAndGuide) {
    expect_answers({
        // A young match beats everything; an older one only while it agrees with the satellite titles.
        {"track.resolve", object({match("Match", 60000), kMc, kSxm, kXm, kEpg}), 0, kMatchAnswer},
        {"track.resolve", object({match("Match", 60001), kMc, kSxm, kXm, kEpg}), 0, kSxmAnswer},
        {"track.resolve", object({match("Match", 360000)}), 0, kMatchAnswer},
        {"track.resolve", object({match("Match", 360001), kMc}), 0,
         R"({"artUrl":null,"artist":"Mc Artist","title":"Mc Song"})"},
        {"track.resolve", object({match("Sxm Song", 100000), kXm}), 0,
         R"({"artUrl":"match.jpg","artist":"M Artist","title":"Sxm Song"})"},
        {"track.resolve", object({match("", 0), kEpg}), 0, kGuideAnswer},
        // The look-around entry takes the feed's artwork only when the titles agree.
        {"track.resolve",
         object({kSxm, feed("Sxm Song", R"({"albumImageLarge":"","albumImageMedium":"medium.jpg"})")}), 0,
         R"({"artUrl":"medium.jpg","artist":"S Artist","title":"Sxm Song"})"},
        {"track.resolve",
         object({kSxm, feed("Sxm Song", R"({"albumImageLarge":null,"albumImageMedium":""})")}), 0,
         R"({"artUrl":null,"artist":"S Artist","title":"Sxm Song"})"},
        {"track.resolve", object({kSxm, feed("Other", kSpotify)}), 0,
         R"({"artUrl":null,"artist":"S Artist","title":"Sxm Song"})"},
        {"track.resolve", object({kSxm}), 0, R"({"artUrl":null,"artist":"S Artist","title":"Sxm Song"})"},
        // The feed joins its artists; without references it has no artwork.
        {"track.resolve", object({kMc, kXm, kEpg}), 0,
         R"j({"artUrl":"large.jpg","artist":"A, B","title":"Sxm Song (Radio Edit)"})j"},
        {"track.resolve", object({R"("xmEntry":{"track":{"title":"T"}})"}), 0,
         R"({"artUrl":null,"artist":"","title":"T"})"},
        {"track.resolve", object({R"("sxmEntry":{"artist":"S"})", kXm}), 0,
         R"j({"artUrl":"large.jpg","artist":"A, B","title":"Sxm Song (Radio Edit)"})j"},
        {"track.resolve", object({R"("mcTrack":{"title":"Mc","artist":"X","albumArtUrl":"mc.jpg"})", kEpg}),
         0, R"({"artUrl":"mc.jpg","artist":"X","title":"Mc"})"},
        {"track.resolve", object({kEpg}), 0, kGuideAnswer},
        {"track.resolve", "{}", 0, "null"},
        {"track.resolve", R"({"mcTrack":{},"sxmEntry":{},"xmEntry":{},"epg":{}})", 0, "null"},
    });
}

// The match being present is what calls for an age, not its having a title: an empty match object
// fails too. An age without a match is accepted and the other sources answer. The last row also
// gives mcTrack in array form, title first and artist second.
TEST(Track, ResolveNeedsTheAgeOfAMatch) {
    expect_answers({
        {"track.resolve", R"({"shazamMatch":{"title":"Song"}})", -32001, kNeedsAge},
        {"track.resolve", R"({"shazamMatch":{},"shazamAgeMs":null})", -32001, kNeedsAge},
        {"track.resolve", R"({"shazamAgeMs":5,"mcTrack":["Mc","Mc Artist",null]})", 0,
         R"({"artUrl":null,"artist":"Mc Artist","title":"Mc"})"},
    });
}

TEST(Track, ParamsFormsAndEscapingOfAnswers) {
    expect_answers({
        {"track.resolve", object({match("Match \"1\"\\", 0)}), 0,
         R"({"artUrl":"match.jpg","artist":"M Artist","title":"Match \"1\"\\"})"},
        {"track.resolve", R"({"epg":{"title":"Guide\u001f/\u00e9"}})", 0,
         R"({"artUrl":null,"artist":"","title":"Guide\u001f/é"})"},
        {"track.resolve", R"({"sxmEntry":{"title":"S","imageUrl":null}})", 0,
         R"({"artUrl":null,"artist":"","title":"S"})"},
        {"track.shazamIsLive", R"({"ageMs":18446744073709551615,"shazamTitle":"Song"})", 0, "false"},
        {"track.resolve", R"({"epg":{"title":null}})", -32001,
         shape_error("invalid type: null, expected a string")},
        {"track.resolve", R"({"epg":"Guide"})", -32001,
         shape_error(R"(invalid type: string \"Guide\", expected struct EpgEntry)")},
        {"track.resolve", R"({"shazamMatch":{"title":"a"},"shazamAgeMs":-1})", -32001,
         shape_error("invalid value: integer `-1`, expected u64")},
        {"track.resolve", R"({"xmEntry":{"track":{"artists":"A"}}})", -32001,
         shape_error(R"(invalid type: string \"A\", expected a sequence)")},
        {"track.shazamIsLive", R"({"ageMs":3.0})", -32001,
         shape_error("invalid type: floating point `3.0`, expected u64")},
        {"track.titlesAgree", R"({"a":1})", -32001,
         shape_error("invalid type: integer `1`, expected a string")},
    });
}
