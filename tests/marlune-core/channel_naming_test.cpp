#include "dispatch_table.h"

#include <gtest/gtest.h>

#include <string>

using marlune::testing::Case;
using marlune::testing::expect_answers;
using marlune::testing::json_text;
using marlune::testing::shape_error;

namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

// One name in, one text out: the table lists the plain values, the call carries them as JSON.
void expect_name_rule(const char *method, const std::vector<TextCase> &cases) {
    std::vector<Case> calls;
    for (const auto &c : cases)
        calls.push_back({method, R"({"name":)" + json_text(c.input) + "}", 0, json_text(c.expected)});
    expect_answers(calls);
}

} // namespace

TEST(ChannelNaming, SlugKeepsLettersAndAsciiDigitsAfterLowerCasing) {
    expect_name_rule("channel.xmSlug",
                     {
                         {"SiriusXM Hits 1", "siriusxmhits1"},
                         {"Águila", "águila"},
                         {"Billboard 2025 #1s", "billboard20251s"},
                         {"Noël", "noël"},
                         {"", ""},
                         {"!?-- ..", ""},
                         {"Top²⁰ Hits", "tophits"}, // superscript digits are no ASCII digits
                         {"Rock Ⅳ", "rock"},        // Roman numeral letters are numeric
                         {"٣ Arabic", "arabic"},    // non-ASCII decimal digits are dropped
                         {"ÉCOLE", "école"},
                         {"İstanbul", "istanbul"}, // expands to i + a combining dot, not a letter
                         {"ΣΟΦΙΑ", "σοφια"},       // character by character: no final-sigma form
                         {"日本 FM", "日本fm"},
                     });
}

TEST(ChannelNaming, MusicChoiceDisplayNameStripsOnlyTheFullPrefix) {
    expect_name_rule(
        "channel.mcDisplayName",
        {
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
            {"US:\u00a0Music Choice Pop", "US:\u00a0Music Choice Pop"}, // the prefix skips ASCII space only
            {"US: Music Choice \u0001Bell/Pop", "\u0001Bell/Pop"},
            {"", ""},
        });
}

TEST(ChannelNaming, CategoryDisplayTakesTheLastPieceWithText) {
    expect_name_rule(
        "channel.categoryDisplay",
        {
            {"USA | Sports", "Sports"},
            {"Music | ", "Music"},
            {" | ", "|"},
            {"  Plain  ", "Plain"},
            {"A | B | C", "C"},
            {"A |  \u3000 | ", "A"},
            {"a | | b", "| b"}, // splitting runs left to right, so the second separator overlaps the first
            {"A|B", "A|B"},
            {"", ""},
        });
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
    std::vector<Case> calls;
    for (const auto &c : cases) {
        const std::string params = R"({"name":)" + json_text(c.name) + "}";
        calls.push_back({"channel.isMusicChoice", params, 0, c.musicChoice ? "true" : "false"});
        calls.push_back({"category.classify", params, 0, json_text(c.cls)});
    }
    expect_answers(calls);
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
    std::vector<Case> calls;
    for (const auto &c : cases)
        calls.push_back({"channel.crowdKey",
                         R"({"name":)" + json_text(c.name) + R"(,"url":)" + json_text(c.url) + "}", 0,
                         json_text(c.key)});
    expect_answers(calls);
}

TEST(ChannelNaming, ParamsFormsAndEscapingOfAnswers) {
    expect_answers({
        {"channel.xmSlug", R"({"name":"\u00c1guila"})", 0, "\"águila\""},
        {"channel.xmSlug", R"(["Billboard 2025 #1s"])", 0, R"("billboard20251s")"},
        {"channel.xmSlug", R"({"name":"A","name":"Noël"})", 0, R"("noël")"},
        {"channel.xmSlug", R"({"Name":"Ignored"})", 0, R"("")"},
        {"channel.xmSlug", "", 0, R"("")"},
        {"channel.mcDisplayName", R"({"name":"US: Hits\t\"Live\"\\ "})", 0, R"("US: Hits\t\"Live\"\\")"},
        {"channel.mcDisplayName", R"({"name":"US: Music Choice \u0001Bell/Pop"})", 0, R"("\u0001Bell/Pop")"},
        {"category.classify", R"({})", 0, R"("other")"},
        {"channel.crowdKey", R"(["Hits ONE"])", 0, R"("hits one")"},
        {"channel.xmSlug", R"({"name":null})", -32001,
         shape_error(R"(invalid type: null, expected a string)")},
        {"channel.xmSlug", R"({"name":5})", -32001,
         shape_error(R"(invalid type: integer `5`, expected a string)")},
        {"channel.xmSlug", R"(["a","b"])", -32001,
         shape_error(R"(invalid length 2, expected struct NameParams with 1 element)")},
        {"channel.xmSlug", R"("SiriusXM")", -32001,
         shape_error(R"(invalid type: string \"SiriusXM\", expected struct NameParams)")},
        {"channel.crowdKey", R"({"name":"a","url":false})", -32001,
         shape_error(R"(invalid type: boolean `false`, expected a string)")},
    });
}
