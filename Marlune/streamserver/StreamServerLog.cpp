/*
 * Writes ready-made lines at info level, without Qt's quoting or escaping.
 */
#include "StreamServerLog.h"

namespace marlune::streamserver {

Q_LOGGING_CATEGORY(lcStreamServer, "marlune.streamserver")

void logLine(const QString &line) {
    qCInfo(lcStreamServer).noquote() << line;
}

} // namespace marlune::streamserver
