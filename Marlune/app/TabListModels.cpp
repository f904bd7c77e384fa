/*
 * Wires the stores, preferences and window state to the channel lists and their row models. Two
 * kinds of change travel separately: row details such as now-playing data and favourites go
 * straight to the models through connectRowInputs(), while changes of membership or order run an
 * update method that derives a list and passes it to publish(). The satellite list has two stages,
 * satellite_ (searched and sorted) and visibleSatellite_ (narrowed by genre), so a genre or look
 * change repeats the second stage alone. The constructor connects everything first and then fills
 * each list once.
 */
#include "Marlune/app/TabListModels.h"

#include "Marlune/app/WindowPreferences.h"
#include "Marlune/app/WindowState.h"
#include "Marlune/metadata/SXMLookaroundStore.h"
#include "Marlune/metadata/XMPlaylistStore.h"
#include "Marlune/model/Theme.h"
#include "Marlune/sources/ChannelStore.h"
#include "Marlune/sources/CustomStore.h"
#include "Marlune/sources/FavoritesStore.h"
#include "Marlune/sources/MusicChoiceStore.h"
#include "Marlune/sources/RadioBrowserStore.h"

namespace marlune::app {

// radio_ is built from the member sources_, not from the moved argument, which works because
// sources_ is declared ahead of it.
TabListModels::TabListModels(Sources sources, const QLocale &locale, QObject *parent)
    : QObject(parent), sources_(std::move(sources)), locale_(locale), collation_(locale),
      radio_(sources_.radio) {
    musicChoiceModel_.setKind(lists::ChannelListModel::Kind::MusicChoice);
    // Has to precede the connections below. Slots run in the order they were connected, so on
    // favoritesChanged the models receive the new set before updateFavorites() derives the list
    // again.
    connectRowInputs();
    auto &s = sources_;
    // Favourites are picked out of allChannels(), so a change in a channel store derives them
    // again along with the store's own list.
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
    connect(&s.radio, &RadioBrowserStore::stationCountChanged, this,
            &TabListModels::radioSearchPromptChanged);
    connect(&s.favorites, &FavoritesStore::radioSnapshotsChanged, this, &TabListModels::updateFavorites);
    connect(&s.favorites, &FavoritesStore::favoritesChanged, this, &TabListModels::updateFavorites);
    // Satellite and custom are the two lists that read the search text; the others would come out
    // the same.
    connect(&s.state, &WindowState::searchTextChanged, this, [this] {
        updateSatellite();
        updateCustom();
    });
    // The genre is applied after search and sort, so satellite_ can be reused as it is.
    connect(&s.state, &WindowState::macGenreChanged, this, [this] { updateVisibleSatellite(); });
    connect(&s.state, &WindowState::paperGenreChanged, this, [this] { updateVisibleSatellite(); });
    connect(&s.preferences, &WindowPreferences::sortOrderChanged, this, [this] {
        favoritesModel_.setReorderable(favoritesMovable());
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

// The result borrows the feed map by pointer. It is built anew for each derivation and should not
// be kept beyond it.
FeedLookup TabListModels::feedLookup() const {
    const SXMLookaroundStore *lookaround = &sources_.lookaround;
    return FeedLookup{&sources_.xmStore.nowPlaying(),
                      [lookaround](const Channel &channel) { return lookaround->entry(channel); }};
}

SortOrder TabListModels::sortOrder() const {
    return sortOrderFromRaw(sources_.preferences.sortOrder());
}

QString TabListModels::radioSearchPrompt() const {
    return tablists::radioSearchPrompt(sources_.radio.stationCount(), locale_);
}

bool TabListModels::favoritesMovable() const {
    return tablists::favoritesMovable(sortOrder());
}

// The shared last step of the update methods. `current` must be the member that belongs to `list`,
// since it is both the old value compared against and the place the new one is stored. Member and
// model are updated before the signal, so a listener that reads either one sees the new channels.
// An equal list stops here, which leaves the rows and any listeners undisturbed.
bool TabListModels::publish(List list, QList<Channel> &current, QList<Channel> next) {
    if (next == current) return false;
    current = std::move(next);
    model(list).setChannels(current);
    Q_EMIT listChanged(list);
    return true;
}

lists::ChannelListModel &TabListModels::model(List list) {
    switch (list) {
    case List::satellite:
        return satelliteModel_;
    case List::musicChoice:
        return musicChoiceModel_;
    case List::favorites:
        return favoritesModel_;
    case List::custom:
        break;
    }
    return customModel_;
}

QList<lists::ChannelListModel *> TabListModels::channelRowModels() {
    return {&satelliteModel_, &favoritesModel_, &customModel_};
}

QList<lists::ChannelListModel *> TabListModels::allModels() {
    return {&satelliteModel_, &musicChoiceModel_, &favoritesModel_, &customModel_, radio_.model()};
}

void TabListModels::connectRowInputs() {
    auto &s = sources_;
    const SXMLookaroundStore *lookaround = &s.lookaround;
    // Captures the store's address rather than this object, so the store has to outlive every copy
    // of the function.
    const auto entryFor = [lookaround](const Channel &channel) { return lookaround->entry(channel); };
    const auto feed = [this] {
        for (auto *m : channelRowModels())
            m->setNowPlaying(sources_.xmStore.nowPlaying());
    };
    const auto guide = [this] {
        for (auto *m : channelRowModels())
            m->setEpgMap(sources_.channels.epgMap());
    };
    const auto loaded = [this] {
        for (auto *m : channelRowModels())
            m->setXmStoreLoaded(sources_.xmStore.hasLoaded());
    };
    const auto tracks = [this] {
        // The Music Choice and radio models take part here and in the favourites, but not in the
        // feed, guide and look-around updates above.
        for (auto *m : allModels())
            m->setMcTracks(sources_.musicChoice.nowPlaying());
    };
    const auto favorites = [this] {
        for (auto *m : allModels())
            m->setFavorites(sources_.favorites.favoritesSet());
    };
    for (auto *m : channelRowModels())
        m->setSxmEntryFor(entryFor);
    connect(&s.xmStore, &XMPlaylistStore::nowPlayingChanged, this, feed);
    connect(&s.xmStore, &XMPlaylistStore::hasLoadedChanged, this, loaded);
    connect(&s.channels, &ChannelStore::epgMapChanged, this, guide);
    connect(&s.musicChoice, &MusicChoiceStore::nowPlayingChanged, this, tracks);
    connect(&s.favorites, &FavoritesStore::favoritesChanged, this, favorites);
    // The models already hold a function that asks the look-around, so there is no new data to
    // hand over, just word that its answers may differ.
    connect(&s.lookaround, &SXMLookaroundStore::nowPlayingChanged, this, [this] {
        for (auto *m : channelRowModels())
            m->lookaroundChanged();
    });
    // The signals report later changes only, so each input is pushed once by hand for what the
    // stores already hold.
    feed();
    guide();
    loaded();
    tracks();
    favorites();
    favoritesModel_.setReorderable(favoritesMovable());
}

void TabListModels::setCurrentChannelId(const std::optional<QString> &channelId) {
    for (auto *m : allModels())
        m->setCurrentChannelId(channelId);
}

// Emits listChanged once when either stage changed. With the genre "Jazz" chosen, a search that
// drops just a rock channel changes satellite_ but not the visible list: publish() stays silent,
// so the signal is sent from here and the row model is left alone.
void TabListModels::updateSatellite() {
    QList<Channel> next = tablists::satelliteChannels(
        sources_.channels.channels(), sources_.state.searchText(), sortOrder(), feedLookup(), collation_);
    const bool changed = next != satellite_;
    if (changed) satellite_ = std::move(next);
    if (!updateVisibleSatellite() && changed) Q_EMIT listChanged(List::satellite);
}

bool TabListModels::updateVisibleSatellite() {
    // Without a daylightLook function the look counts as Daylight, which lets the genre menu's
    // choice apply.
    const bool daylight = sources_.daylightLook ? sources_.daylightLook() : true;
    const auto genre =
        tablists::satelliteGenre({sources_.tabLayout, daylight, currentTheme() == AppTheme::paper,
                                  sources_.state.macGenre(), sources_.state.paperGenre()});
    // Genres are worked out from the store's full channel list, not from satellite_, so a search
    // cannot alter which genres a channel belongs to.
    return publish(List::satellite, visibleSatellite_,
                   tablists::visibleSatelliteChannels(satellite_, sources_.channels.channels(), genre));
}

void TabListModels::updateMusicChoice() {
    publish(List::musicChoice, musicChoice_,
            tablists::musicChoiceChannels(sources_.musicChoice.channels(), sortOrder(), collation_));
}

void TabListModels::updateFavorites() {
    const FavoritesStore &favorites = sources_.favorites;
    // Every known channel is gathered (tens of thousands) only when some may be favourites.
    const QList<Channel> pool =
        favorites.favoritesSet().isEmpty() ? QList<Channel>() : sources_.allChannels();
    // With no favourites the pool is empty and so is the result, which clears the tab after the
    // last one is removed.
    publish(List::favorites, favorites_,
            tablists::favoriteChannels(pool, favorites.favorites(), favorites.favoritesSet(), sortOrder(),
                                       collation_));
}

void TabListModels::updateCustom() {
    publish(List::custom, custom_,
            tablists::customChannels(sources_.custom.channels(), sources_.state.searchText(), sortOrder(),
                                     collation_));
}

// A new track can add or remove rows: with "miles" typed, a channel enters the list when its
// artist matches and leaves when the next track does not. With no search text the feed is not
// consulted, so the work is skipped.
void TabListModels::feedChanged() {
    if (!sources_.state.searchText().isEmpty()) updateSatellite();
}

// Has to be called from outside when the look changes, because no signal connected here reports
// it.
void TabListModels::lookChanged() {
    updateVisibleSatellite();
}

} // namespace marlune::app

#include "moc_TabListModels.cpp"
