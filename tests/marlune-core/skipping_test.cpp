#include "marlune-core/skipping.h"

#include <gtest/gtest.h>

using namespace marlune;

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
