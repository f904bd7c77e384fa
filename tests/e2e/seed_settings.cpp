// Saves a provider login into the settings of the XDG folders it runs in, the way the app saves them,
// so the end-to-end test starts the app with a source configured.
//
//   seed_settings <server url> <user> <password> [<personal media server url>]
#include "Marlune/model/AppSettings.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/SecretStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: seed_settings <server url> <user> <password> [<personal media server url>]\n");
        return 2;
    }
    using namespace marlune::app;
    SettingsStore store(CloudKeyValueStore::defaultStore(), UserDefaults::standard(), &SecretStore::shared());
    AppSettings settings(QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
    if (argc == 5) settings.marluneServerUrl = QString::fromUtf8(argv[4]);
    store.save(settings);
    UserDefaults::standard().flush();
    CloudKeyValueStore::defaultStore().flush();
    return 0;
}
