/*
 * Pins the text helpers on their edge characters: which code points each trim strips, how casing
 * treats letters whose mapping grows, and which bytes count as UTF-8.
 */
#include "marlune-core/text.h"

#include <gtest/gtest.h>

using namespace marlune::text;

TEST(Text, TrimsTheCoreSpaceSetButNotNextLine) {
    EXPECT_EQ(trim_core("\u3000\x1c a b\u00a0\r\n"), "a b");
    EXPECT_EQ(trim_core("\u0085x\u0085"), "\u0085x\u0085");
    EXPECT_EQ(trim_unicode("\u0085x\u2029"), "x");
    // U+001C is the mirror case of U+0085: the core set strips it, the Unicode set keeps it.
    EXPECT_EQ(trim_unicode("\x1cx"), "\x1cx");
    EXPECT_TRUE(is_blank_core(" \t\u2028"));
    EXPECT_FALSE(is_blank_core("\u0085"));
}

TEST(Text, LowerCasingExpandsWhereTheFullMappingDoes) {
    EXPECT_EQ(to_lower("ÀB\u0130"), "àbi\u0307");
    EXPECT_EQ(upper_single(U'ß'), U'ß');
    EXPECT_EQ(upper_single(U'é'), U'É');
}

TEST(Text, ValidatesUtf8) {
    EXPECT_TRUE(is_valid_utf8("Águila 🎵"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // encoded surrogate
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
}
