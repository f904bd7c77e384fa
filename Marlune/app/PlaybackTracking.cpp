/*
 * Filters change signals so that handlers run only for values that differ. Each signal is taken as
 * a hint: the slot reads the current value from its source, compares it with the remembered copy,
 * and calls the handler after updating that copy. The last channel has no signal here, so its
 * owner must call lastChannelMayHaveChanged.
 */
#include "Marlune/app/PlaybackTracking.h"

#include "Marlune/metadata/SXMLookaroundStore.h"
#include "Marlune/metadata/XMPlaylistStore.h"
#include "Marlune/playback/PlayerManager.h"
#include "Marlune/sources/MusicChoiceStore.h"
#include "Marlune/streamserver/CastManager.h"

namespace marlune::app {

namespace {

// Remembers `now` and answers whether it differs from what was remembered.
template <class T> bool changed(T &remembered, const T &now) {
    if (remembered == now) return false;
    // Stored before the caller runs its handler, so a signal raised again from inside the handler
    // with the same value stops at the comparison above.
    remembered = now;
    return true;
}

} // namespace

// The initialisers read sources_, not the moved-from parameter, so sources_ must stay declared
// before the remembered values. The lastChannel callback runs here already and must be callable at
// construction.
PlaybackTracking::PlaybackTracking(Sources sources, Callbacks callbacks, QObject *parent)
    : QObject(parent), sources_(std::move(sources)), callbacks_(std::move(callbacks)),
      castConnected_(sources_.castManager.isConnected()), mcNowPlaying_(sources_.mcStore.nowPlaying()),
      xmNowPlaying_(sources_.xmStore.nowPlaying()), sxmNowPlaying_(sources_.sxmLookaroundStore.nowPlaying()),
      currentChannel_(sources_.player.currentChannel()), lastChannel_(sources_.lastChannel()) {
    connect(&sources_.castManager, &streamserver::CastManager::isConnectedChanged, this,
            &PlaybackTracking::castChanged);
    // Maps are shared, not copied, until a store changes its own.
    connect(&sources_.mcStore, &MusicChoiceStore::nowPlayingChanged, this, [this] {
        // Compares whole maps, so an entry changed for any channel triggers a refresh, not just
        // one for the playing channel.
        if (changed(mcNowPlaying_, sources_.mcStore.nowPlaying())) callbacks_.onLockScreenRefresh();
    });
    connect(&sources_.xmStore, &XMPlaylistStore::nowPlayingChanged, this, [this] {
        if (changed(xmNowPlaying_, sources_.xmStore.nowPlaying())) callbacks_.onLockScreenRefresh();
    });
    connect(&sources_.sxmLookaroundStore, &SXMLookaroundStore::nowPlayingChanged, this, [this] {
        if (changed(sxmNowPlaying_, sources_.sxmLookaroundStore.nowPlaying()))
            callbacks_.onLockScreenRefresh();
    });
    connect(&sources_.player, &PlayerManager::currentChannelChanged, this,
            &PlaybackTracking::currentChannelChanged);
}

void PlaybackTracking::castChanged() {
    if (changed(castConnected_, sources_.castManager.isConnected()))
        callbacks_.onCastConnectionChange(castConnected_);
}

void PlaybackTracking::currentChannelChanged() {
    if (changed(currentChannel_, sources_.player.currentChannel()))
        callbacks_.onCurrentChannelChange(currentChannel_);
}

void PlaybackTracking::lastChannelMayHaveChanged() {
    if (changed(lastChannel_, sources_.lastChannel())) callbacks_.onLastChannelChange(lastChannel_);
}

} // namespace marlune::app

#include "moc_PlaybackTracking.cpp"
