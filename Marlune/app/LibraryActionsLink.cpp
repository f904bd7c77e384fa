/*
 * Connects the library browser's action object with the player, the favourites and the router, in
 * both directions. State flows to the actions: favourite keys, the current id and the playing flag
 * are pushed once or on change. Requests flow back as signals and end in the player's queue, the
 * router or the favourites store.
 */
#include "Marlune/app/LibraryActionsLink.h"

#include "Marlune/app/PlaybackRouter.h"
#include "Marlune/app/SpeakerOutput.h"
#include "Marlune/app/WindowState.h"
#include "Marlune/playback/PlayerManager.h"
#include "Marlune/sources/FavoritesStore.h"
#include "Marlune/streamserver/CastManager.h"

#include <algorithm>

namespace marlune::app {

// The current state is pushed before the requests are connected, because the signals report later
// changes only. The lambdas capture this link but are tied to the actions object, so the link has
// to exist for as long as the actions can receive or send these signals.
LibraryActionsLink::LibraryActionsLink(MrlActions &actions, Targets targets)
    : actions_(actions), targets_(targets) {
    FavoritesStore &favorites = targets_.favorites;
    actions_.setFavorites(favorites.favorites());
    QObject::connect(&favorites, &FavoritesStore::favoritesChanged, &actions_,
                     [this] { actions_.setFavorites(targets_.favorites.favorites()); });
    QObject::connect(&targets_.player, &PlayerManager::isPlayingChanged, &actions_,
                     [this] { updatePlaying(); });
    QObject::connect(&targets_.player, &PlayerManager::queueChanged, &actions_, [this] { updatePlaying(); });
    updatePlaying();

    QObject::connect(&actions_, &MrlActions::playQueueRequested, &actions_,
                     [this](const QList<Channel> &songs, int start) { playQueue(songs, start); });
    QObject::connect(&actions_, &MrlActions::playNextRequested, &actions_,
                     [this](const Channel &song) { playNext(song); });
    QObject::connect(&actions_, &MrlActions::addToQueueRequested, &actions_,
                     [this](const Channel &song) { addToQueue(song); });
    QObject::connect(&actions_, &MrlActions::toggleFavoriteRequested, &actions_,
                     [this](const Channel &song) { targets_.favorites.toggle(song); });
}

void LibraryActionsLink::activeChannelChanged(const std::optional<Channel> &channel) {
    actions_.setCurrentId(channel ? channel->id : QString());
    updatePlaying();
}

void LibraryActionsLink::updatePlaying() {
    // Without a queue the flag stays true, so the browser marks the current id as playing whatever
    // the player's own state is.
    actions_.setPlaying(targets_.player.queuePlayer() ? targets_.player.isPlaying() : true);
}

void LibraryActionsLink::playQueue(const QList<Channel> &songs, int start) {
    if (songs.isEmpty()) return;
    // Brings the start into the list: for 5 songs, 12 becomes 4 and -1 becomes 0. The empty list
    // was turned away above, so the upper bound is at least 0 and at(start) is valid.
    start = std::clamp(start, 0, int(songs.size()) - 1);
    // A connected cast counts even when it plays no channel yet; a speaker counts only while
    // speaker output is enabled.
    const bool elsewhere = targets_.castManager.isConnected() ||
                           (targets_.speakers.enabled() && targets_.speakers.hasActiveSpeaker());
    if (elsewhere) {
        targets_.router.playChannel(songs.at(start));
        return;
    }
    targets_.state.setSearchText({});
    targets_.player.playQueue(songs, start);
}

void LibraryActionsLink::playNext(const Channel &song) {
    if (targets_.player.queuePlayer())
        targets_.player.playNext(song);
    else
        targets_.router.playChannel(song);
}

void LibraryActionsLink::addToQueue(const Channel &song) {
    if (targets_.player.queuePlayer())
        targets_.player.playLater(song);
    else
        targets_.router.playChannel(song);
}

} // namespace marlune::app
