// Saves a Plex sign-in into the settings of the XDG folders it runs in, the way the Plex store
// keeps it (switched on, the chosen server in the user defaults, the token in the secret store),
// so the end-to-end test starts the app signed in to a fixture media server, on the Plex tab.
//
//   seed_plex <server name> <server url> <token>
#include "Marlune/model/JsonCoding.h"
#include "Marlune/model/Records.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/SecretStore.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: seed_plex <server name> <server url> <token>\n");
        return 2;
    }
    using namespace marlune::app;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(QStringLiteral("plexEnabled"), true);
    defaults.setData(QStringLiteral("plexServer"),
                     encode(PlexServer{QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2])}));
    defaults.setValue(QStringLiteral("defaultTab"), 3); // the window opens on the Plex tab
    defaults.flush();
    const bool stored =
        QCoro::waitFor(SecretStore::shared().write(QStringLiteral("plexToken"), QString::fromUtf8(argv[3])));
    return stored ? 0 : 1;
}
