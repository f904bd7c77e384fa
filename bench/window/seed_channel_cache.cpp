// Prepares a first start from a large channel cache in the XDG folders it runs in, the way the app
// itself leaves them: a playlist source saved in the settings and a fresh channel cache for it, so the
// app shows the cached list at start without asking the network.
//
//   marlune_seed_channel_cache <channel count> <playlist url> [look: light, dark, paper, classic, ...]
#include "Marlune/model/AppSettings.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/SecretStore.h"
#include "Marlune/sources/ChannelStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    bool ok = false;
    const int count = argc == 3 || argc == 4 ? QByteArray(argv[1]).toInt(&ok) : 0;
    if (!ok || count < 0) {
        std::fprintf(stderr, "usage: marlune_seed_channel_cache <channel count> <playlist url> [look]\n");
        return 2;
    }
    using namespace marlune::app;
    const QString url = QString::fromUtf8(argv[2]);
    SettingsStore settings(CloudKeyValueStore::defaultStore(), UserDefaults::standard(),
                           &SecretStore::shared());
    AppSettings playlist(url, {}, {});
    playlist.primarySourceType = SourceType::m3u;
    if (argc == 4) {
        playlist.appTheme = QString::fromUtf8(argv[3]);
        playlist.appThemeV3 = playlist.appTheme;
    }
    settings.save(playlist);

    static const char *const kWords[] = {"Hits", "Rock",  "Jazz",  "Classic", "Country", "Talk",  "Pop",
                                         "Soul", "Blues", "Dance", "Indie",   "Metal",   "Latin", "Folk"};
    QList<Channel> channels;
    channels.reserve(count);
    for (int i = 0; i < count; ++i)
        channels.append(Channel{QStringLiteral("m3u-%1").arg(i),
                                QStringLiteral("%1 %2").arg(QLatin1String(kWords[i % 14])).arg(i), QString(),
                                QLatin1String(kWords[(i / 14) % 14]),
                                QStringLiteral("%1/stream/%2").arg(url).arg(i)});
    HttpClient http;
    ChannelStore store(settings, http, UserDefaults::standard(), Clock::system());
    store.saveChannelCache(channels, url);
    UserDefaults::standard().flush();
    CloudKeyValueStore::defaultStore().flush();
    return 0;
}
