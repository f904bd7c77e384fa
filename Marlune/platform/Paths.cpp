#include "Marlune/platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace marlune::app::paths {

namespace {

QString ensurePrivateDir(const QString &path) {
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

QString configDir() {
    return ensurePrivateDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                            u"/marlune");
}

QString cacheDir() {
    return ensurePrivateDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                            u"/marlune");
}

bool writePrivateFile(const QString &path, const QByteArray &bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) ensurePrivateDir(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Restrict before any byte is written so the secret never sits in a readable file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace marlune::app::paths
