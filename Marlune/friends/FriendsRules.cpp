/*
 * Builds the texts of the friends screens and decides what the user may do, from the values passed
 * in alone. The two row texts work as a pair, so that a channel shows on one line only. Share
 * codes go through sanitizeShareCode before canFollow, which looks at the length alone. Channel
 * lookup compares folded copies and returns the user's own record.
 */
#include "Marlune/friends/FriendsRules.h"

#include "Marlune/friends/FriendsText.h"
#include "Marlune/model/LogoCache.h"

using namespace Qt::StringLiterals;

namespace marlune::app::friends {

namespace {

// Makes a comparison key only; the folded text is not shown.
QString folded(const QString &text) {
    return text.trimmed().toLower();
}

} // namespace

QString followedStatusText(const FollowedUser &user) {
    if (!user.presence) return user.presenceOptIn ? u"Not listening right now"_s : u"Not sharing"_s;
    const Presence &presence = *user.presence;
    // Without a title the channel moves up to this line, and followedChannelLine then returns
    // nothing, so it isn't shown twice.
    if (presence.songTitle.isEmpty()) return presence.channel;
    if (presence.songArtist.isEmpty()) return presence.songTitle;
    return presence.songTitle + u" · "_s + presence.songArtist;
}

QString followedChannelLine(const FollowedUser &user) {
    if (!user.presence || user.presence->songTitle.isEmpty()) return {};
    return user.presence->channel;
}

QString followerCountText(qint64 count) {
    QString text = QString::number(count) + (count == 1 ? u" follower"_s : u" followers"_s);
    // The same condition as followersOpenable; change both together, or the text offers a list
    // that won't open.
    if (count >= 1) text += u"  ·  See all"_s;
    return text;
}

bool followersOpenable(qint64 count) {
    return count > 0;
}

QString displayNameShown(const std::optional<QString> &name) {
    return name ? *name : u"(no name)"_s;
}

QString shareCodeShown(const std::optional<QString> &code) {
    return code ? *code : u"------"_s;
}

QString sharingCaption(bool sharing) {
    return sharing ? u"Followers see your current station and song."_s
                   : u"Off - your followers see no live data."_s;
}

QString sanitizeShareCode(const QString &typed) {
    // QString::toUpper applies the full mapping (ß becomes SS); the filter then works on code
    // points, so letters outside the basic plane are judged whole.
    QList<uint> kept = typed.toUpper().toUcs4();
    // Filtering comes before the cut, so separators use up no places: "ab-12 cd9" becomes
    // "AB12CD9" and then "AB12CD".
    kept.removeIf([](uint c) { return !QChar::isLetterOrNumber(char32_t(c)); });
    return firstGraphemes(
        QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size()),
        kShareCodeLength);
}

bool canFollow(const QString &sanitized) {
    // Expects text from sanitizeShareCode: it counts characters and doesn't check that they are
    // letters or digits.
    return graphemeCount(sanitized) == kShareCodeLength;
}

bool canSaveName(const QString &typed, const QString &current) {
    // Trims a copy for the test only. With "Ann" as the current name, "Ann " counts as unchanged,
    // and a blank name is refused.
    const QString trimmed = trimmedSpacesAndTabs(typed);
    return !trimmed.isEmpty() && trimmed != current;
}

const QList<ReportReason> &reportReasons() {
    static const QList<ReportReason> kReasons{
        {u"offensive_name"_s, u"Offensive name"_s},
        {u"harassment"_s, u"Harassment"_s},
        {u"spam"_s, u"Spam"_s},
        {u"other"_s, u"Something else"_s},
    };
    return kReasons;
}

QString reportResultTitle(bool sent) {
    return sent ? u"Report sent"_s : u"Report not sent"_s;
}

QString reportResultMessage(bool sent, ReportHost host) {
    if (!sent) return u"Check your connection and try again."_s;
    QString text = u"Thanks. We review every report and act on names or people that break the rules."_s;
    if (host == ReportHost::Screen) text += u" You can also unfollow or remove them right away."_s;
    return text;
}

std::optional<Channel> channelForFriend(const QList<QList<Channel>> &lists, const QString &channel) {
    const QString wanted = folded(channel);
    // Both passes finish on one list before the next list is searched. A display name match in the
    // first list therefore wins over an exact name in the second, while inside one list the exact
    // name wins.
    for (const QList<Channel> &list : lists) {
        for (const Channel &candidate : list)
            if (folded(candidate.name) == wanted) return candidate;
        for (const Channel &candidate : list)
            if (folded(LogoCache::mcDisplayName(candidate.name)) == wanted) return candidate;
    }
    return std::nullopt;
}

QString missingChannelNotice(const QString &channel) {
    return u"You don't have \""_s + channel + u"\" in your library."_s;
}

} // namespace marlune::app::friends
