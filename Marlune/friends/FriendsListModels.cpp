/*
 * Turns single rows of the two keyed lists into the values that views ask for by role. The base
 * class holds the rows and signals their changes, while data() only reads rows() at the given
 * index and roleNames() gives the names that views bind to. A role therefore has to appear in the
 * enum, in data() and in roleNames() before a view can use it by name.
 */
#include "Marlune/friends/FriendsListModels.h"

#include "Marlune/friends/FriendsRules.h"

namespace marlune::app {

QVariant FollowingListModel::data(const QModelIndex &index, int role) const {
    // Fails for an invalid index, one from another model, a row out of range or an index with a
    // parent, so the subscript below stays inside the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const friends::FollowedUser &user = rows()[index.row()];
    const std::optional<friends::Presence> &presence = user.presence;
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return user.displayName;
    case DeviceIdRole:
        return user.deviceId;
    case ShareCodeRole:
        return user.shareCode;
    case PresenceOptInRole:
        return user.presenceOptIn;
    case HasPresenceRole:
        // Tells a missing presence from one with empty texts, since the text roles return an empty
        // string in both cases.
        return presence.has_value();
    case ChannelRole:
        return presence ? presence->channel : QString();
    case SongTitleRole:
        return presence ? presence->songTitle : QString();
    case SongArtistRole:
        return presence ? presence->songArtist : QString();
    case ReportRefRole:
        return user.reportRef();
    case StatusTextRole:
        return friends::followedStatusText(user);
    case ChannelLineRole:
        return friends::followedChannelLine(user);
    default:
        return {};
    }
}

QHash<int, QByteArray> FollowingListModel::roleNames() const {
    // Replaces the base class's default names, so a view reaches the name as "displayName" and not
    // as "display".
    return {
        {DeviceIdRole, "deviceId"},       {ShareCodeRole, "shareCode"},
        {DisplayNameRole, "displayName"}, {PresenceOptInRole, "presenceOptIn"},
        {HasPresenceRole, "hasPresence"}, {ChannelRole, "channel"},
        {SongTitleRole, "songTitle"},     {SongArtistRole, "songArtist"},
        {ReportRefRole, "reportRef"},     {StatusTextRole, "statusText"},
        {ChannelLineRole, "channelLine"},
    };
}

QVariant FollowersListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const friends::Follower &follower = rows()[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return follower.displayName;
    case RefRole:
        // Also the key that setRows matches rows by, so it stays with the same follower when the
        // row moves.
        return follower.ref;
    default:
        return {};
    }
}

QHash<int, QByteArray> FollowersListModel::roleNames() const {
    return {{RefRole, "ref"}, {DisplayNameRole, "displayName"}};
}

} // namespace marlune::app

#include "moc_FriendsListModels.cpp"
