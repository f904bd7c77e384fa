// URLs, device ids and log messages made safe for logs.
#include "method_table.h"

#include <gtest/gtest.h>

using namespace marlune::testing;

namespace {

Case url(const std::string &input, const std::string &expected) {
    return {"redact.url", R"({"url":)" + json_text(input) + "}", 0, json_text(expected)};
}

Case scrub(const std::string &message, const std::string &secrets, const std::string &expected) {
    return {"redact.scrubLog", R"({"message":)" + json_text(message) + R"(,"secrets":)" + secrets + "}", 0,
            json_text(expected)};
}

} // namespace

TEST(RedactMethods, UrlsLoseCredentialsPathSecretsAndFragment) {
    expect_answers({
        url("", "<none>"),
        url(" \t\u3000", "<none>"),
        url("not a url", "<redacted-url>"),
        url("http://bob:hunter2@10.1.2.3:8080/live/bob/hunter2/1.ts?username=bob&password=hunter2#top",
            "http://10.1.2.3:8080/live/***/***/1.ts?username=***&password=***"),
        url("https://h", "https://h/"),
        url("https://h/a//b/", "https://h/a/b"),
        url("https://h/LIVE/x", "https://h/LIVE/***"),
        url("https://h/live", "https://h/live"),
        url("https://h/movie/a/b/series/c/d", "https://h/movie/***/***/series/***/***"),
        url("https://h/%6Cive/a/b", "https://h/live/***/***"),
        url("HTTPS://a@b@h/x", "HTTPS://h/x"),
        url("://h/x", "://h/x"),
        url("https://h:abc/x", "https://h:abc/x"),
        url("https://h:/x", "https://h:/x"),
        url("https://h:0080/x", "https://h:80/x"),
        url("https://h:2147483647/x", "https://h:2147483647/x"),
        url("https://h:2147483648/x", "https://h/x"),
        url("https://[::1]:8080/x", "https://[::1]:8080/x"),
        url("https://[::1]/x", "https://[::1]/x"),
    });
}

TEST(RedactMethods, UrlQueriesAreDecodedDeduplicatedAndMasked) {
    expect_answers({
        url("https://h/?a=1&a=2", "https://h/?a=1"),
        url("https://h/?A=1&a=2", "https://h/?A=1&a=2"),
        url("https://h/?Token=1&DEVICE_ID=2&user=u&pass=p",
            "https://h/?Token=***&DEVICE_ID=***&user=***&pass=***"),
        url("https://h/?%74oken=1", "https://h/?token=***"),
        url("https://h/?flag", "https://h/?flag="),
        url("https://h/?q=a%20b+c", "https://h/?q=a b+c"),
        url("https://h/?x=%zz&y=%4", "https://h/?x=%zz&y=%4"),
        url("https://h/?x=%ff%C3%A9", "https://h/?x=\uFFFD\u00e9"),
        url("https://h/x?", "https://h/x?="),
        url("https://h/?a=1&&b=2", "https://h/?a=1&=&b=2"),
        url("https://h/?a=b=c", "https://h/?a=b=c"),
        // Tokens and passwords of media servers travel in the query too.
        url("https://plex.example:32400/library?X-Plex-Token=abc&t=tok&p=pw&q=1",
            "https://plex.example:32400/library?X-Plex-Token=***&t=***&p=***&q=1"),
    });
}

TEST(RedactMethods, DeviceIdsKeepTheirEndsOnly) {
    expect_answers({
        {"redact.deviceId", R"({"id":"abcdefg"})", 0, "\"abcd\u2026fg\""},
        {"redact.deviceId", R"({"id":"abcdef"})", 0, R"("***")"},
        {"redact.deviceId", R"({"id":"a"})", 0, R"("***")"},
        {"redact.deviceId", R"({"id":" \n"})", 0, R"("<none>")"},
        {"redact.deviceId", R"({})", 0, R"("<none>")"},
        // Four characters outside the Basic Multilingual Plane are eight units.
        {"redact.deviceId", "{\"id\":\"\U0001F600\U0001F601\U0001F602\U0001F603\"}", 0,
         "\"\U0001F600\U0001F601\u2026\U0001F603\""},
        // A first part that would split a character leaves it out.
        {"redact.deviceId", "{\"id\":\"abc\U0001F600defg\"}", 0, "\"abc\u2026fg\""},
    });
}

TEST(RedactMethods, ScrubLogMasksSecretsLongestFirstWithoutRegardToAsciiCase) {
    expect_answers({
        scrub("a HUNTER2 b hunter2 c HuNtEr2", R"(["hunter2"])", "a *** b *** c ***"),
        scrub("ab ab", R"(["ab"," ab "])", "ab ab"),
        scrub("login:  alice  done", R"([" alice "])", "login:  ***  done"),
        scrub("abcdx", R"(["abc","abcd"])", "***x"),
        scrub("abcabc", R"(["abc","abc"])", "******"),
        scrub("ÉCOLE école", R"(["école"])", "ÉCOLE ***"),
        scrub("nothing to hide", "[]", "nothing to hide"),
    });
}

TEST(RedactMethods, ScrubLogRewritesUrlsResolverHostsAndAddresses) {
    expect_answers({
        scrub("GET http://10.0.0.2:8080/live/u/p/1.ts?token=abc failed", "[]",
              "GET http://***:8080/live/***/***/1.ts?token=*** failed"),
        scrub("xhttps://h/a?password=1\tnext", "[]", "xhttps://h/a?password=***\tnext"),
        scrub("could not resolve host \"tv.example.com\" now", "[]", "could not resolve host \"***\" now"),
        scrub("resolve host \"\" stays", "[]", "resolve host \"\" stays"),
        scrub("resolve host \"unterminated", "[]", "resolve host \"unterminated"),
        scrub("v1.2.3.4 1.2.3.4567 1.2.3.4.5 10.0.0.1:80 999.1.1.1 a_1.2.3.4", "[]",
              "v1.2.3.4 1.2.3.4567 ***.5 ***:80 *** a_1.2.3.4"),
        scrub("(192.168.0.1)", "[]", "(***)"),
        // A secret that the URL carried percent-encoded is masked once the URL is decoded.
        scrub("GET https://h/get.php?code=s%65cret42", R"(["secret42"])", "GET https://h/get.php?code=***"),
        scrub("GET https://h/s%65cret42/x", R"(["secret42"])", "GET https://h/***/x"),
    });
}

TEST(RedactMethods, ScrubLogCutsLongMessagesAtTwoThousandUnits) {
    const std::string long_message(2500, 'x');
    EXPECT_EQ(call("redact.scrubLog", R"({"message":")" + long_message + "\"}"),
              (CoreAnswer{0, json_text(std::string(2000, 'x'))}));
    // A character outside the Basic Multilingual Plane that would straddle the limit is left out.
    const std::string emoji_message = std::string(1999, 'y') + "\U0001F600z";
    EXPECT_EQ(call("redact.scrubLog", "{\"message\":\"" + emoji_message + "\"}"),
              (CoreAnswer{0, json_text(std::string(1999, 'y'))}));
}

TEST(RedactMethods, ParamsOfTheWrongShapeAreRefused) {
    expect_answers({
        {"redact.url", R"({"url":null})", -32001, shape_error("invalid type: null, expected a string")},
        {"redact.scrubLog", R"({"secrets":"abc"})", -32001,
         shape_error(R"(invalid type: string \"abc\", expected a sequence)")},
        {"redact.deviceId", "7", -32001,
         shape_error("invalid type: integer `7`, expected struct RedactDeviceIdParams")},
    });
}
