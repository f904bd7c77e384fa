// Prepares a first start from a large channel cache in the XDG folders it runs in, the way the app
// itself leaves them: a playlist source saved in the settings and a fresh channel cache for it, so the
// app shows the cached list at start without asking the network. Channel i plays <playlist url>/stream/i,
// or with --stream, that one address (with "?channel=i" added).
//
//   marlune_seed_channel_cache <channel count> <playlist url> [look: light, dark, paper, classic, ...]
//                              [--stream <url>]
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
    QStringList arguments = app.arguments().mid(1);
    QString stream;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--stream"));
        at >= 0 && at + 1 < arguments.size()) {
        stream = arguments[at + 1];
        arguments.remove(at, 2);
    }
    bool ok = false;
    const int count = arguments.size() == 2 || arguments.size() == 3 ? arguments[0].toInt(&ok) : 0;
    if (!ok || count < 0) {
        std::fprintf(
            stderr,
            "usage: marlune_seed_channel_cache <channel count> <playlist url> [look] [--stream <url>]\n");
        return 2;
    }
    using namespace marlune::app;
    const QString url = arguments[1];
    SettingsStore settings(CloudKeyValueStore::defaultStore(), UserDefaults::standard(),
                           &SecretStore::shared());
    AppSettings playlist(url, {}, {});
    playlist.primarySourceType = SourceType::m3u;
    if (arguments.size() == 3) {
        playlist.appTheme = arguments[2];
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
                                stream.isEmpty() ? QStringLiteral("%1/stream/%2").arg(url).arg(i)
                                                 : QStringLiteral("%1?channel=%2").arg(stream).arg(i)});
    HttpClient http;
    ChannelStore store(settings, http, UserDefaults::standard(), Clock::system());
    store.saveChannelCache(channels, url);
    UserDefaults::standard().flush();
    CloudKeyValueStore::defaultStore().flush();
    return 0;
}
