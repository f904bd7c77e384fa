#pragma once
// What the friends screens show and allow, as plain functions of the store's records, so every
// text and enabling rule is tested without drawing. Texts from outside (names, channels, titles)
// pass through unchanged; the views show them as plain text.

#include "Marlune/friends/FriendsAPI.h"
#include "Marlune/model/Records.h"

#include <QList>
#include <QString>

#include <optional>

namespace marlune::app::friends {

// A followed user's second line: what they play, or why nothing shows.
QString followedStatusText(const FollowedUser &user);
// The third line: the channel, only when the second line shows a song title; empty otherwise.
QString followedChannelLine(const FollowedUser &user);

// "0 followers", "1 follower  ·  See all", "2 followers  ·  See all".
QString followerCountText(qint64 count);
// The followers list opens only when there is someone in it.
bool followersOpenable(qint64 count);
QString displayNameShown(const std::optional<QString> &name);
// The code, or six hyphens while none is known.
QString shareCodeShown(const std::optional<QString> &code);
QString sharingCaption(bool sharing);

// A share code as the user types it: upper-cased (full case mapping), only letters and digits,
// at most six user-perceived characters.
QString sanitizeShareCode(const QString &typed);
bool canFollow(const QString &sanitized);
// "Save" needs a name with something besides spaces and tabs that differs from the current one.
bool canSaveName(const QString &typed, const QString &current);

struct ReportReason {
    QString key;   // sent to the service
    QString label; // shown
};
const QList<ReportReason> &reportReasons();

// The outcome alerts of a report: the screen's (for followed users) thanks at more length than the
// followers sheet's.
enum class ReportHost { Screen, Followers };
QString reportResultTitle(bool sent);
QString reportResultMessage(bool sent, ReportHost host);

// The channel a friend plays, looked up in the user's lists (searched in order): in each list by
// name, then by the display name of a Music Choice channel; case and surrounding white space
// ignored. None when no list has it.
std::optional<Channel> channelForFriend(const QList<QList<Channel>> &lists, const QString &channel);
// The notice shown when the user has no such channel; the text is quoted as received.
QString missingChannelNotice(const QString &channel);

} // namespace marlune::app::friends
