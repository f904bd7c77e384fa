/*
 * Checks reply decoding, the text rules for share codes and reports, and the building of request
 * addresses, all without a server. JSON text passes through decodeText into decodeReply, which
 * gives either a value or a failure with a description. Tables pair an input with the expected
 * outcome, and the client is asked for addresses only, so nothing is sent. The cases share no
 * changing state and can run in any order.
 */
#include "Marlune/friends/FriendsAPI.h"
#include "Marlune/friends/FriendsClient.h"
#include "Marlune/friends/FriendsText.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

using namespace marlune::app;
using namespace marlune::app::friends;
using namespace Qt::StringLiterals;

namespace {

// A user with every optional part filled in. It is decoded alone and also pasted into list
// replies, so a change here must be repeated in the expected FollowedUser below.
const char *kUser = R"({"device_id":"D1","share_code":"ABC123","display_name":"Sam","presence_opt_in":true,
    "presence":{"channel":"Lounge","song_title":"Song A","song_artist":"B","last_presence_at":1700000000.5},
    "ref":"r1"})";

template <class T> Result<T> decodeText(const std::string &text) {
    return decodeReply<T>(QByteArray::fromStdString(text));
}

} // namespace

// Underscores at either end are kept, and the words between them are joined: "_private_key_" keeps
// its outer pair around "privateKey". Empty words are skipped, as in "double__underscore". A key
// without underscores stays as it is, while "SHARE_CODE" is lower-cased before its second word
// gets a capital.
TEST(FriendsAPI, SnakeCaseKeysAreMatchedAsCamelCase) {
    const QList<std::pair<std::string, std::string>> cases = {
        {"device_id", "deviceId"},
        {"presence_opt_in", "presenceOptIn"},
        {"deviceId", "deviceId"},
        {"SHARE_CODE", "shareCode"},
        {"_private_key_", "_privateKey_"},
        {"__", "__"},
        {"double__underscore", "doubleUnderscore"},
        {"ref", "ref"},
    };
    for (const auto &[key, expected] : cases)
        EXPECT_EQ(camelCaseKey(key), expected) << key;
}

TEST(FriendsAPI, FollowedUsersDecodeFromSnakeOrCamelCase) {
    const auto snake = decodeText<FollowedUser>(kUser);
    ASSERT_TRUE(snake) << snake.failure().description().toStdString();
    const FollowedUser expected{
        u"D1"_s, u"ABC123"_s, u"Sam"_s, true, Presence{u"Lounge"_s, u"Song A"_s, u"B"_s, 1700000000.5},
        u"r1"_s};
    EXPECT_EQ(*snake, expected);

    // The same user in camel case, with an unknown key added, must give an equal value: unknown
    // members are ignored.
    const auto camel = decodeText<FollowedUser>(
        R"({"deviceId":"D1","shareCode":"ABC123","displayName":"Sam","presenceOptIn":true,"ref":"r1",
            "presence":{"channel":"Lounge","songTitle":"Song A","songArtist":"B","lastPresenceAt":1700000000.5},
            "unknown_key":[1,2]})");
    ASSERT_TRUE(camel);
    EXPECT_EQ(*camel, expected);
    EXPECT_EQ(camel->reportRef(), u"r1"_s);
}

TEST(FriendsAPI, FollowingRepliesDecodeOrFailAsAWhole) {
    struct Case {
        const char *name;
        std::string body;
        bool decodes;
        qsizetype users = 0;
        qint64 followerCount = 0;
    };
    const std::string user = kUser;
    // The smallest user that decodes, with neither "presence" nor "ref".
    const std::string bare =
        R"({"device_id":"D2","share_code":"XYZ789","display_name":"Al","presence_opt_in":false})";
    const QList<Case> cases = {
        {"two users and a count", R"({"following":[)" + user + "," + bare + R"(],"follower_count":3})", true,
         2, 3},
        {"count absent is 0", R"({"following":[)" + bare + "]}", true, 1, 0},
        {"count null is 0", R"({"following":[],"follower_count":null})", true, 0, 0},
        {"camel-case count", R"({"following":[],"followerCount":7})", true, 0, 7},
        {"no following list", R"({"follower_count":3})", false},
        {"following not a list", R"({"following":{}})", false},
        {"one bad element fails the list", R"({"following":[)" + user + R"(,{"device_id":"D3"}]})", false},
        {"presence without its stamp",
         R"({"following":[{"device_id":"D2","share_code":"X","display_name":"Al","presence_opt_in":true,
            "presence":{"channel":"c","song_title":"","song_artist":""}}]})",
         false},
        {"a flag given as a number", R"({"following":[{"device_id":"D2","share_code":"X","display_name":"Al",
            "presence_opt_in":1}]})",
         false},
        {"count as text", R"({"following":[],"follower_count":"3"})", false},
        {"not JSON", "<html>502 Bad Gateway</html>", false},
        {"empty body", "", false},
        {"a list instead of an object", "[]", false},
    };
    for (const Case &c : cases) {
        const auto reply = decodeText<FollowingReply>(c.body);
        // A fatal check, because going on with the wrong outcome would read a value or a failure
        // that is not there.
        ASSERT_EQ(bool(reply), c.decodes) << c.name;
        if (!reply) {
            // The HTML row contains "502", so finding it in the description would mean that text
            // from the reply had been copied into the error.
            EXPECT_FALSE(reply.failure().description().contains(u"502"_s)) << "reply content in " << c.name;
            continue;
        }
        EXPECT_EQ(reply->following.size(), c.users) << c.name;
        // followerCount is optional; value_or supplies the 0 expected where the count is missing
        // or null.
        EXPECT_EQ(reply->followerCount.value_or(0), c.followerCount) << c.name;
    }
    // A user without "presence" (or with it null) and without "ref" decodes; a report names its id.
    const auto noPresence = decodeText<FollowedUser>(
        R"({"device_id":"D2","share_code":"X","display_name":"Al","presence_opt_in":true,"presence":null})");
    ASSERT_TRUE(noPresence);
    EXPECT_FALSE(noPresence->presence);
    EXPECT_EQ(noPresence->reportRef(), u"D2"_s);
}

TEST(FriendsAPI, RepliesNestedDeeperThanSixtyFourLevelsFailBeforeAnyWalk) {
    // `extra` is an unknown member, nested `levels` deep in all (the reply object counts).
    const auto reply = [](int levels) {
        // The object is level one, so levels - 1 brackets make up the rest: 64 gives 63 brackets
        // and still decodes, 65 gives 64 and fails. The argument must be at least 1.
        return R"({"following":[],"extra":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') +
               "}";
    };
    // Both sides of the limit are tested, and then a depth of 100000, at which code that recurses
    // once per level could run out of stack.
    const struct {
        int levels;
        bool decodes;
    } cases[] = {{64, true}, {65, false}, {100000, false}};
    for (const auto &c : cases) {
        const auto decoded = decodeText<FollowingReply>(reply(c.levels));
        EXPECT_EQ(bool(decoded), c.decodes) << c.levels;
        if (!decoded) {
            EXPECT_EQ(decoded.failure().description(), u"unreadable reply: nested too deeply"_s) << c.levels;
        }
    }
}

TEST(FriendsAPI, RepliesKeepTheirRequiredAndOptionalKeys) {
    EXPECT_TRUE(
        decodeText<RegisterReply>(R"({"share_code":"A","display_name":"B","presence_opt_in":false})"));
    EXPECT_FALSE(decodeText<RegisterReply>(R"({"share_code":"A","display_name":"B"})"));

    // "updated" is required and "display_name" may be missing, but an optional key that is present
    // must still have the right type, so the number 5 fails the reply.
    const auto updatedOnly = decodeText<ProfileChangeReply>(R"({"updated":true})");
    ASSERT_TRUE(updatedOnly);
    EXPECT_TRUE(updatedOnly->updated);
    EXPECT_FALSE(updatedOnly->displayName);
    EXPECT_FALSE(decodeText<ProfileChangeReply>(R"({"display_name":"B"})"));
    EXPECT_FALSE(decodeText<ProfileChangeReply>(R"({"updated":true,"display_name":5})"));

    // Here each key is optional, so an empty object decodes with both values unset, which differs
    // from an "ok" of false.
    const auto empty = decodeText<OutcomeReply>("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->ok);
    EXPECT_FALSE(empty->reason);
    EXPECT_FALSE(decodeText<OutcomeReply>(R"({"ok":"yes"})"));

    EXPECT_TRUE(decodeText<FollowersReply>(R"({"followers":[{"ref":"r","display_name":"n"}]})"));
    EXPECT_FALSE(decodeText<FollowersReply>(R"({"followers":[{"ref":"r","display_name":"n"},{"ref":"q"}]})"));

    // The presence reply may be any JSON, never a non-JSON page.
    for (const char *body : {"{}", "[]", "null", "3", "\"ok\""})
        EXPECT_TRUE(decodeText<EmptyResp>(body)) << body;
    EXPECT_FALSE(decodeText<EmptyResp>("Internal Server Error"));
}

// A code is trimmed, then upper-cased, then counted, and six characters make it valid. Characters
// are graphemes, not UTF-16 units: three accented letters and "abc" take nine units but count as
// six. The order matters for "straße", which has six characters as typed and seven once ß has
// become SS.
TEST(FriendsText, ShareCodesCountUserPerceivedCharacters) {
    struct Case {
        QString typed;
        QString normalized;
        bool valid;
    };
    const QList<Case> cases = {
        {u" ab12cd "_s, u"AB12CD"_s, true},
        {u"\tab12cd\u00A0"_s, u"AB12CD"_s, true}, // tab and no-break space trimmed
        {u"ab12c"_s, u"AB12C"_s, false},
        {u"ab12cde"_s, u"AB12CDE"_s, false},
        {u"ab 12c"_s, u"AB 12C"_s, true},                                     // inner spaces are characters
        {u"ab12c\n"_s, u"AB12C\n"_s, true},                                   // a line break is not trimmed
        {u"e\u0301e\u0301e\u0301abc"_s, u"E\u0301E\u0301E\u0301ABC"_s, true}, // letters with accents
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467abcde"_s,
         u"\U0001F468\u200D\U0001F469\u200D\U0001F467ABCDE"_s, true}, // a family emoji is one character
        {u"\U0001F1E9\U0001F1EA1234"_s, u"\U0001F1E9\U0001F1EA1234"_s, false}, // a flag counts once: 5
        {u"stra\u00DFe"_s, u"STRASSE"_s, false}, // upper-casing first makes it 7
    };
    for (const Case &c : cases) {
        const QString normalized = normalizedShareCode(c.typed);
        EXPECT_EQ(normalized, c.normalized) << c.typed.toStdString();
        EXPECT_EQ(isValidShareCode(normalized), c.valid) << c.typed.toStdString();
    }
}

TEST(FriendsText, ReportDetailsAreTrimmedAndCutAt500Characters) {
    // Unlike share codes, report details lose line breaks at both ends as well, and text made of
    // blanks alone becomes empty.
    EXPECT_EQ(reportDetails(u" \n\t\u2028 "_s), QString());
    EXPECT_EQ(reportDetails(u"\n  rude name \r\n"_s), u"rude name"_s);
    const QString long600 = QString(600, u'x');
    EXPECT_EQ(reportDetails(long600), QString(500, u'x'));
    // 499 letters and then emoji: the cut keeps one whole emoji, never half of one.
    QString withEmoji = QString(499, u'a');
    // Each emoji is two code points in four UTF-16 units, so the text has 502 characters. The cut
    // keeps 499 letters and one emoji, which is 500 characters but 503 units; cutting by units
    // would split the emoji.
    for (int i = 0; i < 3; ++i)
        withEmoji += u"\U0001F44D\U0001F3FD"_s; // thumbs up with a skin tone: one character
    const QString cut = reportDetails(withEmoji);
    EXPECT_EQ(graphemeCount(cut), 500);
    EXPECT_EQ(cut, QString(499, u'a') + u"\U0001F44D\U0001F3FD"_s);
    // Trimming stops at the line break, so the space and tab after it go and the break itself
    // stays.
    EXPECT_EQ(trimmedSpacesAndTabs(u" \tname\n \t"_s), u"name\n"_s);
}

// One slash joins base and path whether or not either brings its own, and a slash at the end of
// the path is dropped. The device id is escaped as a query value, so "&", "=" and "#" in it cannot
// start a new parameter or a fragment. A base that is empty, has no scheme or is not a web address
// gives no URL.
TEST(FriendsClient, PathsJoinTheConfiguredBase) {
    struct Case {
        QString base;
        QString path;
        std::optional<QString> deviceId;
        QString url; // empty: none
    };
    const QList<Case> cases = {
        {u"https://svc.example/api"_s,
         u"/friends/register"_s,
         {},
         u"https://svc.example/api/friends/register"_s},
        {u"https://svc.example/api/"_s, u"friends/following"_s, u"D-1"_s,
         u"https://svc.example/api/friends/following?device_id=D-1"_s},
        {u"https://svc.example"_s, u"/friends/me/"_s, {}, u"https://svc.example/friends/me"_s},
        {u"https://svc.example"_s, u"friends/following"_s, u"a&b=c#d"_s,
         u"https://svc.example/friends/following?device_id=a%26b%3Dc%23d"_s},
        {u"https://svc.example"_s,
         u"friends/follow/"_s + percentEncoded(u"A/../B?x"_s),
         {},
         u"https://svc.example/friends/follow/A%2F..%2FB%3Fx"_s},
        {QString(), u"friends/register"_s, {}, QString()},
        {u"svc.example/api"_s, u"friends/register"_s, {}, QString()},
        {u"ftp://svc.example"_s, u"friends/register"_s, {}, QString()},
    };
    for (const Case &c : cases) {
        // The base reaches the client through the configuration, built from an otherwise empty
        // environment, so each case sees its own base alone.
        QProcessEnvironment env;
        env.insert(RuntimeConfig::environmentName(QLatin1String(RuntimeConfig::kApiBaseURL)), c.base);
        const RuntimeConfig config(QString(), env);
        HttpClient http;
        const FriendsClient client(http, config);
        const auto url = client.endpoint(c.path, c.deviceId);
        // Compared in fully encoded form, because a decoded one could turn escapes such as %3F
        // back into plain characters and hide a missing escape.
        EXPECT_EQ(url ? url->toString(QUrl::FullyEncoded) : QString(), c.url) << c.base.toStdString();
    }
}
