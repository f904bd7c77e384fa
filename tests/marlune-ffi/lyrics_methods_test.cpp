// LRC lyrics through "lyrics.parseLrc".
#include "method_table.h"

#include <gtest/gtest.h>

using namespace marlune::testing;

namespace {

Case lrc(const std::string &body, const std::string &answer) {
    return {"lyrics.parseLrc", R"({"body":)" + json_text(body) + "}", 0, answer};
}

std::string line(const std::string &text, std::uint64_t ms) {
    return R"([{"text":)" + json_text(text) + R"(,"timeMs":)" + std::to_string(ms) + "}]";
}

} // namespace

TEST(LyricsMethods, TimeTagsInTheirAcceptedForms) {
    expect_answers({
        lrc("[00:12.34]Hello", line("Hello", 12340)),
        lrc("[00:12.3]x", line("x", 12300)),
        lrc("[00:12.345]x", line("x", 12345)),
        lrc("[00:12]x", line("x", 12000)),
        lrc("[01:02:03]x", line("x", 62030)),
        lrc("[ 01 : 02 . 5 ]x", line("x", 62500)),
        lrc("[+1:+02.05]x", line("x", 62050)),
        lrc("[125:00.00]x", line("x", 7500000)),
        lrc("[00:05.00]", line("", 5000)),
        lrc("[00:05.00]  spaced\u2003", line("spaced", 5000)),
        lrc("[00:60.00]x", "[]"),
        lrc("[00:12.3456]x", "[]"),
        lrc("[-1:00.00]x", "[]"),
        lrc("[00:12.]x", "[]"),
        lrc("[00:12.+5]x", "[]"),
        lrc("[:12]x", "[]"),
        lrc("[0012]x", "[]"),
        lrc("[00:12.34", "[]"),
        lrc("plain text", "[]"),
        lrc("[ar:Artist]\n[ti:Title]", "[]"),
        lrc("", "[]"),
    });
}

TEST(LyricsMethods, MinuteCountsBeyondTheTimeRangeAreNotTimeTags) {
    expect_answers({
        // The largest minute count whose milliseconds still fit a signed 64-bit value.
        lrc("[153722867280912:00]x", line("x", 9223372036854720000u)),
        lrc("[153722867280913:00]x", "[]"),
        lrc("[18446744073709551615:00]x", "[]"),
        lrc("[18446744073709551616:00]x", "[]"),
        // A large offset on a late line stays in range.
        lrc("[offset:9223372036854775807]\n[153722867280912:00]x", line("x", 18446744073709495807u)),
    });
}

TEST(LyricsMethods, TagRunsRepeatLinesAndStopAtTheFirstOtherTag) {
    expect_answers({
        lrc("[00:20.00]b\n[00:10.00][00:30.00]Chorus",
            R"([{"text":"Chorus","timeMs":10000},{"text":"b","timeMs":20000},{"text":"Chorus","timeMs":30000}])"),
        lrc("[00:01.00] [00:02.00]x", line("[00:02.00]x", 1000)),
        lrc("[00:05.00][chorus] la la", line("[chorus] la la", 5000)),
        lrc("[00:05.00][ar:x] la", line("[ar:x] la", 5000)),
        lrc("[00:05.00]a\n[00:05.00]b", R"([{"text":"a","timeMs":5000},{"text":"b","timeMs":5000}])"),
        lrc("[00:01.00]a\r\n[00:02.00]b\r\r\n[00:03.00]c\r",
            R"([{"text":"a","timeMs":1000},{"text":"b","timeMs":2000},{"text":"c","timeMs":3000}])"),
        lrc("[00:01.00]a\r[00:02.00]b", line("a\r[00:02.00]b", 1000)),
    });
}

TEST(LyricsMethods, OffsetTagsShiftLaterLines) {
    expect_answers({
        lrc("[00:01.00]a\n[offset:500]\n[00:01.00]b",
            R"([{"text":"a","timeMs":1000},{"text":"b","timeMs":1500}])"),
        lrc("[offset:-500]\n[00:00.20]a\n[00:01.00]b",
            R"([{"text":"a","timeMs":0},{"text":"b","timeMs":500}])"),
        lrc("[offset: +250 ]\n[00:01.00]a", line("a", 1250)),
        lrc("[Offset:500]\n[00:01.00]a", line("a", 1000)),
        lrc("[offset:500]\n[offset:abc]\n[00:01.00]a", line("a", 1000)),
        lrc("[offset:99999999999999999999]\n[00:01.00]a", line("a", 1000)),
        lrc("[00:01.00][offset:100]x", line("x", 1100)),
        lrc("[offset:-9223372036854775808]\n[00:01.00]a", line("a", 0)),
    });
}
