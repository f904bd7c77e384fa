#pragma once
// The fourteen stores and managers of the main window, made once, in this order, from what the
// environment hands in, and kept for the window's life. The one SettingsStore is shared by the
// channel, Music Choice and custom stores; the one local stream server (SonosProxy) goes to the
// speaker manager only. Creating them opens nothing and starts no work: the window's start-up does.

#include "Marlune/library/MrlServerAccess.h"
#include "Marlune/metadata/XMRealtime.h"
#include "Marlune/playback/PlayerManager.h"
#include "Marlune/sources/RadioBrowserStore.h"
#include "Marlune/streamserver/SonosProxy.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace marlune::streamserver {
class CastManager;
}

namespace marlune::app {

class ChannelStore;
class Clock;
class CloudKeyValueStore;
class AppStores;
class CustomStore;
class DisconnectLog;
class FavoritesStore;
class FriendsStore;
class HttpClient;
class KeyValueFile;
class MarluneServerStore;
class PlexAPI;
class PlexStore;
class MediaPlayerFactory;
class MusicChoiceStore;
class RuntimeConfig;
class SXMLookaroundStore;
class SecretStore;
class SpeakerOutput;
class SettingsStore;
class UserDefaults;
class XMPlaylistStore;

// What the stores are made from. Everything referenced must outlive the stores.
struct AppEnvironment {
    HttpClient &http;
    Clock &clock;
    UserDefaults &defaults; // the standard user defaults
    CloudKeyValueStore &cloud;
    SecretStore &secrets; // the Plex token
    const RuntimeConfig &config;
    MediaPlayerFactory &players;
    DisconnectLog &disconnectLog;
    PlayerManager::ArtworkFetcher fetchArtwork; // may be empty
    bool publishOnSessionBus = true;            // MPRIS
    XMRealtime &realtime;
    RandomSource random;
    // The radio directory server; empty: RadioBrowserStore::baseURL(config).
    QString radioBaseURL = {};
    // The look-around slug map; none: the app's process-wide map.
    std::optional<QHash<QString, QString>> lookaroundChannelIds = std::nullopt;
    // The personal media server's fallback login (a build setting).
    MrlFallbackLogin personalServerFallback = MrlFallbackLogin::configured();
    quint16 streamServerPort = 8765;
    streamserver::SonosProxy::Options streamServerOptions = {};
    // The speaker output over the stores made before it; none: no speaker output.
    std::function<std::unique_ptr<SpeakerOutput>(AppStores &stores)> makeSpeakers = nullptr;
};

class AppStores {
public:
    explicit AppStores(const AppEnvironment &environment);
    ~AppStores();

    std::unique_ptr<SettingsStore> settingsStore;
    std::unique_ptr<streamserver::SonosProxy> streamServer;
    std::unique_ptr<ChannelStore> channelStore;
    std::unique_ptr<PlayerManager> player;
    std::unique_ptr<XMPlaylistStore> xmStore;
    std::unique_ptr<SXMLookaroundStore> sxmLookaroundStore;
    std::unique_ptr<RadioBrowserStore> radioStore;
    std::unique_ptr<PlexAPI> plexAPI;
    std::unique_ptr<PlexStore> plexStore;
    std::unique_ptr<FriendsStore> friendsStore;
    std::unique_ptr<MusicChoiceStore> mcStore;
    std::unique_ptr<FavoritesStore> favoritesStore;
    std::unique_ptr<CustomStore> customStore;
    std::unique_ptr<streamserver::CastManager> castManager;
    std::unique_ptr<MarluneServerStore> marluneStore;
    std::unique_ptr<SpeakerOutput> speakers;
};

} // namespace marlune::app
