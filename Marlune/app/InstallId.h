#pragma once
// The anonymous id of this installation ("sentry_anon_user_id" in the user defaults): made once, as
// an upper-case UUID text, and returned unchanged ever after (a stored empty text too). The error-log
// upload sends it as its device id.

#include <QString>

namespace marlune::app {

class KeyValueFile;

inline constexpr auto kInstallIdKey = "sentry_anon_user_id";

QString anonymousInstallId(KeyValueFile &defaults);

} // namespace marlune::app
