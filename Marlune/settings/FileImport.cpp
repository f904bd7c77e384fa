/*
 * Brings a picked file into the app's own folder in steps that each give up with an empty answer:
 * check the source, create the folder, copy under a new name, return the URL.
 */
#include "Marlune/settings/FileImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace marlune::settings {

QString documentsFolder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // mkpath also succeeds when the folder already exists, so repeated calls are harmless.
    if (dir.isEmpty() || !QDir().mkpath(dir)) return {};
    return dir;
}

std::optional<QString> importPickedFile(const QUrl &picked, const QString &documentsDir,
                                        const QString &folder, const QString &extension) {
    if (!picked.isLocalFile() || documentsDir.isEmpty()) return std::nullopt;
    const QString source = picked.toLocalFile();
    if (!QFileInfo(source).isFile()) return std::nullopt;
    const QString target = QDir(documentsDir).filePath(folder);
    if (!QDir().mkpath(target)) return std::nullopt;
    // QFile::copy refuses to overwrite, so a fresh name lets the same file be imported twice, as
    // two separate copies.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + extension;
    const QString destination = QDir(target).filePath(name);
    // QFile::copy streams through a temporary file and removes it when the copy fails.
    if (!QFile::copy(source, destination)) return std::nullopt;
    return QUrl::fromLocalFile(QFileInfo(destination).absoluteFilePath()).toString();
}

} // namespace marlune::settings
