#pragma once
// The synchronised key-value store: cloud.json in the config folder, shared by every instance of
// the app. A change another process writes to the file arrives as changedExternally(keys); our own
// writes never do. synchronize() re-reads the file at once (the watcher also does, by itself).
// Main thread only.

#include "Marlune/platform/KeyValueFile.h"

#include <QFileSystemWatcher>

namespace marlune::app {

class CloudKeyValueStore : public KeyValueFile {
    Q_OBJECT
public:
    explicit CloudKeyValueStore(QString filePath, QObject *parent = nullptr);
    static CloudKeyValueStore &defaultStore();

    void synchronize();

Q_SIGNALS:
    void changedExternally(const QStringList &keys);

private:
    void onFileEvent();
    void watch();
    QFileSystemWatcher watcher_;
};

} // namespace marlune::app
