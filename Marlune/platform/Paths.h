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
// folder (0700) when missing. Returns false when the file could not be written, with the cause in
// `error` when given; the old file then stays byte for byte.
bool writePrivateFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Removes the whole copies of `path` that a save killed before its rename left behind ("<name>."
// and six letters or digits). A copy written in the last minute stays: it may be another
// instance's save in progress.
void sweepLeftoverCopies(const QString &path);

} // namespace marlune::app::paths
