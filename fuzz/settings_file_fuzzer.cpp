// Feeds arbitrary bytes to the key-value settings file as the file's contents: the store reads what it
// can, and saving one change keeps every other key it read, byte for byte and value for value.
#include "Marlune/platform/KeyValueFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace marlune::app;

namespace {

const QString kMarker = QStringLiteral("fuzz-marker");

struct Entry {
    std::optional<QByteArray> bytes;
    std::optional<nlohmann::json> value;
    bool operator==(const Entry &) const = default;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // A fresh folder for each input: nothing a previous input left beside the file plays a part.
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/marlune-settings-fuzz-XXXXXX"));
    QDir dir(folder.path() + QStringLiteral("/run"));
    dir.removeRecursively();
    if (!folder.isValid() || !dir.mkpath(QStringLiteral("."))) std::abort();
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            std::abort();
    }

    QHash<QString, Entry> read;
    {
        KeyValueFile store(path);
        for (const QString &key : store.keys())
            if (key != kMarker) read.insert(key, Entry{store.data(key), store.value(key)});
        store.setValue(kMarker, 1);
    }
    KeyValueFile again(path);
    if (again.value(kMarker) != nlohmann::json(1)) std::abort();
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        if (Entry{again.data(it.key()), again.value(it.key())} != it.value()) std::abort();
    return 0;
}
