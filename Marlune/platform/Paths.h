#pragma once
// Where the app keeps its files, and the one way to write a private file.
// configDir(): $XDG_CONFIG_HOME/marlune (settings, cloud store, secrets fallback, marlune.conf).
// cacheDir():  $XDG_CACHE_HOME/marlune (logo disk cache and other re-fetchable data).
// Both are created owner-only (0700) on first use; the paths do not depend on the app's name.

#include <QByteArray>
#include <QString>

namespace marlune::app::paths {

QString configDir();
QString cacheDir();

// Writes `bytes` to `path` atomically (temporary file + rename) with mode 0600, creating the
// folder (0700) when missing. Returns false when the file could not be written; the old file stays.
bool writePrivateFile(const QString &path, const QByteArray &bytes);

} // namespace marlune::app::paths
