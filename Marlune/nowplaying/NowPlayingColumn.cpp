/*
 * Gathers what the player and the stores know about the current channel and pushes it into the two
 * presenters. Most change signals lead to refresh, which reads all inputs afresh, fills the detail
 * panel in one batch and then the sheet. The panel resolves the track, and its changed signal
 * brings that track to the sheet through refreshTrack, so the two agree. In the other direction,
 * presenter requests become player calls, a favourites toggle, or signals of this object for its
 * owner to act on.
 */
#include "Marlune/nowplaying/NowPlayingColumn.h"

#include "Marlune/metadata/SXMLookaroundStore.h"
#include "Marlune/metadata/SongRecognizer.h"
#include "Marlune/metadata/XMPlaylistStore.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/playback/PlayerManager.h"
#include "Marlune/sources/ChannelStore.h"
#include "Marlune/sources/FavoritesStore.h"
#include "Marlune/sources/MusicChoiceStore.h"

#include <QQmlEngine>

namespace marlune::nowplaying {

using app::Channel;

// Members are initialised in declaration order, so detail_ reads the clock before sheet_ takes the
// moved dependencies. The sources are kept as plain pointers and are not owned; the player must be
// there for the column's whole life, as it is used without a null check.
NowPlayingColumn::NowPlayingColumn(Sources sources, NowPlayingSheetPresenter::Dependencies sheetDependencies,
                                   QObject *parent)
    : QObject(parent), sources_(sources),
      detail_(sheetDependencies.clock ? *sheetDependencies.clock : app::Clock::system()),
      sheet_(std::move(sheetDependencies)) {
    Q_ASSERT(sources_.player);
    // Members of this object: QML reads them but never owns them.
    QQmlEngine::setObjectOwnership(&detail_, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&sheet_, QQmlEngine::CppOwnership);

    app::PlayerManager *player = sources_.player;
    sheet_.setPlayer(player);
    connect(player, &app::PlayerManager::currentPlexTrackChanged, this, &NowPlayingColumn::refresh);
    connect(player, &app::PlayerManager::isReconnectingChanged, this, &NowPlayingColumn::refresh);
    connect(player, &app::PlayerManager::sleepUntilChanged, this, &NowPlayingColumn::refreshSleep);
    if (sources_.channels)
        connect(sources_.channels, &app::ChannelStore::epgMapChanged, this, &NowPlayingColumn::refresh);
    if (sources_.feed)
        connect(sources_.feed, &app::XMPlaylistStore::nowPlayingChanged, this, &NowPlayingColumn::refresh);
    if (sources_.musicChoice)
        connect(sources_.musicChoice, &app::MusicChoiceStore::nowPlayingChanged, this,
                &NowPlayingColumn::refresh);
    if (sources_.lookaround)
        connect(sources_.lookaround, &app::SXMLookaroundStore::nowPlayingChanged, this,
                &NowPlayingColumn::refresh);
    if (sources_.recognizer)
        connect(sources_.recognizer, &app::SongRecognizer::matchChanged, this, &NowPlayingColumn::refresh);
    if (sources_.favorites)
        connect(sources_.favorites, &app::FavoritesStore::favoritesChanged, this,
                &NowPlayingColumn::refreshFavorite);
    // The sheet shows the track the panel resolved: one "track.resolve" per change of the inputs.
    connect(&detail_, &NowPlayingDetailPresenter::changed, this, &NowPlayingColumn::refreshTrack);

    // The player is the context object of these connections, so they end with it and the captured
    // pointer is not used afterwards.
    const auto setSleep = [player](int minutes) { player->setSleepTimer(minutes); };
    const auto cancelSleep = [player] { player->cancelSleepTimer(); };
    connect(&detail_, &NowPlayingDetailPresenter::sleepTimerRequested, player, setSleep);
    connect(&sheet_, &NowPlayingSheetPresenter::sleepTimerRequested, player, setSleep);
    connect(&detail_, &NowPlayingDetailPresenter::sleepTimerCancelRequested, player, cancelSleep);
    connect(&sheet_, &NowPlayingSheetPresenter::sleepTimerCancelRequested, player, cancelSleep);
    // The picker's own stop is this computer's alone: stopping the outputs would stop the speaker the
    // picker is starting, too.
    const auto stopLocal = [player] { player->stop(); };
    connect(&detail_, &NowPlayingDetailPresenter::localStopRequested, player, stopLocal);
    connect(&sheet_, &NowPlayingSheetPresenter::localStopRequested, player, stopLocal);
    connect(&detail_, &NowPlayingDetailPresenter::stopRequested, this, &NowPlayingColumn::stopRequested);
    connect(&sheet_, &NowPlayingSheetPresenter::stopRequested, this, &NowPlayingColumn::stopRequested);
    connect(&detail_, &NowPlayingDetailPresenter::resumeRequested, this, &NowPlayingColumn::resumeRequested);
    connect(&sheet_, &NowPlayingSheetPresenter::previousRequested, this,
            &NowPlayingColumn::previousRequested);
    connect(&sheet_, &NowPlayingSheetPresenter::nextRequested, this, &NowPlayingColumn::nextRequested);
    // The sheet's favourite mark is not changed here; it follows when the store reports
    // favoritesChanged.
    connect(&sheet_, &NowPlayingSheetPresenter::toggleFavoriteRequested, this, [this] {
        if (sources_.favorites && active_) sources_.favorites->toggle(*active_);
    });

    // Connections report only later changes, so what the player and stores already hold is read
    // once here.
    refreshSleep();
    refresh();
}

NowPlayingColumn::~NowPlayingColumn() {
    // The presenters are members: stop hearing them before they go.
    disconnect(&detail_, nullptr, this, nullptr);
}

bool NowPlayingColumn::showsSheet() const {
    // A Plex track wins even while a channel is active. This is computed live, whereas showsSheet_
    // holds the value last announced.
    return active_.has_value() && !sources_.player->currentPlexTrack().has_value();
}

void NowPlayingColumn::setActiveChannel(const std::optional<Channel> &channel) {
    // An equal channel is ignored, so the owner may repeat its state freely without causing a full
    // refresh.
    if (channel == active_) return;
    active_ = channel;
    refresh();
}

void NowPlayingColumn::setLastChannel(const std::optional<Channel> &channel) {
    if (channel == last_) return;
    last_ = channel;
    refresh();
}

void NowPlayingColumn::setPlexThumbURL(const std::optional<QUrl> &url) {
    if (url == plexThumbURL_) return;
    plexThumbURL_ = url;
    refresh();
}

void NowPlayingColumn::setSonosManager(QObject *manager) {
    detail_.setSonosManager(manager);
    sheet_.setSonosManager(manager);
}

void NowPlayingColumn::setCastManager(QObject *manager) {
    sheet_.setCastManager(manager);
}

void NowPlayingColumn::setSkipActions(bool canPrevious, bool canNext) {
    sheet_.setSkipActions(canPrevious, canNext);
}

// Kept apart from refresh, so setting or ending the timer does not gather the stores' data again.
void NowPlayingColumn::refreshSleep() {
    const auto &until = sources_.player->sleepUntil();
    detail_.setSleepUntil(until);
    sheet_.setSleepUntil(until);
}

void NowPlayingColumn::refresh() {
    // Everything is collected into locals first. A missing store, or no active channel, leaves its
    // value empty, and that empty value is still passed on so the panel drops what it showed for
    // the previous channel.
    const app::PlayerManager &player = *sources_.player;
    const auto &plexTrack = player.currentPlexTrack();
    std::optional<QList<app::EPGEntry>> epg;
    std::optional<app::XMFeedEntry> feedEntry;
    std::optional<app::MCTrack> mcTrack;
    std::optional<app::SXMNowPlayingEntry> lookaround;
    if (active_) {
        if (sources_.channels) {
            const auto found = sources_.channels->epgMap().constFind(active_->id);
            // An empty guide list is treated as no guide at all.
            if (found != sources_.channels->epgMap().constEnd() && !found->isEmpty()) epg = *found;
        }
        if (sources_.feed) {
            // The feed is keyed by a slug of the channel's name, unlike the guide and Music
            // Choice, which are keyed by its id.
            const auto found = sources_.feed->nowPlaying().constFind(app::LogoCache::xmSlug(active_->name));
            if (found != sources_.feed->nowPlaying().constEnd()) feedEntry = *found;
        }
        if (sources_.musicChoice) {
            const auto found = sources_.musicChoice->nowPlaying().constFind(active_->id);
            if (found != sources_.musicChoice->nowPlaying().constEnd()) mcTrack = *found;
        }
        if (sources_.lookaround) lookaround = sources_.lookaround->entry(*active_);
    }
    const std::optional<app::TaggedMatch> match =
        sources_.recognizer ? sources_.recognizer->match() : std::optional<app::TaggedMatch>();

    {
        // The setters inside this block only mark the panel's track data as outdated; when batch
        // goes out of scope it is recomputed once. The block must therefore close before the code
        // below reads the resolved track.
        NowPlayingDetailPresenter::Batch batch(detail_);
        detail_.setChannel(active_);
        detail_.setEpg(epg);
        detail_.setNowPlayingEntry(feedEntry);
        detail_.setMcTrack(mcTrack);
        detail_.setSxmEntry(lookaround);
        detail_.setShazamMatch(match);
        // The thumb is passed only together with a Plex track, because the panel's artwork rule
        // takes a thumb first without looking for a track. A leftover one would cover the
        // channel's artwork.
        detail_.setPlexTrack(plexTrack, plexTrack ? plexThumbURL_ : std::nullopt);
        detail_.setIsReconnecting(player.isReconnecting());
        detail_.setLastChannel(active_ ? std::nullopt : last_);
    }

    sheet_.setShazamMatch(match);
    // Without an active channel the sheet keeps its previous channel and logo, as showsSheet is
    // false then anyway.
    if (active_) {
        sheet_.setChannel(*active_);
        std::optional<QString> stationLogo;
        // Channels whose id starts with "mrl-" get no station logo, and neither does one for which
        // no address is found; the empty value also clears the logo of the channel before.
        if (!active_->id.startsWith(u"mrl-")) {
            const QString best = app::LogoCache::bestLogoUrl(
                active_->name, active_->logo,
                lookaround ? lookaround->showName.value_or(QString()) : QString(),
                lookaround ? lookaround->imageURL.value_or(QString()) : QString());
            if (!best.isEmpty()) stationLogo = best;
        }
        sheet_.setStationLogoURL(stationLogo);
    }
    // The panel's changed signal may already have run this, but at that point the sheet still had
    // its old channel. Running it again sets the track after the channel.
    refreshTrack();
    refreshFavorite();

    // Announced last, so a view that switches on this signal finds both presenters already filled.
    const bool shows = showsSheet();
    if (shows != showsSheet_) {
        showsSheet_ = shows;
        Q_EMIT showsSheetChanged();
    }
}

// Also runs for panel changes unrelated to the track, such as the sleep time, and then passes the
// same values again. With no resolved track, title and artist are sent empty, which clears the old
// song.
void NowPlayingColumn::refreshTrack() {
    const auto &track = detail_.resolvedTrack();
    std::optional<QUrl> art;
    if (track && track->artURL) {
        // Strict parsing turns a malformed address into no artwork instead of a repaired guess.
        const QUrl url(*track->artURL, QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty()) art = url;
    }
    sheet_.setTrack(track ? track->title : QString(), track ? track->artist : QString(), art);
}

void NowPlayingColumn::refreshFavorite() {
    // No value means there is nothing to mark, which differs from false, a channel that is not a
    // favourite.
    if (!sources_.favorites || !active_) {
        sheet_.setFavorite(std::nullopt, false);
        return;
    }
    sheet_.setFavorite(sources_.favorites->isFavorite(app::channelFavoriteKey(*active_)), true);
}

} // namespace marlune::nowplaying

#include "moc_NowPlayingColumn.cpp"
