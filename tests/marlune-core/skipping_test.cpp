#include "marlune-core/skipping.h"

#include "dispatch_table.h"

#include <gtest/gtest.h>

using namespace marlune;
using marlune::testing::expect_answers;
using marlune::testing::shape_error;

namespace {

struct Case {
    std::vector<std::string> ids;
    std::vector<std::string> favorites;
    std::optional<std::string> current;
    std::int32_t direction;
    std::optional<std::size_t> expected;
};

} // namespace

TEST(Skipping, StepsThroughFavouritesOrTheWholeListWrapping) {
    const std::vector<std::string> abc = {"a", "b", "c"};
    const Case cases[] = {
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
        {abc, {"a", "c", "a"}, "c", 1, 0},  // a favourite given twice enters twice
        {abc, {"a", "c", "a"}, "a", -1, 0}, // back from the first entry to its second copy
    };
    for (const auto &c : cases) {
        EXPECT_EQ(channel_to_skip_index(c.direction, c.current, c.ids, c.favorites), c.expected)
            << "current " << c.current.value_or("-") << " direction " << c.direction;
    }
}

TEST(Skipping, ManyFavouritesMatchLikeFew) {
    // Large lists take the map path; it must choose the same last occurrences as the scan.
    std::vector<std::string> ids;
    for (int k = 0; k < 300; ++k)
        ids.push_back("id" + std::to_string(k % 150));
    std::vector<std::string> favorites;
    for (int k = 149; k >= 0; k -= 3)
        favorites.push_back("id" + std::to_string(k));
    favorites.push_back("missing");
    EXPECT_EQ(channel_to_skip_index(1, std::nullopt, ids, favorites), 299u);
    EXPECT_EQ(channel_to_skip_index(1, "id149", ids, favorites), 296u);
    EXPECT_EQ(channel_to_skip_index(-1, "id149", ids, favorites), 152u);
}

TEST(Skipping, ChannelFormAnswersTheChosenRecordOfTheList) {
    const std::vector<Channel> all = {
        {"a", "A", "", "", "u1"}, {"b", "B", "", "", "u2"}, {"a", "A2", "", "", "u3"}};
    const std::optional<Channel> current = Channel{"b", "other name", "", "", ""};
    const Channel *chosen = channel_to_skip(1, current, all, {"a", "b"});
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen, &all[2]);
    EXPECT_EQ(channel_to_skip(1, std::nullopt, {}, {"a"}), nullptr);
}

TEST(Skipping, MethodsAnswerThroughTheEntryPoint) {
    expect_answers({
        {"channel.toSkipIndex", R"({"direction":1,"currentId":"b","allIds":["a","b","c"]})", 0, "2"},
        {"channel.toSkipIndex", R"({"direction":-1,"currentId":"a","allIds":["a","b","c"]})", 0, "2"},
        {"channel.toSkipIndex", R"({"direction":-2147483648,"currentId":"b","allIds":["a","b","c"]})", 0,
         "2"},
        {"channel.toSkipIndex", R"({"direction":1,"currentId":null,"allIds":["a","b"],"favoriteIds":["b"]})",
         0, "1"},
        {"channel.toSkipIndex",
         R"({"direction":1,"currentId":"y","allIds":["x","y","x"],"favoriteIds":["x"]})", 0, "2"},
        {"channel.toSkipIndex", R"([1,"c",["a","b","c"],["c","a"]])", 0, "0"},
        {"channel.toSkipIndex", R"({"favoriteIds":["a"]})", 0, "null"},
        {"channel.toSkip",
         R"({"direction":1,"current":{"id":"a"},"allChannels":[{"id":"a","name":"A"},)"
         R"({"url":"http://b","name":"B \u00e9","id":"b","logo":"l","catName":"c"}]})",
         0, R"({"catName":"c","id":"b","logo":"l","name":"B é","url":"http://b"})"},
        {"channel.toSkip", R"({"direction":1,"current":null,"allChannels":[["a","A","","",""]]})", 0,
         R"({"catName":"","id":"a","logo":"","name":"A","url":""})"},
        {"channel.toSkip", R"({"allChannels":[],"favoriteIds":["a"]})", 0, "null"},
    });
    expect_answers({
        {"channel.toSkipIndex", R"({"direction":1.5})", -32001,
         shape_error(R"(invalid type: floating point `1.5`, expected i32)")},
        {"channel.toSkipIndex", R"({"direction":1.0})", -32001,
         shape_error(R"(invalid type: floating point `1.0`, expected i32)")},
        {"channel.toSkipIndex", R"({"direction":2147483648})", -32001,
         shape_error(R"(invalid value: integer `2147483648`, expected i32)")},
        {"channel.toSkipIndex", R"({"allIds":["a",1]})", -32001,
         shape_error(R"(invalid type: integer `1`, expected a string)")},
        {"channel.toSkipIndex", R"({"allIds":null})", -32001,
         shape_error(R"(invalid type: null, expected a sequence)")},
        {"channel.toSkip", R"({"current":"a"})", -32001,
         shape_error(R"(invalid type: string \"a\", expected struct Channel)")},
        {"channel.toSkip", R"({"allChannels":[{"id":null}]})", -32001,
         shape_error(R"(invalid type: null, expected a string)")},
    });
}
