#include "marlune-core/m3u.h"

#include <gtest/gtest.h>

#include <string>

using namespace marlune;

TEST(M3u, StableHashIsFnv1a32InEightLowerCaseDigits) {
    EXPECT_EQ(fnv1a32_hex(""), "811c9dc5");
    EXPECT_EQ(fnv1a32_hex("a"), "e40c292c");
    EXPECT_EQ(fnv1a32_hex("http://h/403"), "0013e55f");
    EXPECT_EQ(fnv1a32_hex("Águila"), "935052b3");
}

namespace {

Channel channel(std::string url, std::string name, std::string logo = {}, std::string cat = {}) {
    return Channel{"m3u-" + fnv1a32_hex(url), std::move(name), std::move(logo), std::move(cat),
                   std::move(url)};
}

} // namespace

TEST(M3u, ParsesEntriesWithTheirAttributesAndUrls) {
    struct Case {
        std::string label;
        std::string body;
        std::vector<Channel> expected;
    };
    const std::vector<Case> cases = {
        {"attributes with a comma inside",
         "#EXTM3U\n#EXTINF:-1 tvg-logo=\"logos/a,b.png\" group-title=\"News\",Channel One\nhttp://x/1\n",
         {channel("http://x/1", "Channel One", "logos/a,b.png", "News")}},
        {"only the last comma names", "#EXTINF:-1,Rock, Pop\nhttp://x/2", {channel("http://x/2", "Pop")}},
        {"no comma", "#EXTINF:-1 group-title=\"G\"\nhttp://x/3", {channel("http://x/3", "", "", "G")}},
        {"unquoted attribute", "#EXTINF:-1 tvg-logo=x,N\nhttp://x/4", {channel("http://x/4", "N")}},
        {"unclosed quote",
         "#EXTINF:-1 tvg-logo=\"x group-title=\"G,N\nu",
         {channel("u", "N", "x group-title=", "")}},
        {"attribute without a word boundary", "#EXTINF:-1 xtvg-logo=\"L\",N\nu", {channel("u", "N", "L")}},
        {"first quoted occurrence wins",
         "#EXTINF:-1 tvg-logo tvg-logo=\"A\" tvg-logo=\"B\",N\nu",
         {channel("u", "N", "A")}},
        {"two entry lines, one URL",
         "#EXTINF:-1,First\n#EXTINF:-1 group-title=\"X\",Second\nhttp://x/5",
         {channel("http://x/5", "First")}},
        {"comments and blanks before the URL",
         "#EXTINF:-1,N\n\n  \n#EXTVLCOPT:network-caching=1000\nhttp://x/6",
         {channel("http://x/6", "N")}},
        {"lower-case tag and a stray URL", "#extinf:-1,N\nhttp://x/7\nhttp://x/8", {}},
        {"entry at the end", "#EXTINF:-1,A\nhttp://a\n#EXTINF:-1,B\n", {channel("http://a", "A")}},
        {"trimmed lines and names",
         "  #EXTINF:-1 ,\u00a0Name\u3000 \n\t http://x/9 \u2029\n",
         {channel("http://x/9", "Name")}},
        {"next line is not a separator", "#EXTINF:-1,A\u0085B\nu", {channel("u", "A\u0085B")}},
        {"same URL twice", "#EXTINF:-1,A\nu\n#EXTINF:-1,B\nu", {channel("u", "A"), channel("u", "B")}},
        {"empty body", "", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_m3u(c.body), c.expected) << c.label;
}

TEST(M3u, CrlfParsesLikeLf) {
    const std::string lf = "#EXTM3U\n#EXTINF:-1 tvg-logo=\"l\" group-title=\"g\",One\nhttp://x/1\n"
                           "#EXTINF:-1,Two\n#EXTVLCOPT:x\nhttp://x/2\n";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const auto channels = parse_m3u(lf);
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(parse_m3u(crlf), channels);
}
