#include "dispatch_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using marlune::testing::Case;
using marlune::testing::expect_answers;
using marlune::testing::json_list;
using marlune::testing::json_text_or_null;
using marlune::testing::shape_error;

namespace {

struct IndexCase {
    std::vector<std::string> ids;
    std::vector<std::string> favorites;
    std::optional<std::string> current;
    std::int32_t direction;
    std::optional<std::size_t> expected;
};

void expect_indexes(const std::vector<IndexCase> &cases) {
    std::vector<Case> calls;
    for (const auto &c : cases) {
        calls.push_back({"channel.toSkipIndex",
                         R"({"direction":)" + std::to_string(c.direction) + R"(,"currentId":)" +
                             json_text_or_null(c.current) + R"(,"allIds":)" + json_list(c.ids) +
                             R"(,"favoriteIds":)" + json_list(c.favorites) + "}",
                         0, c.expected ? std::to_string(*c.expected) : "null"});
    }
    expect_answers(calls);
}

} // namespace

TEST(Skipping, StepsThroughFavouritesOrTheWholeListWrapping) {
    const std::vector<std::string> abc = {"a", "b", "c"};
    expect_indexes({
        {abc, {}, "b", 1, 2},
        {abc, {}, "b", -1, 0},
        {abc, {}, "c", 1, 0},
        {abc, {}, "a", -1, 2},
        {abc, {}, "b", 0, 1},
        {abc, {}, "b", 4, 2},
        {abc, {}, "b", -7, 0},
        {abc, {}, "b", INT32_MIN, 2}, // (1 - 2^31) mod 3
        {abc, {}, "b", INT32_MAX, 2},
        {abc, {"c", "a"}, "a", 1, 2},
        {abc, {"c", "a"}, "a", -1, 2},
        {abc, {"c", "a"}, "b", 1, 2}, // not a favourite: the first favourite
        {abc, {"c", "a"}, "b", -1, 2},
        {abc, {"zz", "yy"}, "b", 1, 2}, // no favourite matches: the whole list
        {abc, {"zz", "b"}, "b", 5, 1},  // a one-entry pool
        {abc, {}, std::nullopt, -1, 0},
        {abc, {"c", "a"}, std::nullopt, 1, 2},
        {abc, {}, "B", 1, 0}, // ids are case-sensitive
        {{}, {"a"}, "a", 1, std::nullopt},
        {{}, {}, std::nullopt, 1, std::nullopt},
        {{"x", "y", "x"}, {"x"}, "y", 1, 2}, // a favourite takes its last occurrence
        {{"x", "y", "x"}, {}, "x", 1, 1},    // the whole list counts from the first
        {{"x", "y", "x"}, {}, "x", -1, 2},
        {abc, {"a", "c", "a"}, "c", 1, 0}, // a favourite given twice enters twice
        {abc, {"a", "c", "a"}, "a", -1, 0},
    });
}

TEST(Skipping, ManyFavouritesMatchLikeFew) {
    // Long lists match favourites through a map; it must choose the same last occurrences as the scan.
    std::vector<std::string> ids;
    for (int k = 0; k < 300; ++k)
        ids.push_back("id" + std::to_string(k % 150));
    std::vector<std::string> favorites;
    for (int k = 149; k >= 0; k -= 3)
        favorites.push_back("id" + std::to_string(k));
    favorites.push_back("missing");
    expect_indexes({
        {ids, favorites, std::nullopt, 1, 299},
        {ids, favorites, "id149", 1, 296},
        {ids, favorites, "id149", -1, 152},
        {ids, favorites, "id0", 1, 299}, // not a favourite: the first one
    });
}

TEST(Skipping, ChannelFormAnswersTheChosenRecordOfTheList) {
    expect_answers({
        // The second "a" is the favourite's channel: its name shows which record was chosen.
        {"channel.toSkip",
         R"({"direction":1,"current":{"id":"b","name":"other name"},"favoriteIds":["a","b"],)"
         R"("allChannels":[{"id":"a","name":"First"},{"id":"b"},{"id":"a","name":"Second","logo":"l"}]})",
         0, R"({"catName":"","id":"a","logo":"l","name":"Second","url":""})"},
        {"channel.toSkip",
         R"({"direction":1,"current":{"id":"a"},"allChannels":[{"id":"a","name":"A"},)"
         R"({"url":"http://b","name":"B \u00e9","id":"b","logo":"l","catName":"c"}]})",
         0, R"({"catName":"c","id":"b","logo":"l","name":"B é","url":"http://b"})"},
        {"channel.toSkip", R"({"direction":1,"current":null,"allChannels":[["a","A","","",""]]})", 0,
         R"({"catName":"","id":"a","logo":"","name":"A","url":""})"},
        {"channel.toSkip", R"({"allChannels":[],"favoriteIds":["a"]})", 0, "null"},
    });
}

TEST(Skipping, ParamsFormsAndRefusals) {
    expect_answers({
        {"channel.toSkipIndex", R"([1,"c",["a","b","c"],["c","a"]])", 0, "0"},
        {"channel.toSkipIndex", R"({"favoriteIds":["a"]})", 0, "null"},
        {"channel.toSkipIndex", R"({"direction":1.5})", -32001,
         shape_error("invalid type: floating point `1.5`, expected i32")},
        {"channel.toSkipIndex", R"({"direction":1.0})", -32001,
         shape_error("invalid type: floating point `1.0`, expected i32")},
        {"channel.toSkipIndex", R"({"direction":2147483648})", -32001,
         shape_error("invalid value: integer `2147483648`, expected i32")},
        {"channel.toSkipIndex", R"({"allIds":["a",1]})", -32001,
         shape_error("invalid type: integer `1`, expected a string")},
        {"channel.toSkipIndex", R"({"allIds":null})", -32001,
         shape_error("invalid type: null, expected a sequence")},
        {"channel.toSkip", R"({"current":"a"})", -32001,
         shape_error(R"(invalid type: string \"a\", expected struct Channel)")},
        {"channel.toSkip", R"({"allChannels":[{"id":null}]})", -32001,
         shape_error("invalid type: null, expected a string")},
    });
}
