#include "Marlune/model/JsonCoding.h"

#include <gtest/gtest.h>

#include <string>

using namespace marlune::app;

namespace {

QByteArray nested(int levels) {
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

} // namespace

TEST(JsonNesting, CountsArraysAndObjectsButNothingInsideStrings) {
    const struct {
        const char *text;
        int limit;
        bool deeper;
    } cases[] = {
        {"[]", 1, false},
        {"[[]]", 1, true},
        {R"({"a":{"b":{}}})", 2, true},
        {R"({"a":{"b":{}}})", 3, false},
        {R"([{}, {}, [], {}])", 2, false},
        {R"(["[[[[", "{{{{"])", 1, false},
        {R"(["\"[[[[", 1])", 1, false}, // an escaped quote does not end the string
        {R"(["\\", [[1]]])", 2, true},  // an escaped backslash does not escape the quote
        {R"({"k\"}": [[]]})", 2, true},
        {"", 0, false},
        {"not json [[", 1, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(json::nestsDeeperThan(c.text, c.limit), c.deeper) << c.text << " limit " << c.limit;
}

TEST(JsonNesting, ParsersRefuseTextNestedPastSixtyFourLevels) {
    EXPECT_TRUE(json::parse(nested(json::kMaxNesting)));
    EXPECT_FALSE(json::parse(nested(json::kMaxNesting + 1)));
    EXPECT_FALSE(json::parse(nested(100000)));
    EXPECT_NO_THROW(json::parseOrThrow(nested(json::kMaxNesting)));
    EXPECT_THROW(json::parseOrThrow(nested(json::kMaxNesting + 1)), DecodingError);
    EXPECT_THROW(json::parseOrThrow("{"), Json::parse_error);
    EXPECT_FALSE(decode<std::vector<int>>(nested(100000)));
}
