#include "marlune-core/channel_naming.h"

#include <gtest/gtest.h>

#include <string>

using namespace marlune;

namespace {

struct Case {
    std::string input;
    std::string expected;
};

} // namespace

TEST(ChannelNaming, SlugKeepsLettersAndAsciiDigitsAfterLowerCasing) {
    const Case cases[] = {
        {"SiriusXM Hits 1", "siriusxmhits1"},
        {"Águila", "águila"},
        {"Billboard 2025 #1s", "billboard20251s"},
        {"Noël", "noël"},
        {"", ""},
        {"!?-- ..", ""},
        {"Top²⁰ Hits", "tophits"}, // superscript digits are numbers, not ASCII digits
        {"Rock Ⅳ", "rock"},        // Roman numeral letters are numeric
        {"٣ Arabic", "arabic"},    // non-ASCII decimal digits are dropped
        {"ÉCOLE", "école"},
        {"İstanbul", "istanbul"}, // full mapping expands; the combining dot is not alphabetic
        {"ΣΟΦΙΑ", "σοφια"},       // character by character: no final-sigma form
        {"日本 FM", "日本fm"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(xm_slug(c.input), c.expected) << c.input;
}

TEST(ChannelNaming, MusicChoiceDisplayNameStripsOnlyTheFullPrefix) {
    const Case cases[] = {
        {"US: Music Choice Hip-Hop", "Hip-Hop"},
        {"us:music choice  Hip-Hop ", "Hip-Hop"},
        {"US: Hits", "US: Hits"},
        {"USA Music Choice Pop", "USA Music Choice Pop"},
        {"US: Music Choice", ""},
        {"US:MUSIC CHOICE", ""},
        {"US - Music Choice Pop", "US - Music Choice Pop"},
        {"  US: Music Choice Pop", "US: Music Choice Pop"}, // the prefix must open the name
        {"US \t:\t Music ChoiceJazz", "Jazz"},
        {"\u00a0Plain\u2003", "Plain"}, // the final trim is Unicode white space
        {"US:\u00a0Music Choice Pop",
         "US:\u00a0Music Choice Pop"}, // ...but the prefix only skips ASCII space
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mc_display_name(c.input), c.expected) << c.input;
}

TEST(ChannelNaming, CategoryDisplayTakesTheLastPieceWithText) {
    const Case cases[] = {
        {"USA | Sports", "Sports"},
        {"Music | ", "Music"},
        {" | ", "|"},
        {"  Plain  ", "Plain"},
        {"A | B | C", "C"},
        {"A |  \u3000 | ", "A"},
        {"a | | b", "| b"}, // splitting runs left to right, so the second separator overlaps the first
        {"A|B", "A|B"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(category_display(c.input), c.expected) << c.input;
}

TEST(ChannelNaming, MusicChoiceTestAndCategoryClass) {
    struct ClassCase {
        std::string name;
        bool musicChoice;
        std::string cls;
    };
    const ClassCase cases[] = {
        {"US: Music Choice Pop", true, "mc"},
        {"MUSIC CHOICE", true, "mc"},
        {"musicchoice", false, "mc"},
        {"Sirius Music", false, "sxm"},
        {"SiriusXM | Hits", false, "sxm"},
        {"SİRİUS", false, "other"}, // İ lower-cases to i and a combining dot
        {"Sports", false, "other"},
        {"", false, "other"},
        {"Über MUSIC Choice", true, "mc"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(is_music_choice(c.name), c.musicChoice) << c.name;
        EXPECT_EQ(classify_category(c.name), c.cls) << c.name;
    }
}

TEST(ChannelNaming, CrowdKeyHashesTheTrimmedUrlUnlessMusicChoice) {
    struct KeyCase {
        std::string name;
        std::string url;
        std::string key;
    };
    const KeyCase cases[] = {
        {"Hits", "http://a/b", "u:84e1ece7887b1e73"},
        {"Hits", " \thttp://a/b\u3000\n", "u:84e1ece7887b1e73"},
        {"Other name", "http://a/b", "u:84e1ece7887b1e73"},
        {"Hits", "http://h/47300", "u:00ad1cf000c56ef4"}, // leading zeros kept
        {" Hits ONE ", "", "hits one"},
        {" Hits ONE ", " \u2028 ", "hits one"},
        {"US: Music Choice POP ", "http://provider-one/1", "us: music choice pop"},
        {"US: Music Choice POP ", "http://provider-two/9", "us: music choice pop"},
        {"ÉTÉ", "", "été"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(crowd_key(c.name, c.url), c.key) << c.name << " " << c.url;
}
