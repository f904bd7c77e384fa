#include "marlune-core/m3u.h"

#include "dispatch_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using marlune::testing::Case;
using marlune::testing::expect_answers;
using marlune::testing::json_text;
using marlune::testing::shape_error;

TEST(M3u, StableHashIsFnv1a32InEightLowerCaseDigits) {
    expect_answers({
        {"channel.stableHash", R"({"value":""})", 0, R"("811c9dc5")"},
        {"channel.stableHash", R"({"value":"a"})", 0, R"("e40c292c")"},
        {"channel.stableHash", R"(["http://h/403"])", 0, R"("0013e55f")"}, // leading zeros kept
        {"channel.stableHash", R"({"value":"\u00c1guila"})", 0, R"("935052b3")"},
        {"channel.stableHash", "7", -32001,
         shape_error(R"(invalid type: integer `7`, expected struct StableHashParams)")},
    });
}

namespace {

struct Entry {
    std::string url;
    std::string name;
    std::string logo{};
    std::string cat{};
};

// A playlist channel as the answer writes it; its id is the stable hash of its URL, checked above.
std::string channel_json(const Entry &e) {
    return R"({"catName":)" + json_text(e.cat) + R"(,"id":")" + "m3u-" + marlune::fnv1a32_hex(e.url) +
           R"(","logo":)" + json_text(e.logo) + R"(,"name":)" + json_text(e.name) + R"(,"url":)" +
           json_text(e.url) + "}";
}

std::string channels_json(const std::vector<Entry> &entries) {
    std::string out = "[";
    for (const auto &e : entries)
        out += (out.size() > 1 ? "," : "") + channel_json(e);
    return out + "]";
}

} // namespace

TEST(M3u, ParsesEntriesWithTheirAttributesAndUrls) {
    struct PlaylistCase {
        std::string label;
        std::string body;
        std::vector<Entry> expected;
    };
    const std::vector<PlaylistCase> cases = {
        {"attributes with a comma inside",
         "#EXTM3U\n#EXTINF:-1 tvg-logo=\"logos/a,b.png\" group-title=\"News\",Channel One\nhttp://x/1\n",
         {{"http://x/1", "Channel One", "logos/a,b.png", "News"}}},
        {"no comma", "#EXTINF:-1 group-title=\"G\"\nhttp://x/3", {{"http://x/3", "", "", "G"}}},
        {"unquoted attribute", "#EXTINF:-1 tvg-logo=x,N\nhttp://x/4", {{"http://x/4", "N"}}},
        {"unclosed quote",
         "#EXTINF:-1 tvg-logo=\"x group-title=\"G,N\nu",
         {{"u", "N", "x group-title=", ""}}},
        {"attribute without a word boundary", "#EXTINF:-1 xtvg-logo=\"L\",N\nu", {{"u", "N", "L"}}},
        {"first quoted occurrence wins",
         "#EXTINF:-1 tvg-logo tvg-logo=\"A\" tvg-logo=\"B\",N\nu",
         {{"u", "N", "A"}}},
        {"two entry lines, one URL",
         "#EXTINF:-1,First\n#EXTINF:-1 group-title=\"X\",Second\nhttp://x/5",
         {{"http://x/5", "First"}}},
        {"comments and blanks before the URL",
         "#EXTINF:-1,N\n\n  \n#EXTVLCOPT:network-caching=1000\nhttp://x/6",
         {{"http://x/6", "N"}}},
        {"lower-case tag and a stray URL", "#extinf:-1,N\nhttp://x/7\nhttp://x/8", {}},
        {"entry at the end", "#EXTINF:-1,A\nhttp://a\n#EXTINF:-1,B\n", {{"http://a", "A"}}},
        {"trimmed lines and names",
         "  #EXTINF:-1 ,\u00a0Name\u3000 \n\t http://x/9 \u2029\n",
         {{"http://x/9", "Name"}}},
        {"next line is neither space nor a separator",
         "#EXTINF:-1,A\u0085B\u0085\nu",
         {{"u", "A\u0085B\u0085"}}},
        {"same URL twice", "#EXTINF:-1,A\nu\n#EXTINF:-1,B\nu", {{"u", "A"}, {"u", "B"}}},
        {"escaped in the answer",
         "#EXTINF:-1 tvg-logo=\"l\\x.png\" group-title=\"A\tB\",\"Q\"\nhttp://x/\x01",
         {{"http://x/\x01", "\"Q\"", "l\\x.png", "A\tB"}}},
        {"empty body", "", {}},
    };
    std::vector<Case> calls;
    for (const auto &c : cases)
        calls.push_back({"m3u.parse", R"({"body":)" + json_text(c.body) + "}", 0, channels_json(c.expected)});
    expect_answers(calls);
}

// The same table checks the application's playlist parser, so the two keep agreeing.
TEST(M3u, NameStartsAfterTheFirstCommaOutsideDoubleQuotes) {
    std::ifstream file(MARLUNE_FIXTURES_DIR "/sources/extinf_names.json");
    ASSERT_TRUE(file);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto table = marlune::json::Document::parse(text);
    ASSERT_TRUE(table.ok()) << table.error();
    std::vector<Case> calls;
    for (const auto &row : table.root().items()) {
        const auto field = [&](const char *key) { return std::string(row.value.get(key)->as_string()); };
        const std::string body = field("line") + "\nhttp://x/1";
        calls.push_back({"m3u.parse", R"({"body":)" + json_text(body) + "}", 0,
                         channels_json({{"http://x/1", field("name"), field("logo"), field("group")}})});
    }
    ASSERT_GE(calls.size(), 10u);
    expect_answers(calls);
}

TEST(M3u, CrlfParsesLikeLf) {
    const std::string lf = "#EXTM3U\n#EXTINF:-1 tvg-logo=\"l\" group-title=\"g\",One\nhttp://x/1\n"
                           "#EXTINF:-1,Two\n#EXTVLCOPT:x\nhttp://x/2\n";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const auto expected = channels_json({{"http://x/1", "One", "l", "g"}, {"http://x/2", "Two"}});
    expect_answers({
        {"m3u.parse", R"({"body":)" + json_text(lf) + "}", 0, expected},
        {"m3u.parse", R"({"body":)" + json_text(crlf) + "}", 0, expected},
    });
}

TEST(M3u, ParamsFormsAndRefusals) {
    expect_answers({
        {"m3u.parse", "{}", 0, "[]"},
        {"m3u.parse", R"(["#EXTINF:-1,A\nu"])", 0,
         R"([{"catName":"","id":"m3u-f00c3c10","logo":"","name":"A","url":"u"}])"},
        {"m3u.parse", R"({"body":null})", -32001, shape_error("invalid type: null, expected a string")},
        {"m3u.parse", R"({"body":["#EXTINF:-1,A"]})", -32001,
         shape_error("invalid type: sequence, expected a string")},
    });
}
