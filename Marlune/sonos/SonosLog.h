// Diagnostics of the speaker subsystem: "[SonosManager] ..." and "[Sonos] ..." lines in the system log.
#pragma once

#include <QLoggingCategory>
#include <QString>

namespace marlune::sonos {

Q_DECLARE_LOGGING_CATEGORY(lcSonos)

// Writes one line as it stands; callers keep addresses with credentials out of it.
void logLine(const QString &line);

} // namespace marlune::sonos
