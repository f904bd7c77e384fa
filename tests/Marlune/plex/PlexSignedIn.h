#pragma once
// A Plex store signed in earlier (a saved server and a stored token) against a fixture media
// server with a small library: libraries "Music" (albums, album 201 with tracks) and "Live
// Recordings" (no albums), and the audio playlists (playlist 302 with items).

#include "PlexFixture.h"

#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/SecretStore.h"
#include "Marlune/plex/PlexStore.h"
#include "TestEnvironment.h"

#include <QTemporaryDir>

#include <memory>

namespace marlune::test {

inline app::Json plexMediaRoutes() {
    const auto file = [](const char *name) {
        return PlexFixture::answer(PlexFixture::file(QString::fromLatin1(name)));
    };
    return app::Json{
        {"/identity", PlexFixture::answer(app::Json::object())},
        {"/library/sections", file("sections.json")},
        {"/library/sections/1/all?type=9", file("albums.json")},
        {"/library/sections/7/all?type=9", PlexFixture::answer(app::Json{{"MediaContainer", {{"size", 0}}}})},
        {"/library/metadata/201/children", file("album_children.json")},
        {"/playlists?playlistType=audio", file("playlists.json")},
        {"/playlists/302/items", file("playlist_items.json")}};
}

class PlexSignedIn {
public:
    // `serverURI` empty: the fixture's own address.
    explicit PlexSignedIn(app::Json routes = plexMediaRoutes(), QByteArray audio = {})
        : media(std::move(routes), std::move(audio)) {}

    // Starts the fixture and makes the store; false when the fixture could not listen.
    bool start(const QString &serverURI = {}) {
        if (!media.start()) return false;
        defaults = std::make_unique<app::KeyValueFile>(config.filePath(QStringLiteral("settings.json")));
        secrets = std::make_unique<app::SecretStore>(app::SecretStore::Backend::File, config.path());
        defaults->setData(QStringLiteral("plexServer"),
                          app::encode(app::PlexServer{QStringLiteral("Den"),
                                                      serverURI.isEmpty() ? media.base() : serverURI}));
        if (!runTask(secrets->write(QStringLiteral("plexToken"), QStringLiteral("tok-1")))) return false;
        // The account service is never reached: nothing listens on port 9.
        api =
            std::make_unique<app::PlexAPI>(http, app::PlexAPI::Config{QStringLiteral("http://localhost:9")});
        store = std::make_unique<app::PlexStore>(app::PlexStore::Dependencies{
            *api, *defaults, *secrets, app::Clock::system(), {}, [](const QUrl &) {}});
        store->setEnabled(true);
        return true;
    }

    QTemporaryDir config; // the settings and the token; the XDG folders are the caller's
    PlexFixture media;
    app::HttpClient http;
    std::unique_ptr<app::KeyValueFile> defaults;
    std::unique_ptr<app::SecretStore> secrets;
    std::unique_ptr<app::PlexAPI> api;
    std::unique_ptr<app::PlexStore> store;
};

} // namespace marlune::test
