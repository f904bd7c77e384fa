/*
 * Defines the logging category through which the Plex code writes.
 */
#include "Marlune/plex/PlexLog.h"

namespace marlune::app {
Q_LOGGING_CATEGORY(lcPlex, "marlune.plex")
} // namespace marlune::app
