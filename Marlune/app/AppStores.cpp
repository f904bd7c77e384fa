/*
 * Builds the objects the window works with and wires the few that must react to each other. Plain
 * references run from later objects to earlier ones: the settings store goes into the channel,
 * Music Choice and custom stores, and the Plex API into the Plex store. The members are declared
 * in the order they are made, so they are destroyed in reverse and a user goes before what it
 * refers to. The speaker output comes last because its factory may use everything before it.
 */
#include "Marlune/app/AppStores.h"

#include "Marlune/app/SpeakerOutput.h"
#include "Marlune/friends/FriendsStore.h"
#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/metadata/SXMLookaroundStore.h"
#include "Marlune/metadata/XMPlaylistStore.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/plex/PlexAPI.h"
#include "Marlune/plex/PlexStore.h"
#include "Marlune/sources/ChannelStore.h"
#include "Marlune/sources/CustomStore.h"
#include "Marlune/sources/FavoritesStore.h"
#include "Marlune/sources/MusicChoiceStore.h"
#include "Marlune/sources/RadioBrowserStore.h"
#include "Marlune/streamserver/CastManager.h"

#include <QPointer>

namespace marlune::app {

AppStores::AppStores(const AppEnvironment &env) {
    settingsStore = std::make_unique<SettingsStore>(env.cloud, env.defaults, &env.secrets);
    streamServer =
        std::make_unique<streamserver::SonosProxy>(env.streamServerPort, env.clock, env.streamServerOptions);
    channelStore = std::make_unique<ChannelStore>(*settingsStore, env.http, env.defaults, env.clock);
    player = std::make_unique<PlayerManager>(PlayerManager::Dependencies{
        env.players, env.clock, env.disconnectLog, env.fetchArtwork, env.publishOnSessionBus, &env.defaults});
    xmStore = std::make_unique<XMPlaylistStore>(env.http, env.clock, env.config, env.realtime, env.random);
    sxmLookaroundStore =
        std::make_unique<SXMLookaroundStore>(env.http, env.clock, env.config, env.lookaroundChannelIds);
    // An address in the environment wins; the configured directory server is used only when that
    // text is empty.
    radioStore = std::make_unique<RadioBrowserStore>(
        env.http, env.clock,
        env.radioBaseURL.isEmpty() ? RadioBrowserStore::baseURL(env.config) : env.radioBaseURL);
    plexAPI = std::make_unique<PlexAPI>(env.http, PlexAPI::Config::fromRuntime(env.config));
    // The fields are filled by position, so their order must match the declaration of
    // PlexStore::Dependencies.
    PlexStore::Dependencies plex{*plexAPI,
                                 env.defaults,
                                 env.secrets,
                                 env.clock,
                                 env.config.value(QLatin1String(PlexAPI::kWebSignInBaseURLKey)),
                                 {}};
    plexStore = std::make_unique<PlexStore>(std::move(plex));
    // The error log masks the Plex token too, whenever the stored one changes.
    QObject::connect(plexStore.get(), &PlexStore::storedTokenChanged, settingsStore.get(),
                     &SettingsStore::refreshPlexToken);
    friendsStore = std::make_unique<FriendsStore>(env.http, env.clock, env.defaults, env.config);
    mcStore = std::make_unique<MusicChoiceStore>(*settingsStore, env.http, env.clock, env.config);
    favoritesStore = std::make_unique<FavoritesStore>(env.defaults, env.cloud);
    customStore = std::make_unique<CustomStore>(*settingsStore, env.http);
    castManager = std::make_unique<streamserver::CastManager>();
    marluneStore = std::make_unique<MarluneServerStore>(env.http, env.personalServerFallback);
    // Saved library songs are stored without their login and signed for the configured server.
    favoritesStore->setSnapshotRefresher(
        [store = QPointer<MarluneServerStore>(marluneStore.get())](const Channel &channel) {
            // The favourites store is destroyed after the library store, hence the guarded
            // pointer: once the library store is gone, or for an id without the "mrl-" prefix, the
            // saved channel comes back unchanged.
            return store && channel.id.startsWith(u"mrl-") ? store->refreshedChannel(channel) : channel;
        });
    QObject::connect(marluneStore.get(), &MarluneServerStore::generationChanged, favoritesStore.get(),
                     &FavoritesStore::refreshSnapshots);
    speakers = env.makeSpeakers ? env.makeSpeakers(*this) : std::make_unique<NoSpeakerOutput>();
}

// Defined here, where the store types are complete: the header only forward-declares most of them,
// and unique_ptr needs the full type to delete one.
AppStores::~AppStores() = default;

} // namespace marlune::app
