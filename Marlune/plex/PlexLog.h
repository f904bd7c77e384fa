#pragma once
// The system-log category of Plex browsing. Lines never carry the token, a URL or a reply body.

#include <QLoggingCategory>

namespace marlune::app {
Q_DECLARE_LOGGING_CATEGORY(lcPlex)
} // namespace marlune::app
