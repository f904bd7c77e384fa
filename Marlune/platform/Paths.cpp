#include "Marlune/platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace marlune::app::paths {

namespace {

QString ensurePrivateDir(const QString &path) {
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The part QSaveFile's temporary file adds to the name: six letters or digits.
bool isTemporarySuffix(QStringView suffix) {
    return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
               return c.unicode() < 128 && c.isLetterOrNumber();
           });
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

bool writePrivateFile(const QString &path, const QByteArray &bytes, QString *error) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) ensurePrivateDir(folder);
    QSaveFile file(path);
    const auto fail = [&] {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly)) {
        // A folder that cannot be written makes QSaveFile blame the file; the folder says why.
        if (error && ::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        return fail();
    }
    // Restrict before any byte is written so the secret never sits in a readable file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // commit() renames the temporary file over the old one even when its own flush fails (a full
    // disk), so the buffered bytes are flushed and checked first.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError)
        return fail();
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

void sweepLeftoverCopies(const QString &path) {
    const QFileInfo target(path);
    const QString prefix = target.fileName() + u'.';
    const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList candidates =
        target.dir().entryInfoList({prefix + u"??????"}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &copy : candidates) {
        if (!isTemporarySuffix(QStringView(copy.fileName()).mid(prefix.size()))) continue;
        if (copy.lastModified().toUTC() > recent) continue;
        QFile::remove(copy.absoluteFilePath());
    }
}

} // namespace marlune::app::paths
