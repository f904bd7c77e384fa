#include "Marlune/platform/CloudKeyValueStore.h"

#include "Marlune/platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace marlune::app {

CloudKeyValueStore::CloudKeyValueStore(QString filePath, QObject *parent)
    : KeyValueFile(std::move(filePath), parent) {
    QDir().mkpath(QFileInfo(this->filePath()).absolutePath());
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &CloudKeyValueStore::onFileEvent);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &CloudKeyValueStore::onFileEvent);
    watch();
}

CloudKeyValueStore &CloudKeyValueStore::defaultStore() {
    static auto *store = new CloudKeyValueStore(paths::configDir() + u"/cloud.json");
    return *store;
}

void CloudKeyValueStore::synchronize() {
    onFileEvent();
}

void CloudKeyValueStore::watch() {
    // An atomic replace gives the path a new inode, which drops the file watch; the folder watch
    // sees the rename, and the file is watched again here.
    const QString folder = QFileInfo(filePath()).absolutePath();
    if (!watcher_.directories().contains(folder)) watcher_.addPath(folder);
    if (QFileInfo::exists(filePath()) && !watcher_.files().contains(filePath())) watcher_.addPath(filePath());
}

void CloudKeyValueStore::onFileEvent() {
    watch();
    // reload() compares with the bytes we last wrote, so our own writes end here with no keys.
    const QStringList keys = reload();
    if (!keys.isEmpty()) Q_EMIT changedExternally(keys);
}

} // namespace marlune::app

#include "moc_CloudKeyValueStore.cpp"
