#include "Marlune/app/TabListModels.h"

#include "Marlune/app/WindowPreferences.h"
#include "Marlune/app/WindowState.h"
#include "Marlune/metadata/SXMLookaroundStore.h"
#include "Marlune/metadata/XMPlaylistStore.h"
#include "Marlune/sources/ChannelStore.h"
#include "Marlune/sources/CustomStore.h"
#include "Marlune/sources/FavoritesStore.h"
#include "Marlune/sources/MusicChoiceStore.h"
#include "Marlune/sources/RadioBrowserStore.h"

namespace marlune::app {

TabListModels::TabListModels(Sources sources, const QLocale &locale, QObject *parent)
    : QObject(parent), sources_(std::move(sources)), collation_(locale) {
    auto &s = sources_;
    connect(&s.channels, &ChannelStore::channelsChanged, this, [this] {
        updateSatellite();
        updateFavorites();
    });
    connect(&s.musicChoice, &MusicChoiceStore::channelsChanged, this, [this] {
        updateMusicChoice();
        updateFavorites();
    });
    connect(&s.custom, &CustomStore::channelsChanged, this, [this] {
        updateCustom();
        updateFavorites();
    });
    connect(&s.radio, &RadioBrowserStore::stationsChanged, this, &TabListModels::updateFavorites);
    connect(&s.favorites, &FavoritesStore::radioSnapshotsChanged, this, &TabListModels::updateFavorites);
    connect(&s.favorites, &FavoritesStore::favoritesChanged, this, &TabListModels::updateFavorites);
    connect(&s.state, &WindowState::searchTextChanged, this, [this] {
        updateSatellite();
        updateCustom();
    });
    connect(&s.state, &WindowState::macGenreChanged, this, [this] { updateVisibleSatellite(); });
    connect(&s.preferences, &WindowPreferences::sortOrderChanged, this, [this] {
        updateSatellite();
        updateMusicChoice();
        updateFavorites();
        updateCustom();
    });
    // What the feeds say only matters to the lists while a search looks at it.
    connect(&s.xmStore, &XMPlaylistStore::nowPlayingChanged, this, &TabListModels::feedChanged);
    connect(&s.lookaround, &SXMLookaroundStore::nowPlayingChanged, this, &TabListModels::feedChanged);

    updateSatellite();
    updateMusicChoice();
    updateFavorites();
    updateCustom();
}

FeedLookup TabListModels::feedLookup() const {
    const SXMLookaroundStore *lookaround = &sources_.lookaround;
    return FeedLookup{&sources_.xmStore.nowPlaying(),
                      [lookaround](const Channel &channel) { return lookaround->entry(channel); }};
}

SortOrder TabListModels::sortOrder() const {
    return sortOrderFromRaw(sources_.preferences.sortOrder());
}

bool TabListModels::favoritesMovable() const {
    return tablists::favoritesMovable(sortOrder());
}

bool TabListModels::publish(List list, QList<Channel> &current, QList<Channel> next) {
    if (next == current) return false;
    current = std::move(next);
    Q_EMIT listChanged(list);
    return true;
}

void TabListModels::updateSatellite() {
    QList<Channel> next = tablists::satelliteChannels(
        sources_.channels.channels(), sources_.state.searchText(), sortOrder(), feedLookup(), collation_);
    const bool changed = next != satellite_;
    if (changed) satellite_ = std::move(next);
    if (!updateVisibleSatellite() && changed) Q_EMIT listChanged(List::satellite);
}

bool TabListModels::updateVisibleSatellite() {
    const QString genre = sources_.state.macGenre();
    const bool daylight = sources_.daylightLook ? sources_.daylightLook() : true;
    return publish(List::satellite, visibleSatellite_,
                   tablists::visibleSatelliteChannels(satellite_, sources_.channels.channels(),
                                                      genre.isEmpty() ? std::nullopt : std::optional(genre),
                                                      daylight));
}

void TabListModels::updateMusicChoice() {
    publish(List::musicChoice, musicChoice_,
            tablists::musicChoiceChannels(sources_.musicChoice.channels(), sortOrder(), collation_));
}

void TabListModels::updateFavorites() {
    const FavoritesStore &favorites = sources_.favorites;
    publish(List::favorites, favorites_,
            tablists::favoriteChannels(sources_.allChannels(), favorites.favorites(),
                                       favorites.favoritesSet(), sortOrder(), collation_));
}

void TabListModels::updateCustom() {
    publish(List::custom, custom_,
            tablists::customChannels(sources_.custom.channels(), sources_.state.searchText(), sortOrder(),
                                     collation_));
}

void TabListModels::feedChanged() {
    if (!sources_.state.searchText().isEmpty()) updateSatellite();
}

void TabListModels::lookChanged() {
    updateVisibleSatellite();
}

} // namespace marlune::app
