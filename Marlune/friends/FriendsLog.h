#pragma once
// The system-log category of the friends feature ("Friends"). Device ids never appear in its lines
// in full: URLs go through redactURL, ids through the core's "redact.deviceId".

#include "Marlune/friends/FriendsAPI.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>

namespace marlune::app {

Q_DECLARE_LOGGING_CATEGORY(lcFriends)

// The song title of the first followed user's presence, or "nil" when there is none.
QString firstPresenceTitle(const QList<friends::FollowedUser> &following);

} // namespace marlune::app
