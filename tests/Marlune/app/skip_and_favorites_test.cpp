// Channel skipping through the core's "channel.toSkipIndex" (and its fall-backs when the core gives
// no usable answer), and moving favourites from drags on the shown list.
#include "Marlune/app/ChannelSkipping.h"
#include "Marlune/app/FavoritesOrdering.h"
#include "support/FakeCore.h"

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace Qt::StringLiterals;
using marlune::test::FakeAnswer;
using marlune::test::FakeCore;

namespace {

Channel channelOf(const QString &id, const QString &name) {
    return Channel{id, name, {}, {}, {}};
}

const QList<Channel> kChannels{channelOf(u"1"_s, u"Alpha"_s), channelOf(u"2"_s, u"Beta"_s),
                               channelOf(u"3"_s, u"Gamma"_s), channelOf(u"4"_s, u"Delta"_s)};

std::optional<QString> idOf(const std::optional<Channel> &channel) {
    return channel ? std::optional(channel->id) : std::nullopt;
}

} // namespace

TEST(ChannelSkipping, StepsThroughTheListOrTheFavouritesWithTheCore) {
    const struct {
        int direction;
        std::optional<Channel> current;
        QStringList favorites;
        std::optional<QString> expected;
    } cases[] = {
        {1, kChannels[0], {}, u"2"_s},
        {-1, kChannels[0], {}, u"4"_s}, // wraps
        {1, kChannels[3], {}, u"1"_s},
        {1, std::nullopt, {}, u"1"_s},
        {1, kChannels[0], {u"gamma"_s, u"beta"_s}, u"3"_s}, // not a favourite: the first favourite
        {1, kChannels[2], {u"gamma"_s, u"beta"_s}, u"2"_s},
        {1, kChannels[1], {u"gamma"_s, u"beta"_s}, u"3"_s},
        // A current channel that is not in the list (a radio station while the provider list is passed).
        {1, channelOf(u"rb-1"_s, u"Elsewhere"_s), {}, u"1"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(idOf(channelToSkip(c.direction, c.current, kChannels, c.favorites)), c.expected)
            << c.direction << " from " << (c.current ? c.current->name.toStdString() : "none");
}

TEST(ChannelSkipping, SendsFavouriteKeysAndLeavesOutAnAbsentCurrentId) {
    std::string sent;
    FakeCore core([&](const std::string &, const std::string &params) {
        sent = params;
        return FakeAnswer{false, 0, "1"};
    });
    const QList<Channel> list{channelOf(u"mrl-42"_s, u"Song"_s), channelOf(u"7"_s, u"Jazz FM!"_s),
                              channelOf(u"8"_s, u"jazz fm"_s)};
    EXPECT_EQ(idOf(channelToSkip(-1, std::nullopt, list, {u"jazzfm"_s})), u"7"_s);
    const auto params = Json::parse(sent);
    EXPECT_FALSE(params.contains("currentId"));
    EXPECT_EQ(params["direction"], -1);
    EXPECT_EQ(params["allIds"], Json::parse(R"(["mrl-42","jazzfm","jazzfm"])"));
    EXPECT_EQ(params["favoriteIds"], Json::parse(R"(["jazzfm"])"));

    channelToSkip(1, list[0], list, {});
    EXPECT_EQ(Json::parse(sent)["currentId"], "mrl-42");
}

TEST(ChannelSkipping, WithoutAUsableAnswerSkipsNowhereWhileSomethingIsCurrent) {
    const struct {
        const char *name;
        FakeAnswer answer;
    } answers[] = {
        {"null", {false, 0, "null"}},
        {"index equal to the count", {false, 0, "4"}},
        {"negative", {false, 0, "-1"}},
        {"core error", {false, -32001, R"({"message":"bad","code":-32001,"variant":"InvalidParams"})"}},
        {"no answer", {true, 0, ""}},
    };
    for (const auto &a : answers) {
        FakeCore core([&](const std::string &, const std::string &) { return a.answer; });
        EXPECT_EQ(idOf(channelToSkip(1, kChannels[1], kChannels, {})), std::nullopt) << a.name;
        EXPECT_EQ(idOf(channelToSkip(1, std::nullopt, kChannels, {})), u"1"_s) << a.name;
    }
    FakeCore core([&](const std::string &, const std::string &) { return FakeAnswer{false, 0, "0"}; });
    EXPECT_EQ(channelToSkip(1, std::nullopt, {}, {}), std::nullopt);
    EXPECT_EQ(FakeCore::calls(), 0); // an empty list never reaches the core
}

TEST(FavoritesOrdering, MovesWithinTheStoredKeys) {
    const struct {
        const char *name;
        QStringList favorites;
        QStringList shown;
        QList<int> sources;
        int destination;
        QStringList expected;
    } cases[] = {
        {"first below the third",
         {u"a"_s, u"b"_s, u"c"_s},
         {u"a"_s, u"b"_s, u"c"_s},
         {0},
         3,
         {u"b"_s, u"c"_s, u"a"_s}},
        {"last to the top",
         {u"a"_s, u"b"_s, u"c"_s},
         {u"a"_s, u"b"_s, u"c"_s},
         {2},
         0,
         {u"c"_s, u"a"_s, u"b"_s}},
        {"onto itself", {u"a"_s, u"b"_s, u"c"_s}, {u"a"_s, u"b"_s, u"c"_s}, {1}, 1, {u"a"_s, u"b"_s, u"c"_s}},
        {"onto the next",
         {u"a"_s, u"b"_s, u"c"_s},
         {u"a"_s, u"b"_s, u"c"_s},
         {0},
         2,
         {u"b"_s, u"a"_s, u"c"_s}},
        {"two rows keep their order",
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s},
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s},
         {2, 0},
         4,
         {u"b"_s, u"d"_s, u"a"_s, u"c"_s}},
        // Keys whose channels are not shown stay in place; the destination is the shown row's key.
        {"hidden keys",
         {u"x"_s, u"a"_s, u"y"_s, u"b"_s, u"c"_s},
         {u"a"_s, u"b"_s, u"c"_s},
         {2},
         1,
         {u"x"_s, u"a"_s, u"y"_s, u"c"_s, u"b"_s}},
        {"hidden keys, to the end",
         {u"a"_s, u"x"_s, u"b"_s, u"y"_s},
         {u"a"_s, u"b"_s},
         {0},
         2,
         {u"x"_s, u"b"_s, u"y"_s, u"a"_s}},
        {"unknown key moves nothing", {u"a"_s, u"b"_s}, {u"a"_s, u"z"_s}, {1}, 0, {u"a"_s, u"b"_s}},
        {"two rows with one key",
         {u"a"_s, u"b"_s, u"c"_s},
         {u"a"_s, u"a"_s, u"c"_s},
         {0, 1},
         3,
         {u"b"_s, u"c"_s, u"a"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(movedFavorites(c.favorites, c.shown, c.sources, c.destination), c.expected) << c.name;
}

TEST(FavoritesOrdering, ChangeKeyJoinsKeysAndCounts) {
    EXPECT_EQ(favoritesWidgetKey({u"hits1"_s, u"mrl-9"_s}, 120, 30, 0, 50), u"hits1,mrl-9|c120|m30|x0|r50");
    EXPECT_EQ(favoritesWidgetKey({}, 0, 0, 0, 0), u"|c0|m0|x0|r0");
}
