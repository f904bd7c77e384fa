// Satellite order, genres, logos, feeds, look-around and image URLs through the entry point.
#include "marlune-core/logos.h"
#include "method_table.h"

#include <gtest/gtest.h>

using namespace marlune::testing;

namespace {

// Spliced as it stands into the expected channel.sxmGenres answers, so it is compact JSON with no
// space after a comma between items. The two raw literals join into a single array, and a change
// of order or spelling here alters each expected answer that uses it.
const std::string kGenreOrder =
    R"(["Pop","Rock","Hip-Hop","Dance","Country","Decades","Jazz & Classical",)"
    R"("Oldies & Soul","Christian","Latin","Sports","Comedy","News & Talk","Kids","Holiday"])";
const std::string kImageBase = "https://imgsrv-sxm-prod-device.streaming.siriusxm.com/";

// Standard-alphabet Base64 without padding, decoded independently of the core.
std::string base64_decode(std::string_view text) {
    // A character's index in this string is its 6-bit value, so the order of the characters is
    // what makes the decoding right.
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Unsigned, so bits of bytes already written can be shifted out at the top without harm. Only
    // the lowest `bits` bits are still waiting for output.
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        const auto v = kAlphabet.find(c);
        // This check records a failure but does not stop the loop. Padding fails here too, since
        // '=' is not in the alphabet.
        EXPECT_NE(v, std::string::npos) << "not Base64: " << c;
        acc = acc << 6 | static_cast<std::uint32_t>(v);
        bits += 6;
        // A byte is written as soon as eight bits are waiting. For "eyJ", 'e' is 30 and leaves 6
        // bits; 'y' is 50, making acc 1970 with 12 bits, and 1970 >> 4 is 123, the '{'. 'J' is 9,
        // which leaves 2 bits after the quote character is written.
        if (bits >= 8) {
            bits -= 8;
            // The mask drops earlier bytes that are still in the accumulator above the current
            // one.
            out += static_cast<char>(acc >> bits & 0xFF);
        }
    }
    // Bits short of a full byte are dropped. An 85-byte request takes 114 characters, or 684 bits,
    // so 4 bits are left over at the end.
    return out;
}

// The image request a key must produce, with the key already escaped.
std::string image_request(const std::string &escaped_key) {
    // The answer is compared byte for byte, so field order and the lack of spaces matter. The key
    // is pasted in unchanged; a caller that passes an unescaped quote would get an expectation
    // that is not JSON.
    return R"({"key":")" + escaped_key +
           R"(","edits":[{"format":{"type":"jpeg"}},{"resize":{"width":300,"height":300}}]})";
}

// Returns the answer with its JSON quotes still on, which lets the look-around test paste it
// straight in as a value. Callers that want the bare URL must strip one character at each end.
std::string image_url_answer(const std::string &key) {
    const CoreAnswer a = call("sxm.absoluteImageUrl", R"({"relativeKey":)" + json_text(key) + "}");
    EXPECT_EQ(a.code, 0);
    return a.text;
}

// Drops the status code, so a failed call shows up only as text that differs from the expected
// URL. The result is JSON, hence the quotes inside the expected strings.
std::string logo(const std::string &params) {
    return call("channel.bestLogoUrl", params).text;
}

Case look_around(const std::string &body, const std::string &wanted, std::int32_t code,
                 const std::string &answer) {
    // The body travels as a JSON string inside the parameters, while `wanted` is pasted in as raw
    // JSON. An empty or malformed body therefore still makes well-formed parameters, and the error
    // comes from parsing the body itself.
    return {"sxm.parseLookAround", R"({"body":)" + json_text(body) + R"(,"wantedUuids":)" + wanted + "}",
            code, answer};
}

Case feed(const std::string &body, std::int32_t code, const std::string &answer) {
    return {"xm.parseFeed", R"({"body":)" + json_text(body) + "}", code, answer};
}

// The detail must be written as it appears inside the JSON error text, with its inner quotes
// already escaped, as in the case that expects an ImageRef.
std::string look_around_error(const std::string &detail) {
    return invalid_params("lookAround body is not the expected shape: " + detail);
}
std::string feed_error(const std::string &detail) {
    return invalid_params("xmplaylist body is not the expected shape: " + detail);
}

} // namespace

// The order answer lists indexes into the input, best placed first: [3,2,0,1] puts "SIRIUSXM HITS
// 1" first and "Evening Drive" last. "The Pulse" and "the pulse!" rank alike, so they keep their
// input order, as do the unknown "x" and "y" behind them. Genres come back in step with the names:
// duplicates are repeated and an unknown name gets an empty list.
TEST(SxmMethods, CanonicalOrderAndGenres) {
    expect_answers({
        {"channel.sxmCanonicalOrder",
         R"({"names":["Hip-Hop Nation","Evening Drive","The Pulse","SIRIUSXM HITS 1"]})", 0, "[3,2,0,1]"},
        {"channel.sxmCanonicalOrder", R"({"names":["x","The Pulse","y","the pulse!"]})", 0, "[1,3,0,2]"},
        {"channel.sxmCanonicalOrder", "{}", 0, "[]"},
        {"channel.sxmGenres", "{}", 0, R"({"genres":[],"order":)" + kGenreOrder + "}"},
        {"channel.sxmGenres", R"({"names":["70s on 7","Limited Edition 5","ÁGUILA","70S ON 7"]})", 0,
         R"({"genres":[["Pop","Decades"],[],["Latin"],["Pop","Decades"]],"order":)" + kGenreOrder + "}"},
        {"channel.sxmGenres", R"({"names":[null]})", -32001,
         shape_error("invalid type: null, expected a string")},
    });
}

TEST(SxmMethods, BestLogoPrefersClubLogosThenProviderLogosThenTheShowOnAir) {
    EXPECT_EQ(
        logo(R"({"name":"Green Bay Packers","logo":"p.png","showName":"Game Day","showImage":"s.png"})"),
        R"("https://a.espncdn.com/i/teamlogos/nfl/500/gb.png")");
    // A talk channel gets the core's shared artwork even though the provider supplied a logo.
    EXPECT_EQ(logo(R"({"name":"Howard 101","logo":"p.png"})"),
              json_text(std::string(marlune::kTalkChannelArtworkUrl)));
    // An empty provider logo gives an empty answer; the show's image does not fill the gap.
    EXPECT_EQ(logo(R"({"name":"The Pulse","logo":"","showName":"Show","showImage":"s.png"})"), R"("")");
    // The show's image replaces the provider logo when the show has a name of its own and an
    // image.
    EXPECT_EQ(
        logo(R"({"name":"Classic Vinyl","logo":"p.png","showName":"Morning Drive","showImage":"s.png"})"),
        R"("s.png")");
    // A show named like its channel, ignoring case, is not treated as a separate show.
    EXPECT_EQ(
        logo(R"({"name":"Classic Vinyl","logo":"p.png","showName":"CLASSIC VINYL","showImage":"s.png"})"),
        R"("p.png")");
    // Punctuation counts in this comparison, unlike in the canonical order, so the added '!' makes
    // it a different show.
    EXPECT_EQ(
        logo(R"({"name":"Classic Vinyl","logo":"p.png","showName":"Classic Vinyl!","showImage":"s.png"})"),
        R"("s.png")");
    EXPECT_EQ(logo(R"({"name":"Classic Vinyl","logo":"p.png","showName":"","showImage":"s.png"})"),
              R"("p.png")");
    EXPECT_EQ(logo(R"({"name":"Classic Vinyl","logo":"p.png","showName":"Show","showImage":""})"),
              R"("p.png")");
    // A null image is accepted and treated like an empty one.
    EXPECT_EQ(logo(R"({"name":"Classic Vinyl","logo":"p.png","showName":"Show","showImage":null})"),
              R"("p.png")");
    // Case mappings of one character each: the final sigma, the German sharp s.
    EXPECT_EQ(logo(R"({"name":"ΟΔΟΣ","logo":"p.png","showName":"οδος","showImage":"s.png"})"), R"("p.png")");
    // Lowercasing "STRASSE" gives "strasse", which differs from "straße" because no character
    // expands into two.
    EXPECT_EQ(logo(R"({"name":"Straße","logo":"p.png","showName":"STRASSE","showImage":"s.png"})"),
              R"("s.png")");
}

TEST(SxmMethods, AbsoluteImageUrlCarriesTheRequestAsUnpaddedBase64) {
    const struct {
        std::string key;
        std::string escaped;
    } cases[] = {
        {"", ""},
        {"a/b.jpg", "a/b.jpg"},
        {"x&y<z>'=\"\\", R"(x\u0026y\u003cz\u003e\u0027\u003d\"\\)"},
        {"\b\t\n\f\r\x01\x1f", R"(\b\t\n\f\r\u0001\u001f)"},
        {"\u2028\u2029é", "\\u2028\\u2029é"},
        {" /lead ", " /lead "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const std::string answer = image_url_answer(c.key);
        // Must be an ASSERT: with a shorter answer, the substr below could start past the end and
        // throw. The extra character is the opening JSON quote.
        ASSERT_EQ(answer.substr(0, kImageBase.size() + 1), "\"" + kImageBase);
        // The 2 taken off the length stands for the opening and closing quotes.
        const std::string encoded =
            answer.substr(kImageBase.size() + 1, answer.size() - kImageBase.size() - 2);
        EXPECT_EQ(encoded.find('='), std::string::npos);
        EXPECT_EQ(base64_decode(encoded), image_request(c.escaped));
    }
    // Checks the expected template itself: 8 bytes before the key and 77 after it.
    EXPECT_EQ(image_request("").size(), 8u + 77u);
}

TEST(SxmMethods, LookAroundFixtureGivesOneEntryPerWantedChannelWithCuts) {
    const std::string body = fixture("feeds/lookaround.json");
    // "ch1" is asked for twice but appears once in the answer, and "absent" gets no entry rather
    // than a null one.
    const std::string wanted = R"(["ch1","ch2","ch3","ch4","ch5","ch6","ch7","ch1","absent"])";
    // An empty image key, as for ch7, still yields a full URL, whereas ch3 has a null imageUrl.
    const std::string expected = R"({"ch1":{"artist":"Art1","imageUrl":)" +
                                 image_url_answer("show1/img.jpg") +
                                 R"(,"showName":"Show1","title":"Cut1"},)"
                                 R"("ch2":{"artist":"","imageUrl":)" +
                                 image_url_answer("c2&size<big>.jpg") +
                                 R"(,"showName":"Show2","title":"Cut2"},)"
                                 R"("ch3":{"artist":"","imageUrl":null,"showName":null,"title":"No art"},)"
                                 R"("ch7":{"artist":"","imageUrl":)" +
                                 image_url_answer("") + R"(,"showName":null,"title":""}})";
    expect_answers({
        look_around(body, wanted, 0, expected),
        look_around(body, "[]", 0, "{}"),
        look_around(R"({"channels":null})", R"(["a"])", 0, "{}"),
        look_around("{}", R"(["a"])", 0, "{}"),
    });
}

// Most cases ask for no channels and still fail, so the whole body is checked whatever is wanted.
// The last body, an empty array, is accepted and yields no channels.
TEST(SxmMethods, LookAroundBodiesOfTheWrongShapeFailTheCall) {
    expect_answers({
        look_around("", "[]", -32001, look_around_error("EOF while parsing a value at line 1 column 0")),
        look_around(R"({"channels":{"a":{"cuts":[{"name":null}]}}})", "[]", -32001,
                    look_around_error("invalid type: null, expected a string")),
        look_around(R"({"channels":{"a":{"cuts":[{"name":"x","image":{"url":null}}]}}})", "[]", -32001,
                    look_around_error("invalid type: null, expected a string")),
        look_around(R"({"channels":{"a":{},"a":{}}})", "[]", -32001, look_around_error("duplicate key `a`")),
        look_around(R"({"channels":{"a":{"cuts":[],"cuts":[]}}})", "[]", -32001,
                    look_around_error("duplicate field `cuts`")),
        look_around(R"({"channels":[]})", "[]", -32001,
                    look_around_error("invalid type: sequence, expected a map")),
        look_around(R"({"channels":{"a":7}})", "[]", -32001,
                    look_around_error("invalid type: integer `7`, expected struct LookAroundChannel")),
        look_around(R"({"channels":{"a":{"shows":[{"image":"u"}]}}})", "[]", -32001,
                    look_around_error(R"(invalid type: string \"u\", expected struct ImageRef)")),
        look_around("[]", "[]", 0, "{}"),
    });
}

// Channels are keyed and sorted as text, so "10" comes before "9", and an empty channelId is a key
// like any other. The last case gives the entries as arrays, with values matched to fields by
// position; the image left off the end becomes null.
TEST(SxmMethods, FeedKeepsTheFirstEntryOfEachChannel) {
    const std::string expected =
        R"({"":{"channelId":"","spotify":null,"track":{"artists":[],"title":"No id"}},)"
        R"("10":{"channelId":"10","spotify":null,"track":{"artists":[],"title":"T10"}},)"
        R"("9":{"channelId":"9","spotify":null,"track":{"artists":["N"],"title":"T9"}},)"
        R"("siriusxmhits1":{"channelId":"siriusxmhits1","spotify":{"albumImageLarge":"https://i.example/large.jpg",)"
        R"("albumImageMedium":"https://i.example/med.jpg","id":"sp1"},"track":{"artists":["A1","A2"],"title":"Song A"}},)"
        R"("thepulse":{"channelId":"thepulse","spotify":null,"track":{"artists":[],"title":"Song B"}}})";
    const std::string body = fixture("feeds/xm_feed.json");
    std::string changed = body;
    // Renames the first "results" key to show that "changed" is read the same way. The fixture
    // must contain that key, since replace throws when find returns npos.
    changed.replace(changed.find("\"results\""), 9, "\"changed\"");
    expect_answers({
        feed(body, 0, expected),
        feed(changed, 0, expected),
        feed(R"({"results":[]})", 0, "{}"),
        feed(R"({"results":[["a",["T",["x"]],[null,"m"]]]})", 0,
             R"({"a":{"channelId":"a","spotify":{"albumImageLarge":null,"albumImageMedium":"m","id":null},)"
             R"("track":{"artists":["x"],"title":"T"}}})"),
    });
}

// Unlike `channels` in a look-around body, `results` is required and may not be null. "changed"
// counts as the same field, so giving both is a duplicate. In the last case the valid object is 14
// characters long, which puts the trailing text at column 15.
TEST(SxmMethods, FeedBodiesOfTheWrongShapeFailTheCall) {
    expect_answers({
        feed("", -32001, feed_error("EOF while parsing a value at line 1 column 0")),
        feed("{}", -32001, feed_error("missing field `results`")),
        feed(R"({"results":[],"changed":[]})", -32001, feed_error("duplicate field `results`")),
        feed(R"({"results":null})", -32001, feed_error("invalid type: null, expected a sequence")),
        feed(R"({"results":[{"channelId":"a","channelId":"b"}]})", -32001,
             feed_error("duplicate field `channelId`")),
        feed(R"({"results":[{"track":{"title":"a","title":"b"}}]})", -32001,
             feed_error("duplicate field `title`")),
        feed(R"({"results":[{"spotify":{"id":"a","id":"b"}}]})", -32001, feed_error("duplicate field `id`")),
        feed(R"({"results":[{"track":null}]})", -32001,
             feed_error("invalid type: null, expected struct XmTrack")),
        feed(R"({"results":[{"track":{"artists":[1]}}]})", -32001,
             feed_error("invalid type: integer `1`, expected a string")),
        feed(R"({"results":[["a",{},null,4]]})", -32001,
             feed_error("invalid length 4, expected struct XmFeedEntry with 3 elements")),
        feed(R"([])", -32001, feed_error("missing field `results`")),
        feed(R"({"results":[]}{})", -32001, feed_error("trailing characters at line 1 column 15")),
    });
}
