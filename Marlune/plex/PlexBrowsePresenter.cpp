/*
 * Derives what the Plex browser draws from the store's state and turns taps back into store calls.
 * No page, header or error state is kept here: the getters read the store when asked, and one
 * changed signal makes QML read them again. The rows live in rows_, which follows the store's
 * levelRows(), and on the home level row numbers are translated back through it before they reach
 * the store.
 */
#include "Marlune/plex/PlexBrowsePresenter.h"

namespace marlune::app {

using LevelKind = PlexStore::LevelKind;

PlexBrowsePresenter::PlexBrowsePresenter(QObject *parent) : QObject(parent) {
    // An empty grid shows its text only once the rows are known to be none.
    connect(&rows_, &PlexBrowseRows::countChanged, this, &PlexBrowsePresenter::changed);
}

// The old store is disconnected first, so its later signals cannot reach the presenter. A null
// store leaves the rows without a source.
void PlexBrowsePresenter::setStore(PlexStore *store) {
    if (store == store_) return;
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = store;
    if (store_) {
        for (const auto signal :
             {&PlexStore::isLoadingChanged, &PlexStore::browseErrorChanged, &PlexStore::levelChanged})
            connect(store_, signal, this, &PlexBrowsePresenter::changed);
    }
    rows_.setSource(store_ ? store_->levelRows() : nullptr);
    Q_EMIT storeChanged();
    Q_EMIT changed();
}

void PlexBrowsePresenter::setCurrentTrackId(const QString &id) {
    if (id == currentTrackId_) return;
    currentTrackId_ = id;
    rows_.setCurrentTrackId(id);
    Q_EMIT currentTrackIdChanged();
}

// A level outranks a running load, so opening an album keeps the old level on screen while
// showsProgress() is true.
PlexBrowsePresenter::Page PlexBrowsePresenter::page() const {
    if (store_ && store_->currentLevel()) return Page::Level;
    if (store_ && store_->isLoading()) return Page::Loading;
    return Page::SignedOut;
}

PlexBrowsePresenter::Content PlexBrowsePresenter::content() const {
    switch (store_ ? store_->levelKind() : LevelKind::None) {
    case LevelKind::Home:
        return Content::Home;
    case LevelKind::Albums:
    case LevelKind::Playlists:
        return Content::Grid;
    case LevelKind::Tracks:
        return Content::Tracks;
    case LevelKind::None:
        break;
    }
    return Content::None;
}

QString PlexBrowsePresenter::header() const {
    if (!store_) return {};
    // The grid's header is upper-cased; lists show the title with its own letter case.
    return content() == Content::Grid ? store_->levelTitle().toUpper() : store_->levelTitle();
}

bool PlexBrowsePresenter::showsBack() const {
    return store_ && store_->canGoBack() && content() != Content::Home && content() != Content::None;
}

bool PlexBrowsePresenter::showsProgress() const {
    return store_ && store_->isLoading() && store_->currentLevel();
}

bool PlexBrowsePresenter::showsEmptyText() const {
    // Grid is possible only with a store, so store_ needs no null check here.
    return content() == Content::Grid && rows_.count() == 0 && !store_->isLoading();
}

bool PlexBrowsePresenter::hasError() const {
    return store_ && store_->hasBrowseError();
}

QString PlexBrowsePresenter::errorText() const {
    return store_ ? store_->browseErrorText() : QString();
}

void PlexBrowsePresenter::activate(int row) {
    if (!store_ || row < 0 || row >= rows_.count()) return;
    switch (content()) {
    case Content::Home:
        // Row 0 is the Playlists row, which the store does not have; row 3 becomes the store's
        // library 2.
        if (row == 0)
            store_->openPlaylists();
        else
            store_->openRow(rows_.sourceRow(row));
        break;
    case Content::Grid:
        store_->openRow(row); // the store's level decides between album and playlist
        break;
    case Content::Tracks:
        // A tracks level has no extra row, so row already matches trackAt().
        Q_EMIT play(row);
        break;
    case Content::None:
        break;
    }
}

void PlexBrowsePresenter::back() {
    if (store_ && showsBack()) store_->goBack();
}

void PlexBrowsePresenter::retry() {
    if (store_) store_->reloadHome();
}

} // namespace marlune::app

#include "moc_PlexBrowsePresenter.cpp"
