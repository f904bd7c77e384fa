// The frame every method shares: input texts, routing, params records, error bodies, result form.
#include "core_call.h"
#include "marlune-ffi/dispatch.h"

#include <gtest/gtest.h>

#include <stdexcept>

using marlune::testing::call;
using marlune::testing::Case;
using marlune::testing::CoreAnswer;
using marlune::testing::invalid_params;
using marlune::testing::shape_error;

namespace {

const std::string kNotFound = R"({"message":"no such method: %s","code":-32601,"variant":"MethodNotFound"})";

// Replaces the two characters "%s" in a copy of the template. The name goes in as it is, so a
// caller must pass it already escaped for JSON: for a name holding a quotation mark, the argument
// holds a backslash and the mark.
std::string not_found(const std::string &name) {
    std::string out = kNotFound;
    return out.replace(out.find("%s"), 2, name);
}

// Goes through the C entry point, so a row covers reading the params, routing and the returned
// code together. A failed EXPECT does not stop the loop, and the trace tells which row it was.
void run_table(const std::vector<Case> &cases) {
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.params);
        EXPECT_EQ(call(c.method, c.params), (CoreAnswer{c.code, c.answer}));
    }
}

} // namespace

TEST(Dispatch, AbsentBlankAndNullParamsAllRunWithDefaults) {
    // Answers are JSON text, so an empty slug is a pair of quotation marks and not an empty
    // string.
    const CoreAnswer empty_slug{0, R"("")"};
    EXPECT_EQ(call("channel.xmSlug", std::nullopt), empty_slug);
    // U+0085 and U+3000 are not JSON white space, but a text of nothing else counts as blank; in
    // front of a value such a character is a syntax fault. Bytes that are not UTF-8 count as
    // absent, which is why the "{" at the end of the last entry raises no error. "[]" is an array
    // form that fills no key.
    for (const std::string params : {"", "  \n\t ", "null", "{}", "\u0085\u3000", "[]", "\xff\xfe{"}) {
        SCOPED_TRACE(params);
        EXPECT_EQ(call("channel.xmSlug", params), empty_slug);
    }
}

// Keeps two failures apart: a name that cannot be read gives -32001, a readable name that matches
// no method gives -32601.
TEST(Dispatch, MethodNameMustBeUtf8AndExact) {
    const CoreAnswer bad{-32001, invalid_params("method is null or not UTF-8")};
    EXPECT_EQ(call(nullptr, "{}"), bad);
    // A lone lead byte at the end makes the whole name unreadable, although the part before it is
    // a known method.
    EXPECT_EQ(call("channel.xmSlug\xc3", "{}"), bad);
    // Not looked at when the method name is unreadable.
    EXPECT_EQ(call(nullptr, "{"), bad);

    // Names are not trimmed, case-folded or matched by prefix. The empty name is valid UTF-8, so
    // it counts as unknown and not as unreadable.
    for (const char *name : {"radio.mapStation", "Core.version", "core.version ", "core", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(name, "{}"), (CoreAnswer{-32601, not_found(name)}));
    }
    // The name is repeated as passed, escaped as JSON.
    EXPECT_EQ(call("a\"b\n", "{}"), (CoreAnswer{-32601, not_found("a\\\"b\\n")}));
}

// A syntax fault outranks an unknown method: "no.such" gives -32001 with "{" but -32601 with the
// well-formed "[1,2]". Even core.version, which has no use for params, refuses text that does not
// parse.
TEST(Dispatch, ParamsAreParsedBeforeTheMethodIsLookedUp) {
    // Columns count from 1. In "{} x" the stray x is the fourth character, and in {"a":1,} the
    // closing brace is the eighth. The lone surrogate fails at column 8, the closing quotation
    // mark, where a second escape was due.
    run_table({
        {"no.such", "{", -32001,
         invalid_params("params is not valid JSON: EOF while parsing an object at line 1 column 1")},
        {"no.such", "[1,2]", -32601, not_found("no.such")},
        {"core.version", "{", -32001,
         invalid_params("params is not valid JSON: EOF while parsing an object at line 1 column 1")},
        {"core.version", "{} x", -32001,
         invalid_params("params is not valid JSON: trailing characters at line 1 column 4")},
        {"core.version", "\u00a0{}", -32001,
         invalid_params("params is not valid JSON: expected value at line 1 column 1")},
        {"core.version", "{\"a\":1,}", -32001,
         invalid_params("params is not valid JSON: trailing comma at line 1 column 8")},
        {"core.version", "\"\\ud800\"", -32001,
         invalid_params("params is not valid JSON: unexpected end of hex escape at line 1 column 8")},
        {"core.version", "01", -32001,
         invalid_params("params is not valid JSON: invalid number at line 1 column 2")},
        {"core.version", "1e999", -32001,
         invalid_params("params is not valid JSON: number out of range at line 1 column 1")},
    });
}

// Any value that parses will do here, because it is not read into a record. A bare text, for one,
// would be a shape error for channel.xmSlug.
TEST(Dispatch, CoreVersionIgnoresWhateverParamsCame) {
    for (const std::string params : {"", "[1,2]", "\"text\"", "{\"x\":null}", "42"}) {
        SCOPED_TRACE(params);
        EXPECT_EQ(call("core.version", params), (CoreAnswer{0, R"("0.1.0")"}));
    }
}

TEST(Dispatch, ParamsRecordsFollowTheSharedReadingRules) {
    // shape_error puts its detail into the JSON body without escaping, so a detail that quotes a
    // text must carry the backslashes itself. For i32, 2147483648 is one too many while
    // -2147483648 still fits. One above the largest u64 is reported as floating point, the same
    // kind as 1.0 and 1e3, which are refused although whole. In the nested array form ["a","A"]
    // fills id, then name.
    run_table({
        // Last of a repeated member wins; unknown and differently-cased members are ignored.
        {"channel.xmSlug", R"({"name":"A","name":"The Pulse"})", 0, R"("thepulse")"},
        {"channel.xmSlug", R"({"Name":"The Pulse","other":[1]})", 0, R"("")"},
        // Array form fills keys by position; surplus elements are refused.
        {"channel.crowdKey", R"(["Music Choice Pop"])", 0, R"("music choice pop")"},
        {"channel.xmSlug", R"(["a","b"])", -32001,
         shape_error("invalid length 2, expected struct NameParams with 1 element")},
        // Other kinds name the record.
        {"channel.xmSlug", "\"x\"", -32001,
         shape_error(R"(invalid type: string \"x\", expected struct NameParams)")},
        {"track.resolve", "true", -32001,
         shape_error("invalid type: boolean `true`, expected struct ResolveParams")},
        {"channel.toSkipIndex", "7", -32001,
         shape_error("invalid type: integer `7`, expected struct SkipIndexParams")},
        // Null only for optional keys.
        {"channel.xmSlug", R"({"name":null})", -32001, shape_error("invalid type: null, expected a string")},
        {"track.titlesAgree", R"({"a":null,"b":"x"})", 0, "false"},
        {"track.resolve", R"({"epg":{"title":null}})", -32001,
         shape_error("invalid type: null, expected a string")},
        {"track.resolve", R"({"mcTrack":"x"})", -32001,
         shape_error(R"(invalid type: string \"x\", expected struct McTrack)")},
        // Integer range and form.
        {"channel.toSkipIndex", R"({"direction":1.0})", -32001,
         shape_error("invalid type: floating point `1.0`, expected i32")},
        {"channel.toSkipIndex", R"({"direction":2147483648})", -32001,
         shape_error("invalid value: integer `2147483648`, expected i32")},
        {"channel.toSkipIndex", R"({"direction":-2147483648,"allIds":["a"]})", 0, "0"},
        {"track.shazamIsLive", R"({"ageMs":-1})", -32001,
         shape_error("invalid value: integer `-1`, expected u64")},
        {"track.shazamIsLive", R"({"ageMs":18446744073709551615})", 0, "false"},
        {"track.shazamIsLive", R"({"ageMs":18446744073709551616})", -32001,
         shape_error("invalid type: floating point `18446744073709551616`, expected u64")},
        {"track.shazamIsLive", R"({"ageMs":1e3})", -32001,
         shape_error("invalid type: floating point `1e3`, expected u64")},
        // A nested record inside a list, missing members default.
        {"channel.toSkip", R"({"allChannels":[{"id":"a"}]})", 0,
         R"({"catName":"","id":"a","logo":"","name":"","url":""})"},
        {"channel.toSkip", R"({"allChannels":[["a","A"]],"direction":1})", 0,
         R"({"catName":"","id":"a","logo":"","name":"A","url":""})"},
        {"channel.toSkip", R"({"allChannels":{}})", -32001,
         shape_error("invalid type: map, expected a sequence")},
    });
}

TEST(Dispatch, ResultsAreCompactWithSortedMembersAndMinimalEscapes) {
    // Only the quotation mark, the backslash and control characters are escaped; "/" and UTF-8 stay.
    EXPECT_EQ(
        call("channel.mcDisplayName", R"({"name":"US: Music Choice a/\"b\\\u0001\u001f\u00e9\n\t\b\f\rx"})"),
        (CoreAnswer{0, "\"a/\\\"b\\\\\\u0001\\u001f\u00e9\\n\\t\\b\\f\\rx\""}));
    // Channel members come out as catName, id, logo, name, url.
    const auto parsed =
        call("m3u.parse", "{\"body\":\"#EXTINF:-1 group-title=\\\"G\\\",Name\\nhttp://h/s\"}");
    // The playlist line names no logo, and the member is still written, as an empty text.
    EXPECT_EQ(parsed,
              (CoreAnswer{
                  0, R"([{"catName":"G","id":"m3u-f06916e3","logo":"","name":"Name","url":"http://h/s"}])"}));
    // Missing artwork is null in a track answer, unlike the empty logo of a channel.
    EXPECT_EQ(call("track.resolve", R"({"xmEntry":{"track":{"title":"T","artists":["A","B"]}}})"),
              (CoreAnswer{0, R"({"artUrl":null,"artist":"A, B","title":"T"})"}));
}

// Without a code slot the caller merely does not learn the code; the answer text is the same. The
// params pointer is null here as well.
TEST(Dispatch, NullCodeSlotStillGetsTheAnswerAndFreeAcceptsNull) {
    char *answer = marlune_dispatch("core.version", nullptr, nullptr);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "\"0.1.0\"");
    // The caller owns the answer and hands it back through the interface's own function, not
    // through free or delete.
    marlune_free_string(answer);
    marlune_free_string(nullptr);
}

TEST(Dispatch, AFaultInsideACallBecomesThePanicBody) {
    using namespace marlune::ffi;
    // The lambda throws by itself, so no method has to misbehave for this test. The exception ends
    // in capture_faults and comes out as an ordinary Answer; its own text, "index", does not reach
    // the body.
    const Answer a = capture_faults([]() -> Answer { throw std::out_of_range("index"); });
    EXPECT_EQ(a.code, -32063);
    // The dash stands in a literal of its own because a raw string does not process \x escapes.
    EXPECT_EQ(a.text, R"({"message":"the core panicked )"
                      "\xE2\x80\x94"
                      R"( this is a bug in marlune-core","code":-32063,"variant":"Panic"})");
    // The next call starts afresh.
    EXPECT_EQ(call("core.version", "{}"), (CoreAnswer{0, R"("0.1.0")"}));
}

// dispatch_fast returns no value when it declines, and the call is then left to dispatch on a
// parsed document. Each row states whether it is taken, so a change in what the short route
// accepts fails the test even if the answers stay equal.
TEST(Dispatch, TheOnePassReaderAnswersAsTheFullReaderOrStepsAside) {
    using namespace marlune::ffi;
    struct Row {
        const char *method;
        std::string params;
        bool fast; // whether the one-pass reader takes it
    };
    // Being taken does not mean success: a match without an age is taken, and its error must equal
    // the full one. Being declined is no error either: the repeated member, the escape and the
    // array form are good params left to the full reader. White space and unknown members, even
    // nested ones, do not stop the short route.
    const Row rows[] = {
        {"track.resolve", R"({"epg":{"title":"News"},"xmEntry":{"track":{"title":"T","artists":["A","B"]}}})",
         true},
        {"track.resolve",
         R"( { "mcTrack" : { "title" : "M" , "albumArtUrl" : null } , "extra" : [1,{"a":[true,null]}] } )",
         true},
        {"track.resolve", R"({"shazamMatch":{"title":"S"},"shazamAgeMs":5})", true},
        {"track.resolve", R"({"shazamMatch":{"title":"S"}})", true}, // the precondition answers the same
        {"channel.xmSlug", R"({"name":"A","name":"B"})", false},     // repeated member: last one wins
        {"channel.xmSlug", R"({"name":"A\u00e9"})", false},          // escapes
        {"channel.xmSlug", R"(["The Pulse"])", false},               // array form
        {"channel.xmSlug", R"({"name":null})", false},               // shape fault
        {"channel.xmSlug", R"({"name":"x"} junk)", false},           // syntax fault
        {"channel.xmSlug", R"({"name":"x","n":1.5})", false},        // numbers other than integers
        {"channel.crowdKey", R"({"url":" http://a ","name":"Rock"})", true},
        {"channel.stableHash", R"({"value":""})", true},
        {"track.titlesAgree", R"({"a":"x","b":"x"})", false}, // not a per-row method
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.params);
        const auto fast = dispatch_fast(row.method, row.params);
        ASSERT_EQ(fast.has_value(), row.fast);
        const auto doc = marlune::json::Document::parse(row.params);
        if (!doc.ok()) continue; // a syntax fault: only the full route answers it
        const auto full = dispatch(row.method, doc.root());
        if (fast) {
            EXPECT_EQ(fast->code, full.code);
            EXPECT_EQ(fast->text, full.text);
        }
        // Covers declined rows too: the C entry point has to answer as the full route does,
        // whichever reader handled the call.
        EXPECT_EQ(call(row.method, row.params), (CoreAnswer{full.code, full.text}));
    }
}
