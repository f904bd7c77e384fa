/*
 * Sends the speaker code's lines to one logging category at info level.
 */
#include "SonosLog.h"

namespace marlune::sonos {

Q_LOGGING_CATEGORY(lcSonos, "marlune.sonos")

void logLine(const QString &line) {
    // Without noquote(), QDebug would put the text in quotes and escape it.
    qCInfo(lcSonos).noquote() << line;
}

} // namespace marlune::sonos
