/*
 * Checks the rules that turn friends data into screen texts, clean up typed input and decide which
 * actions are available. They are plain functions called directly, with no store, server or clock.
 * Most tests walk a table of inputs and expected results and print the case with a failure, so a
 * new rule usually means a new row. Some pairs of functions are checked on the same input because
 * their answers have to agree.
 */
#include "Marlune/friends/FriendsRules.h"

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::app::friends;
using namespace Qt::StringLiterals;

namespace {

// Only the sharing flag and the presence vary, since the row texts under test depend on nothing
// else here.
FollowedUser friendWith(bool sharing, std::optional<Presence> presence) {
    return FollowedUser{u"D1"_s, u"AAA111"_s, u"Ann"_s, sharing, std::move(presence), std::nullopt};
}

Channel channel(const QString &id, const QString &name) {
    return Channel{id, name, {}, {}, u"http://stream/"_s + id};
}

} // namespace

TEST(FriendsRules, AFollowedRowShowsWhatTheFriendPlaysOrWhyNothing) {
    struct Case {
        const char *name;
        FollowedUser user;
        QString status;
        QString channelLine;
    };
    // The status falls back step by step: title with artist, title alone, channel name, then a
    // sentence chosen by the sharing flag. The second line names the channel only when the status
    // doesn't already show it. In "channel only" the artist B is dropped because there is no title
    // to go with it.
    const Case cases[] = {
        {"no presence, not sharing", friendWith(false, {}), u"Not sharing"_s, {}},
        {"no presence, sharing", friendWith(true, {}), u"Not listening right now"_s, {}},
        {"channel only", friendWith(true, Presence{u"Lounge"_s, {}, u"B"_s, 1}), u"Lounge"_s, {}},
        {"title, no artist", friendWith(true, Presence{u"Lounge"_s, u"Song A"_s, {}, 1}), u"Song A"_s,
         u"Lounge"_s},
        {"title and artist", friendWith(true, Presence{u"Lounge"_s, u"Song A"_s, u"B"_s, 1}), u"Song A · B"_s,
         u"Lounge"_s},
        // A presence the store holds shows, whatever the sharing flag and however old.
        {"presence while not sharing", friendWith(false, Presence{u"Jazz"_s, u"Take 5"_s, u"DB"_s, 0}),
         u"Take 5 · DB"_s, u"Jazz"_s},
        {"markup stays text", friendWith(true, Presence{u"<b>x</b>"_s, u"<i>t</i>"_s, {}, 1}), u"<i>t</i>"_s,
         u"<b>x</b>"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(followedStatusText(c.user), c.status) << c.name;
        EXPECT_EQ(followedChannelLine(c.user), c.channelLine) << c.name;
    }
}

TEST(FriendsRules, TheCardTexts) {
    const std::pair<qint64, QString> counts[] = {{0, u"0 followers"_s},
                                                 {1, u"1 follower  ·  See all"_s},
                                                 {2, u"2 followers  ·  See all"_s},
                                                 {1200, u"1200 followers  ·  See all"_s}};
    for (const auto &[count, text] : counts) {
        EXPECT_EQ(followerCountText(count), text);
        // Ties the two functions together: "See all" appears in the text exactly for the counts
        // that can be opened.
        EXPECT_EQ(followersOpenable(count), count > 0);
    }
    EXPECT_EQ(displayNameShown(std::nullopt), u"(no name)"_s);
    EXPECT_EQ(displayNameShown(u"Sam"_s), u"Sam"_s);
    // Six dashes take the place of a code, matching the six characters a full code has.
    EXPECT_EQ(shareCodeShown(std::nullopt), u"------"_s);
    EXPECT_EQ(shareCodeShown(u"ABC123"_s), u"ABC123"_s);
    EXPECT_EQ(sharingCaption(true), u"Followers see your current station and song."_s);
    EXPECT_EQ(sharingCaption(false), u"Off - your followers see no live data."_s);
}

TEST(FriendsRules, ShareCodesAreKeptToSixUpperCaseLettersOrDigits) {
    struct Case {
        QString typed;
        QString code;
        bool followable;
    };
    // Characters other than letters and digits are dropped, the rest is upper-cased, and the cut
    // to six comes last. "straße" has six letters but becomes STRASSE, seven, so the final E falls
    // away. Length counts whole characters rather than UTF-16 units: the case outside the basic
    // plane takes seven units and still keeps its last digit.
    const Case cases[] = {
        {u"ab-c d2"_s, u"ABCD2"_s, false},
        {u"ABCD2"_s + u"3x"_s, u"ABCD23"_s, true}, // typing on: the X falls at the cut
        {u"abcd2345"_s, u"ABCD23"_s, true},        // pasted
        {u" -.,;!? "_s, u""_s, false},
        {u"straße"_s, u"STRASS"_s, true},                     // ß upper-cases to two letters
        {u"e\u0301t\u00e9 99"_s, u"ET\u00c999"_s, false},     // a combining accent is no letter; é is
        {u"\U0001D400bc123"_s, u"\U0001D400BC123"_s, true},   // a letter outside the basic plane counts once
        {u"ab\U0001F600cd12"_s, u"ABCD12"_s, true},           // an emoji is neither letter nor digit
        {u"\u0661\u0662abcd"_s, u"\u0661\u0662ABCD"_s, true}, // digits of other scripts count
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sanitizeShareCode(c.typed), c.code) << c.typed.toStdString();
        // `canFollow` gets the cleaned code, so "ab-c d2" is refused for its five remaining
        // characters, although seven were typed.
        EXPECT_EQ(canFollow(sanitizeShareCode(c.typed)), c.followable) << c.typed.toStdString();
    }
}

TEST(FriendsRules, SaveNeedsAVisibleNameThatDiffersFromTheCurrentOne) {
    struct Case {
        QString typed;
        QString current;
        bool enabled;
    };
    // Spaces and tabs are trimmed from the typed name only, and the result must be non-empty and
    // differ from the current name. Three spaces trim to nothing, so saving stays off even though
    // the current name is Sam.
    const Case cases[] = {
        {u"Sam"_s, u"Sam"_s, false},   {u"Sam "_s, u"Sam"_s, false},
        {u"  Sam"_s, u"Sam"_s, false}, {u"\tSam\t"_s, u"Sam"_s, false},
        {u"Sammy"_s, u"Sam"_s, true},  {u"   "_s, u"Sam"_s, false},
        {u"sam"_s, u"Sam"_s, true}, // case matters
        {u"x"_s, u""_s, true},         {u""_s, u""_s, false},
        {u"Sam\n"_s, u"Sam"_s, true}, // line breaks are not trimmed
        {u"Sam"_s, u" Sam"_s, true},  // the current name is compared as it is
    };
    for (const Case &c : cases)
        EXPECT_EQ(canSaveName(c.typed, c.current), c.enabled)
            << '"' << c.typed.toStdString() << "\" over \"" << c.current.toStdString() << '"';
}

TEST(FriendsRules, ReportTextsAndReasons) {
    // Asserted rather than expected, because the lines below index entries 0 and 3.
    ASSERT_EQ(reportReasons().size(), 4);
    EXPECT_EQ(reportReasons()[0].key, u"offensive_name"_s);
    EXPECT_EQ(reportReasons()[3].label, u"Something else"_s);
    EXPECT_EQ(reportResultTitle(true), u"Report sent"_s);
    EXPECT_EQ(reportResultTitle(false), u"Report not sent"_s);
    // A failure reads the same from both hosts. Only success differs, where Screen adds the hint
    // about unfollowing or removing.
    EXPECT_EQ(reportResultMessage(false, ReportHost::Screen), u"Check your connection and try again."_s);
    EXPECT_EQ(reportResultMessage(false, ReportHost::Followers), u"Check your connection and try again."_s);
    EXPECT_EQ(reportResultMessage(true, ReportHost::Followers),
              u"Thanks. We review every report and act on names or people that break the rules."_s);
    EXPECT_EQ(reportResultMessage(true, ReportHost::Screen),
              u"Thanks. We review every report and act on names or people that break the rules. You can "
              u"also unfollow or remove them right away."_s);
}

TEST(FriendsRules, AFriendsChannelIsFoundByNameThenByDisplayNameListByList) {
    // The order of the lists is their priority. Jazz is in both the third and the fourth, so the
    // answer must be rb-2 and not rb-9. The padded "  Lounge FM " shows that spaces around a
    // stored name are ignored, just as they are around the name asked for.
    const QList<QList<Channel>> lists = {
        {channel(u"1"_s, u"US: Music Choice Pop"_s), channel(u"2"_s, u"Hits One"_s)},
        {channel(u"mc-1"_s, u"Pop"_s)},
        {channel(u"rb-1"_s, u"  Lounge FM "_s), channel(u"rb-2"_s, u"Jazz"_s)},
        {channel(u"rb-9"_s, u"Jazz"_s)},
        {channel(u"cst-1"_s, u"Deep"_s)},
    };
    struct Case {
        QString asked;
        std::optional<QString> id;
    };
    const Case cases[] = {
        {u"hits one"_s, u"2"_s},
        {u"  HITS ONE\t"_s, u"2"_s},
        // Within the first list the display name "Pop" matches (no name did there), before the
        // second list's exact name.
        {u"Pop"_s, u"1"_s},
        {u"lounge fm"_s, u"rb-1"_s},
        {u"Jazz"_s, u"rb-2"_s}, // the first list that has it
        {u"deep"_s, u"cst-1"_s},
        {u"Nowhere"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<Channel> found = channelForFriend(lists, c.asked);
        // Compares optional ids, so a channel found where none is expected fails just like a wrong
        // one, and a missing result is never dereferenced.
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.id) << c.asked.toStdString();
    }
    // The notice quotes the name untouched, spaces included, unlike the lookup, which ignores
    // them.
    EXPECT_EQ(missingChannelNotice(u" Lounge "_s), u"You don't have \" Lounge \" in your library."_s);
}
