/*
 * Holds the single definition behind the category that the header declares.
 */
#include "Marlune/sources/SourcesLog.h"

namespace marlune::app {
Q_LOGGING_CATEGORY(lcSources, "marlune.sources")
} // namespace marlune::app
