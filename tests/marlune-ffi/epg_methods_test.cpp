// The provider's short programme guide through "epg.parse".
#include "method_table.h"

#include <gtest/gtest.h>

using namespace marlune::testing;

namespace {

// The guide is a document inside a document: its JSON text travels as one string member of the
// params. json_text therefore quotes it a second time, and a fault in the guide leaves the params
// themselves well formed.
Case epg(const std::string &body, std::int64_t now, std::int32_t code, const std::string &answer) {
    return {"epg.parse", R"({"body":)" + json_text(body) + R"(,"nowSec":)" + std::to_string(now) + "}", code,
            answer};
}

// One listing with the given raw JSON members for title and the two timestamps.
std::string listing(const std::string &title, const std::string &start, const std::string &stop,
                    const std::string &description = R"("")") {
    // Values are pasted in without quotes, so the caller picks their JSON kind: the argument 100
    // is a number, and with quotation marks inside it a string. A title argument can also bring
    // further members along, which is how a repeated title or an extra id is made.
    return R"({"epg_listings":[{"title":)" + title + R"(,"description":)" + description +
           R"(,"start_timestamp":)" + start + R"(,"stop_timestamp":)" + stop + "}]}";
}

// The expected answer for a single kept programme. Title and description are given in decoded
// form, and the timestamps come out as numbers even when the provider sent them as text.
std::string programme(const std::string &title, std::int64_t start, std::int64_t end,
                      const std::string &desc = "") {
    return R"([{"desc":)" + json_text(desc) + R"(,"endTs":)" + std::to_string(end) + R"(,"startTs":)" +
           std::to_string(start) + R"(,"title":)" + json_text(title) + "}]";
}

// Faults in the guide share their code with faults in the params; only the leading words differ.
// shape_error serves for the params record itself, such as a nowSec of 1.5.
std::string epg_body_error(const std::string &detail) {
    return invalid_params("epg body is not the expected shape: " + detail);
}

} // namespace

TEST(EpgMethods, GuideFixtureKeepsProgrammesNotYetOverInProviderOrder) {
    // The third programme starts 7200 seconds after the second one ends, and the gap is left as it
    // is.
    const std::string expected =
        R"([{"desc":"News and music","endTs":1700003600,"startTs":1700000000,"title":"Morning Show"},)"
        R"({"desc":"Late","endTs":1700007200,"startTs":1700003600,"title":"Jazz"},)"
        R"({"desc":"Radio","endTs":1700018000,"startTs":1700014400,"title":"Hello"}])";
    expect_answers({epg(fixture("epg/short_epg.json"), 1700000000, 0, expected)});
}

// A number counts if its value is whole, so 200.0 and 2E2 are 200 while 200.5 is not. Text may
// carry a sign, but a space on either side, an empty text or a lone "+" spoils it.
// 9223372036854775808 is one past the signed 64-bit range. An unreadable timestamp drops its
// listing and leaves the code at 0.
TEST(EpgMethods, TimestampsReadAsTextOrNumbers) {
    // Shared by the first four rows, which write the same two times in different ways.
    const std::string kept = programme("Hello", 100, 200);
    expect_answers({
        epg(listing(R"("SGVsbG8=")", "100", "200"), 0, 0, kept),
        epg(listing(R"("SGVsbG8=")", R"("100")", R"("200")"), 0, 0, kept),
        epg(listing(R"("SGVsbG8=")", R"("+100")", "200.0"), 0, 0, kept),
        epg(listing(R"("SGVsbG8=")", "1e2", "2E2"), 0, 0, kept),
        epg(listing(R"("SGVsbG8=")", R"("-5")", "200"), 0, 0, programme("Hello", -5, 200)),
        epg(listing(R"("SGVsbG8=")", R"(" 100")", "200"), 0, 0, "[]"),
        epg(listing(R"("SGVsbG8=")", R"("100 ")", "200"), 0, 0, "[]"),
        epg(listing(R"("SGVsbG8=")", "100", "200.5"), 0, 0, "[]"),
        epg(listing(R"("SGVsbG8=")", "true", "200"), 0, 0, "[]"),
        epg(listing(R"("SGVsbG8=")", R"("")", "200"), 0, 0, "[]"),
        epg(listing(R"("SGVsbG8=")", R"("+")", "200"), 0, 0, "[]"),
        epg(listing(R"("SGVsbG8=")", R"("9223372036854775808")", "200"), 0, 0, "[]"),
        epg(listing(R"("SGVsbG8=")", "100", "18446744073709551615"), 0, 0, "[]"),
        epg(listing(R"("SGVsbG8=")", "100", "99999999999999999999"), 0, 0, "[]"),
        epg(listing(R"("SGVsbG8=")", "-9223372036854775808", "9223372036854775807"), 0, 0,
            programme("Hello", INT64_MIN, INT64_MAX)),
    });
}

// The end decides and must lie after nowSec: with 1000 as now, an end of 1000 is dropped and 1001
// is kept.
TEST(EpgMethods, ProgrammesEndingAtOrBeforeNowAreDropped) {
    expect_answers({
        epg(listing(R"("SGVsbG8=")", "0", "1000"), 1000, 0, "[]"),
        epg(listing(R"("SGVsbG8=")", "0", "1001"), 1000, 0, programme("Hello", 0, 1001)),
        // No check that the start comes first.
        epg(listing(R"("SGVsbG8=")", "5000", "1001"), 1000, 0, programme("Hello", 5000, 1001)),
    });
}

// White space is skipped, the rest decoded, and the result used if it is UTF-8; otherwise the
// original text stands. "Jazz" decodes to the bytes 25 AC F3, and AC cannot begin a character, so
// the word stays. Trimming follows in both cases, and a blank title drops the listing: "IA==" is a
// single space. Descriptions are decoded too, "TGluZQo=" losing its final line feed.
TEST(EpgMethods, TitlesAreBase64DecodedWhenThatGivesText) {
    // Four characters make three bytes, and a single leftover holds only six bits, so the five
    // letters of "Radio" are not Base64. Padding may be left off, but once begun it must fill the
    // group exactly: two signs after "SQ", one after "SGk". "SQ=" and "SGk==" therefore stay as
    // text.
    expect_answers({
        epg(listing(R"("SGVs bG8")", "1", "2"), 0, 0, programme("Hello", 1, 2)),
        epg(listing(R"("SGVs\nbG8=\n")", "1", "2"), 0, 0, programme("Hello", 1, 2)),
        epg(listing(R"("Radio")", "1", "2"), 0, 0, programme("Radio", 1, 2)),
        // Plain words that pass the lenient decoder but give no UTF-8 text stay as they came.
        epg(listing(R"(" Jazz ")", "1", "2"), 0, 0, programme("Jazz", 1, 2)),
        epg(listing(R"("IA==")", "1", "2"), 0, 0, "[]"),
        epg(listing(R"("")", "1", "2"), 0, 0, "[]"),
        epg(listing(R"(" \u3000 ")", "1", "2"), 0, 0, "[]"),
        epg(listing(R"("SGVsbG8=", "id": 7, "channel_id": "x")", "1", "2"), 0, 0, programme("Hello", 1, 2)),
        epg(listing(R"("SGk=")", "1", "2", R"("TGluZQo=")"), 0, 0, programme("Hi", 1, 2, "Line")),
        epg(listing(R"("w6lsw6h2ZQ==")", "1", "2"), 0, 0, programme("\u00e9l\u00e8ve", 1, 2)),
        // Padding then more alphabet, a lone "=", or a single leftover character are not Base64.
        epg(listing(R"("SGk=QQ")", "1", "2"), 0, 0, programme("SGk=QQ", 1, 2)),
        epg(listing(R"("=abc")", "1", "2"), 0, 0, programme("=abc", 1, 2)),
        epg(listing(R"("SGVsbG8=A")", "1", "2"), 0, 0, programme("SGVsbG8=A", 1, 2)),
        // One "=" after two characters must be followed by a second one; white space may follow padding.
        epg(listing(R"("SGk")", "1", "2"), 0, 0, programme("Hi", 1, 2)),
        epg(listing(R"("SQ=")", "1", "2"), 0, 0, programme("SQ=", 1, 2)),
        epg(listing(R"("SQ==")", "1", "2"), 0, 0, programme("I", 1, 2)),
        epg(listing(R"("SGk= \n")", "1", "2"), 0, 0, programme("Hi", 1, 2)),
        epg(listing(R"("SGk==")", "1", "2"), 0, 0, programme("SGk==", 1, 2)),
    });
}

// A fault of structure fails the whole call, while an unreadable timestamp costs only its listing:
// null or an array is an error, true or 200.5 is not. The guide is also read more strictly than
// params, where a missing member takes its default and the last of a repeated one wins; here both
// are errors.
TEST(EpgMethods, BodiesOfTheWrongShapeFailTheCall) {
    // An empty body fails at column 0 because no character was read. The last row sends no body at
    // all and still gets the nowSec error, so the params record is checked before the guide is
    // parsed.
    expect_answers({
        epg("", 0, -32001, epg_body_error("EOF while parsing a value at line 1 column 0")),
        epg(R"({"epg_listings":[]} x)", 0, -32001, epg_body_error("trailing characters at line 1 column 21")),
        epg(R"({"epg_listings":[]})", 0, 0, "[]"),
        epg("{}", 0, -32001, epg_body_error("missing field `epg_listings`")),
        epg(R"({"epg_listings":null})", 0, -32001, epg_body_error("invalid type: null, expected a sequence")),
        epg(R"({"epg_listings":[],"epg_listings":[]})", 0, -32001,
            epg_body_error("duplicate field `epg_listings`")),
        epg(R"({"epg_listings":[{"title":"x","start_timestamp":1,"stop_timestamp":2}]})", 0, -32001,
            epg_body_error("missing field `description`")),
        epg(listing(R"("x")", "null", "2"), 0, -32001,
            epg_body_error("invalid type: null, expected a string or integer timestamp")),
        epg(listing(R"("x")", "[1]", "2"), 0, -32001,
            epg_body_error("invalid type: sequence, expected a string or integer timestamp")),
        epg(listing("7", "1", "2"), 0, -32001,
            epg_body_error("invalid type: integer `7`, expected a string")),
        epg(listing(R"("x", "title": "y")", "1", "2"), 0, -32001, epg_body_error("duplicate field `title`")),
        epg(R"({"epg_listings":[7]})", 0, -32001,
            epg_body_error("invalid type: integer `7`, expected struct EpgListing")),
        epg(R"("text")", 0, -32001,
            epg_body_error(R"(invalid type: string \"text\", expected struct EpgListingsResponse)")),
        {"epg.parse", R"({"nowSec":1.5})", -32001,
         shape_error("invalid type: floating point `1.5`, expected i64")},
    });
}
