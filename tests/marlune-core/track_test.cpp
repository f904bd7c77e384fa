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
