#pragma once
// The system-log category of the channel sources; lines carry a bracketed area tag
// ("[CustomStore] ...", "[RadioBrowser] ...").

#include <QLoggingCategory>

namespace marlune::app {
Q_DECLARE_LOGGING_CATEGORY(lcSources)
} // namespace marlune::app
