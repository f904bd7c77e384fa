// Diagnostics of the stream server: "[SonosProxy] ..." lines in the system log.
#pragma once

#include <QLoggingCategory>
#include <QString>

namespace marlune::streamserver {

Q_DECLARE_LOGGING_CATEGORY(lcStreamServer)

// Writes one line as it stands; callers redact addresses before they get here.
void logLine(const QString &line);

} // namespace marlune::streamserver
