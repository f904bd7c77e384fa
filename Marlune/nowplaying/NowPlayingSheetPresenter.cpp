/*
 * Feeds the now-playing sheet: it gathers the channel, track, player, speaker and cast state,
 * derives the texts, menus, artwork and song progress from them, and reports user actions as
 * signals. SheetRules holds the decisions as functions of their arguments. Setters store an input
 * and, when a derived value depends on it, call recompute, which refreshes the snapshot in in_,
 * caches the results and emits changed. Lyrics, durations and looked-up artwork are fetched while
 * the sheet is shown, between appear and disappear. The artwork's tint is worked out in a
 * coroutine whose late results are dropped by a generation count.
 */
#include "Marlune/nowplaying/NowPlayingSheetPresenter.h"

#include "Marlune/metadata/LyricsStore.h"
#include "Marlune/metadata/TrackDurationLookup.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/model/RemoteImage.h"
#include "Marlune/nowplaying/AudioLine.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/playback/PlayerManager.h"

#include <QDesktopServices>

#include <algorithm>
#include <cmath>

namespace marlune::nowplaying {

using namespace Qt::StringLiterals;
using app::Channel;

namespace SheetRules {

namespace {

const QString kIdentified = u" · Identified by Marlune"_s;

// Turns an empty text into none, so that value_or can supply its fallback for a device without a
// usable name.
std::optional<QString> nonEmpty(const std::optional<QString> &text) {
    if (!text || text->isEmpty()) return std::nullopt;
    return text;
}

// Guards against a match left over from another song or station: the channel id and the exact
// title must both agree. The artist is not compared.
bool matchIsForThisSong(const SheetInputs &in) {
    return in.playerGiven && in.shazamMatch && in.shazamMatch->channelId == in.channel.id &&
           in.shazamMatch->track.title == in.trackTitle;
}

} // namespace

bool isLibrarySong(const Channel &channel) {
    // The id's prefix alone marks a library song; the name, artist, transport and favourite label
    // rules all branch on it.
    return channel.id.startsWith(u"mrl-");
}

QString stationName(const Channel &channel) {
    if (isLibrarySong(channel)) return u"Marlune Server"_s;
    return channelDisplayName(channel.name);
}

QString displayTitle(const Channel &channel, const QString &trackTitle) {
    if (!trackTitle.isEmpty()) return trackTitle;
    return channelDisplayName(channel.name);
}

QString artistLine(const Channel &channel, const QString &trackTitle, const QString &trackArtist) {
    // For a library song catName takes the artist's place and wins over the track's own artist;
    // when it is empty, the ordinary rule below applies.
    if (isLibrarySong(channel) && !channel.catName.isEmpty()) return channel.catName;
    // An artist equal to the title shown above it is left out, ignoring case, so "Jazz FM" over
    // "JAZZ FM" does not appear twice. The comparison uses displayTitle, which is the channel's
    // name while no track title is known.
    if (!trackArtist.isEmpty() &&
        trackArtist.compare(displayTitle(channel, trackTitle), Qt::CaseInsensitive) != 0)
        return trackArtist;
    return {};
}

QString sourceSuffix(const SheetInputs &in) {
    if (in.trackTitle.isEmpty()) return {};
    // A match for this very song is asked first, so an identified song on a satellite channel is
    // credited to the identification and not to the section.
    if (matchIsForThisSong(in)) return kIdentified;
    const QString &id = in.channel.id;
    // These channels get the identified wording by their kind alone, even without a match;
    // whatever is left is named after its satellite section.
    if (app::LogoCache::isMusicChoice(in.channel.name) || id.startsWith(u"cst-") || id.startsWith(u"cpl-") ||
        id.startsWith(u"rb-"))
        return kIdentified;
    const QString section = in.satelliteSectionName.trimmed();
    return u" · via "_s + (section.isEmpty() ? u"Satellite"_s : section);
}

bool isOnSonos(const OutputState &out) {
    return out.sonosGiven && out.sonosActive;
}

// Estimates how far the song has played from the moment it was recognised. The conditions go from
// cheap facts to the match itself, and the first that fails means no progress is shown. While
// playback reconnects or plays on another device, the time since the match says nothing reliable
// about the position.
std::optional<double> songFraction(const SheetInputs &in, std::optional<double> duration,
                                   const QDateTime &now) {
    if (in.trackTitle.isEmpty()) return std::nullopt;
    if (in.playerGiven && in.isReconnecting) return std::nullopt;
    if (isOnSonos(in.output) || (in.output.castGiven && in.output.castConnected)) return std::nullopt;
    if (!matchIsForThisSong(in)) return std::nullopt;
    // Written as a negated "greater than" so that a NaN duration is refused together with zero and
    // negative ones.
    if (!duration || !(*duration > 0)) return std::nullopt;
    const double heard = double(in.shazamMatch->matchedAt.msecsTo(now)) / 1000.0;
    // matchOffset is the position in the song at the match. Matched at 30 seconds, 60 seconds ago,
    // in a song of 240 seconds: (60 + 30) / 240 = 0.375.
    const double fraction = (heard + in.shazamMatch->matchOffset) / *duration;
    if (std::isnan(fraction)) return std::nullopt;
    // A song that runs past its known duration stays at 1, and a clock set back before the match
    // stays at 0.
    return std::clamp(fraction, 0.0, 1.0);
}

QString artworkURL(const SheetInputs &in, const std::optional<QString> &lookedUpArtwork) {
    // Artwork given with the track wins and needs no title; the looked-up address below belongs to
    // a title and is ignored without one.
    if (in.albumArtURL) return in.albumArtURL->toString(QUrl::FullyEncoded);
    if (in.trackTitle.isEmpty() || !lookedUpArtwork || lookedUpArtwork->isEmpty()) return {};
    const QUrl url(*lookedUpArtwork, QUrl::StrictMode);
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : QString();
}

// Sonos is asked before Chromecast, here and in the subline, icon and device name. The order has
// to stay the same in all of them, or the sheet would name one device and draw another.
QString outputLine(const OutputState &out) {
    if (isOnSonos(out)) {
        if (out.sonosStarting) return u"Starting on "_s + out.sonosDeviceName + u"…"_s;
        return u"Playing on "_s + out.sonosDeviceName;
    }
    if (out.castGiven && out.castConnected)
        return u"Playing on "_s + nonEmpty(out.castDeviceName).value_or(u"Chromecast"_s);
    return u"Playing on this computer"_s;
}

QString outputHint(const OutputState &out) {
    if (out.sonosGiven && isOnSonos(out)) return u"Click to change or bring it back"_s;
    if (out.sonosGiven) return u"Click to send to a Sonos speaker"_s;
    // Matches output(), which opens the picker only when a Sonos manager is given. A connected
    // Chromecast does not change the hint.
    return u"Turn on Sonos in Settings > Playback to send it to a speaker"_s;
}

QString outputSubline(const OutputState &out, const Channel &channel) {
    if (isOnSonos(out)) return u"Sonos"_s;
    if (out.castGiven && out.castConnected) return u"Chromecast"_s;
    return channelDisplayName(channel.name);
}

QString outputDeviceIcon(const OutputState &out) {
    if (isOnSonos(out)) return u"hifispeaker.fill"_s;
    if (out.castGiven && out.castConnected) return u"tv"_s;
    return u"desktopcomputer"_s;
}

QString outputDeviceName(const OutputState &out) {
    if (isOnSonos(out)) return out.sonosDeviceName;
    if (out.castGiven && out.castConnected) return nonEmpty(out.castDeviceName).value_or(u"Chromecast"_s);
    return u"This Computer"_s;
}

namespace {

// Lyrics and song search both need a title, so an untitled channel gets neither. The keys appended
// here and in the other menu helpers are the ones triggerMenu compares.
void appendSongItems(QList<MenuItem> &out, const MenuInputs &in) {
    if (!in.hasTitle) return;
    out.append({u"lyrics"_s, in.showLyrics ? u"Hide lyrics"_s : u"Show lyrics"_s, u"quote.bubble"_s, false});
    out.append({u"find"_s, u"Find this song"_s, u"music.note.list"_s, false});
}

void appendSleepItem(QList<MenuItem> &out, const MenuInputs &in) {
    // Label and symbol follow different facts: once the time has come but the timer is still set,
    // the minutes disappear from the label while the filled moon stays.
    out.append({u"sleep"_s, sleepMenuLabel(in.sleepMinutesLeft),
                in.sleepSet ? u"moon.zzz.fill"_s : u"moon.zzz"_s, false});
}

void appendStop(QList<MenuItem> &out) {
    out.append({u"divider"_s, {}, {}, false});
    out.append({u"stop"_s, u"Stop"_s, u"stop.fill"_s, true});
}

} // namespace

QList<MenuItem> moreMenu(const MenuInputs &in) {
    QList<MenuItem> out;
    appendSongItems(out, in);
    appendSleepItem(out, in);
    if (in.sonosGiven) out.append({u"speakers"_s, u"Speakers (Sonos)"_s, u"hifispeaker.2.fill"_s, false});
    appendStop(out);
    return out;
}

QList<MenuItem> daylightMoreMenu(const MenuInputs &in) {
    QList<MenuItem> out;
    // The outer test asks whether a favourite state exists at all, the inner one reads it. Without
    // a state the item is missing, which is different from "not a favourite".
    if (in.isFavorite) {
        if (*in.isFavorite)
            out.append({u"favorite"_s, u"Remove from Favorites"_s, u"star.slash"_s, false});
        else
            out.append({u"favorite"_s, u"Add to Favorites"_s, u"star"_s, false});
    }
    appendSongItems(out, in);
    appendSleepItem(out, in);
    appendStop(out);
    return out;
}

QVariantList toVariant(const QList<MenuItem> &items) {
    QVariantList out;
    for (const MenuItem &item : items)
        out.append(QVariantMap{{u"key"_s, item.key},
                               {u"label"_s, item.label},
                               {u"symbol"_s, item.symbol},
                               {u"destructive"_s, item.destructive}});
    return out;
}

// The order decides: while loading, lyrics that are still held are not shown. "empty" means a
// titled song without lyrics, "none" that there is no song to have any.
QString lyricsState(bool isLoading, const std::optional<QString> &lyrics, bool hasTitle) {
    if (isLoading) return u"loading"_s;
    if (lyrics && !lyrics->isEmpty()) return u"text"_s;
    if (hasTitle) return u"empty"_s;
    return u"none"_s;
}

} // namespace SheetRules

NowPlayingSheetPresenter::NowPlayingSheetPresenter(QObject *parent)
    : NowPlayingSheetPresenter(Dependencies{}, parent) {}

NowPlayingSheetPresenter::NowPlayingSheetPresenter(Dependencies dependencies, QObject *parent)
    : QObject(parent), deps_(std::move(dependencies)) {
    // The lyrics getters read the store directly, so passing its signals on as changed is enough.
    // Looked-up artwork is cached in artworkURL_, so its signal has to go through recompute.
    if (deps_.lyrics) {
        connect(deps_.lyrics, &app::LyricsStore::lyricsChanged, this, &NowPlayingSheetPresenter::changed);
        connect(deps_.lyrics, &app::LyricsStore::isLoadingChanged, this, &NowPlayingSheetPresenter::changed);
        connect(deps_.lyrics, &app::LyricsStore::sourceChanged, this, &NowPlayingSheetPresenter::changed);
    }
    if (deps_.durations)
        connect(deps_.durations, &app::TrackDurationLookup::artworksChanged, this,
                &NowPlayingSheetPresenter::recompute);
    // Fills the derived texts once, so the getters are consistent before the first setter is
    // called.
    recompute();
}

NowPlayingSheetPresenter::~NowPlayingSheetPresenter() = default;

// The time used for song progress and sleep minutes comes from here, so a clock passed in the
// dependencies controls both.
app::Clock &NowPlayingSheetPresenter::clock() const {
    return deps_.clock ? *deps_.clock : app::Clock::system();
}

void NowPlayingSheetPresenter::setChannel(const Channel &channel) {
    if (channel == in_.channel) return;
    in_.channel = channel;
    recompute();
}

void NowPlayingSheetPresenter::setTrack(const QString &title, const QString &artist,
                                        const std::optional<QUrl> &albumArtURL) {
    // Compared before the fields are overwritten. New artwork for the same song must not start the
    // lyrics and duration lookups again.
    const bool songChanged = title != in_.trackTitle || artist != in_.trackArtist;
    if (!songChanged && albumArtURL == in_.albumArtURL) return;
    in_.trackTitle = title;
    in_.trackArtist = artist;
    in_.albumArtURL = albumArtURL;
    // While the sheet is hidden the lookups are left out; appear() starts them for whatever track
    // is set by then.
    if (songChanged && appeared_) refreshTrackLookups();
    recompute();
}

void NowPlayingSheetPresenter::setSleepUntil(const std::optional<QDateTime> &until) {
    if (until == sleepUntil_) return;
    sleepUntil_ = until;
    recompute();
}

void NowPlayingSheetPresenter::setPlayer(app::PlayerManager *player) {
    if (player == player_) return;
    // Without this the previous player would go on triggering recompute after being replaced. It
    // removes every connection from that player to this object, the destroyed one included.
    if (player_) disconnect(player_, nullptr, this, nullptr);
    player_ = player;
    if (player) {
        // The braced list deduces one pointer type, so all signals in it must share a signature;
        // one with other parameters needs its own connect.
        for (auto signal : {&app::PlayerManager::isReconnectingChanged, &app::PlayerManager::queueChanged,
                            &app::PlayerManager::queueIndexChanged, &app::PlayerManager::isPlayingChanged,
                            &app::PlayerManager::currentChannelChanged})
            connect(player, signal, this, &NowPlayingSheetPresenter::recompute);
        // Queued, so recompute runs after the player's destructor has finished and not in the
        // middle of it, when calling into the player would be invalid.
        connect(player, &QObject::destroyed, this, &NowPlayingSheetPresenter::recompute,
                Qt::QueuedConnection);
    }
    recompute();
}

void NowPlayingSheetPresenter::setSonosManager(QObject *manager) {
    if (manager == sonos_.object()) return;
    // Properties and slot are given by name, so the compiler does not check them: renaming
    // recompute or a manager property means changing these strings too. The same holds for the
    // cast manager below.
    sonos_.reset(manager, {"activeDevice", "starting"}, this, "recompute()");
    recompute();
}

void NowPlayingSheetPresenter::setCastManager(QObject *manager) {
    if (manager == cast_.object()) return;
    cast_.reset(manager, {"isConnected", "deviceName"}, this, "recompute()");
    recompute();
}

void NowPlayingSheetPresenter::setShazamMatch(const std::optional<app::TaggedMatch> &match) {
    if (match == in_.shazamMatch) return;
    in_.shazamMatch = match;
    recompute();
}

void NowPlayingSheetPresenter::setFavorite(std::optional<bool> isFavorite, bool canToggle) {
    if (isFavorite == isFavorite_ && canToggle == canToggleFavorite_) return;
    isFavorite_ = isFavorite;
    canToggleFavorite_ = canToggle;
    // Nothing that recompute derives depends on the favourite state, so telling the views is
    // enough; the other setters that emit changed directly follow the same reasoning.
    Q_EMIT changed();
}

void NowPlayingSheetPresenter::setSkipActions(bool canPrevious, bool canNext) {
    if (canPrevious == canPrevious_ && canNext == canNext_) return;
    canPrevious_ = canPrevious;
    canNext_ = canNext;
    Q_EMIT changed();
}

void NowPlayingSheetPresenter::setAudioFacts(AudioFactsProvider *provider) {
    if (provider == audioFacts_) return;
    audioFacts_ = provider;
    Q_EMIT changed();
}

void NowPlayingSheetPresenter::setStationLogoURL(const std::optional<QString> &url) {
    if (url == stationLogoURL_) return;
    stationLogoURL_ = url;
    Q_EMIT changed();
}

void NowPlayingSheetPresenter::setInPane(bool inPane) {
    if (inPane == inPane_) return;
    inPane_ = inPane;
    Q_EMIT changed();
}

void NowPlayingSheetPresenter::setSatelliteSectionName(const QString &name) {
    if (name == in_.satelliteSectionName) return;
    in_.satelliteSectionName = name;
    recompute();
}

QObject *NowPlayingSheetPresenter::player() const {
    return player_.data();
}

QObject *NowPlayingSheetPresenter::audioFacts() const {
    return audioFacts_.data();
}

bool NowPlayingSheetPresenter::showSongTransport() const {
    return isLibrarySong() && player_ && player_->queuePlayer() != nullptr;
}

// Needs a queue player, so a stopped live channel, which has none, does not show as paused.
bool NowPlayingSheetPresenter::showPausedPill() const {
    return player_ && player_->queuePlayer() != nullptr && !player_->isPlaying();
}

QString NowPlayingSheetPresenter::favoriteLabel() const {
    // A library song is a favourite by its own title, any other channel by its station name.
    const QString name = isLibrarySong() ? displayTitle_ : stationName_;
    return isFavorite() ? u"Remove "_s + name + u" from Favorites"_s : u"Add "_s + name + u" to Favorites"_s;
}

QString NowPlayingSheetPresenter::paperFavoriteLabel() const {
    return isFavorite() ? u"Remove from Favorites"_s : u"Add to Favorites"_s;
}

QString NowPlayingSheetPresenter::lyricsState() const {
    // A missing store counts as one that is idle and holds nothing, giving "empty" with a title
    // and "none" without.
    if (!deps_.lyrics) return SheetRules::lyricsState(false, std::nullopt, hasTitle());
    return SheetRules::lyricsState(deps_.lyrics->isLoading(), deps_.lyrics->lyrics(), hasTitle());
}

QString NowPlayingSheetPresenter::lyricsText() const {
    return deps_.lyrics ? deps_.lyrics->lyrics().value_or(QString()) : QString();
}

QString NowPlayingSheetPresenter::lyricsCredit() const {
    return deps_.lyrics ? nowplaying::lyricsCredit(deps_.lyrics->source()) : QString();
}

// The one place where cached outputs are written. The snapshot of player and devices must come
// first, as the rules below read it from in_. changed is emitted even when no text differs, which
// is why the setters return early on equal input.
void NowPlayingSheetPresenter::recompute() {
    in_.playerGiven = !player_.isNull();
    in_.isReconnecting = player_ && player_->isReconnecting();
    OutputState &out = in_.output;
    out.sonosGiven = sonos_.present();
    out.sonosActive = sonos_.hasRecord("activeDevice");
    out.sonosDeviceName = sonos_.text("activeDevice", "name").value_or(QString());
    out.sonosStarting = sonos_.flag("starting");
    out.castGiven = cast_.present();
    out.castConnected = cast_.flag("isConnected");
    out.castDeviceName = cast_.text("deviceName");

    stationName_ = SheetRules::stationName(in_.channel);
    displayTitle_ = SheetRules::displayTitle(in_.channel, in_.trackTitle);
    artistLine_ = SheetRules::artistLine(in_.channel, in_.trackTitle, in_.trackArtist);
    sourceSuffix_ = SheetRules::sourceSuffix(in_);
    std::optional<QString> lookedUp;
    // This reads what a lookup has already found; the lookup itself is started by
    // refreshTrackLookups, and artworksChanged brings control back here.
    if (deps_.durations && hasTitle())
        lookedUp = deps_.durations->artworkURL(in_.trackTitle, nonEmptyArtist());
    const QString artwork = SheetRules::artworkURL(in_, lookedUp);
    const bool artworkChanged = artwork != artworkURL_;
    artworkURL_ = artwork;
    // Runs after artworkURL_ is assigned, because startTint reads that member. An unchanged
    // address keeps its tint, so frequent player signals do not load the image again.
    if (artworkChanged) startTint();
    Q_EMIT changed();
}

std::optional<QString> NowPlayingSheetPresenter::nonEmptyArtist() const {
    if (in_.trackArtist.isEmpty()) return std::nullopt;
    return in_.trackArtist;
}

std::optional<double> NowPlayingSheetPresenter::songFractionAt(const QDateTime &now) const {
    std::optional<double> duration;
    // Until the lookup has answered there is no duration, and the rule then returns no fraction.
    if (deps_.durations && hasTitle()) duration = deps_.durations->duration(in_.trackTitle, nonEmptyArtist());
    return SheetRules::songFraction(in_, duration, now);
}

QVariant NowPlayingSheetPresenter::songFraction() const {
    const auto fraction = songFractionAt(clock().now());
    // An invalid QVariant reaches QML as undefined, which the view can tell apart from a fraction
    // of 0.
    return fraction ? QVariant(*fraction) : QVariant();
}

SheetRules::MenuInputs NowPlayingSheetPresenter::menuInputs() const {
    SheetRules::MenuInputs in;
    in.hasTitle = hasTitle();
    in.showLyrics = showLyrics_;
    in.sleepMinutesLeft = sleepMinutesLeft(sleepUntil_, clock().now());
    in.sleepSet = sleepUntil_.has_value();
    in.sonosGiven = in_.output.sonosGiven;
    // Left unset when the favourite control is hidden, so the Daylight menu drops its item as
    // well.
    if (showFavorite()) in.isFavorite = isFavorite_;
    return in;
}

QVariantList NowPlayingSheetPresenter::moreMenu() const {
    return SheetRules::toVariant(SheetRules::moreMenu(menuInputs()));
}

QVariantList NowPlayingSheetPresenter::daylightMoreMenu() const {
    return SheetRules::toVariant(SheetRules::daylightMoreMenu(menuInputs()));
}

QVariant NowPlayingSheetPresenter::sleepMessage() const {
    const auto message = nowplaying::sleepMessage(sleepMinutesLeft(sleepUntil_, clock().now()));
    return message ? QVariant(*message) : QVariant();
}

void NowPlayingSheetPresenter::appear() {
    appeared_ = true;
    refreshTrackLookups();
}

void NowPlayingSheetPresenter::disappear() {
    // Later track changes no longer start lookups; lyrics already loaded are kept.
    appeared_ = false;
}

// Results come back through the store signals connected in the constructor, so nothing is
// recomputed here. Without a title the old lyrics are cleared, or they would stay on show under a
// channel name.
void NowPlayingSheetPresenter::refreshTrackLookups() {
    if (hasTitle()) {
        if (deps_.lyrics) deps_.lyrics->fetch(in_.trackTitle, nonEmptyArtist());
        if (deps_.durations) deps_.durations->lookup(in_.trackTitle, nonEmptyArtist());
    } else if (deps_.lyrics) {
        deps_.lyrics->clear();
    }
}

void NowPlayingSheetPresenter::setTintWanted(bool wanted) {
    if (wanted == tintWanted_) return;
    tintWanted_ = wanted;
    // Switching the tint on computes it for the current artwork; switching it off returns at once
    // there and leaves the last colour in place.
    startTint();
}

void NowPlayingSheetPresenter::startTint() {
    if (!tintWanted_) return;
    // Raised before the empty check too, so a load still running for earlier artwork cannot bring
    // its colour back after the reset.
    const quint64 generation = ++tintGeneration_;
    if (artworkURL_.isEmpty()) {
        if (daylightTint_) {
            daylightTint_.reset();
            Q_EMIT changed();
        }
        return;
    }
    tintTask(QUrl(artworkURL_, QUrl::StrictMode), generation);
}

// The address is taken by value because the coroutine outlives the caller's temporary, and a
// reference would dangle after the first suspension.
QCoro::Task<> NowPlayingSheetPresenter::tintTask(QUrl url, quint64 generation) {
    const QPointer<NowPlayingSheetPresenter> self(this);
    const std::optional<QColor> tint = co_await app::artworkTint(url);
    // The presenter may be destroyed during the wait, so self is tested before any member is read.
    // If image 1 is slow and image 2 has started meanwhile, the first finishes with generation 1
    // against 2 and leaves without touching the colour.
    if (!self || generation != tintGeneration_) co_return;
    if (tint == daylightTint_) co_return;
    daylightTint_ = tint;
    Q_EMIT changed();
}

void NowPlayingSheetPresenter::stop() {
    Q_EMIT stopRequested();
    // In the pane there is nothing to dismiss, so the view stays and shows the stopped state. As a
    // sheet, the stop request goes out before the dismissal.
    if (!inPane_) Q_EMIT dismissRequested();
}

void NowPlayingSheetPresenter::stopLocal() {
    Q_EMIT localStopRequested();
}

void NowPlayingSheetPresenter::close() {
    if (!inPane_) Q_EMIT dismissRequested();
}

void NowPlayingSheetPresenter::output() {
    // Every output control opens the speaker picker; without Sonos output there is nothing to open.
    if (in_.output.sonosGiven) Q_EMIT sonosPickerRequested();
}

void NowPlayingSheetPresenter::toggleLyrics() {
    showLyrics_ = !showLyrics_;
    Q_EMIT changed();
}

void NowPlayingSheetPresenter::toggleFavorite() {
    // The stored state is not flipped here; the new one arrives through setFavorite once the owner
    // has acted.
    if (showFavorite()) Q_EMIT toggleFavoriteRequested();
}

void NowPlayingSheetPresenter::previous() {
    // Checked again at the press, so a call from a view while skipping is not possible sends
    // nothing.
    if (canPrevious_) Q_EMIT previousRequested();
}

void NowPlayingSheetPresenter::next() {
    if (canNext_) Q_EMIT nextRequested();
}

// Serves both menus, since their keys mean the same in each. "divider" and unknown keys match no
// branch and do nothing.
void NowPlayingSheetPresenter::triggerMenu(const QString &key) {
    if (key == u"favorite")
        toggleFavorite();
    else if (key == u"lyrics")
        toggleLyrics();
    else if (key == u"find")
        Q_EMIT musicServicesRequested();
    else if (key == u"sleep")
        Q_EMIT sleepOptionsRequested();
    else if (key == u"speakers")
        output();
    else if (key == u"stop")
        stop();
}

void NowPlayingSheetPresenter::chooseSleepOption(const QString &key) {
    // "30" sends sleepTimerRequested(30) and "off" sends the cancel request; "cancel" sends
    // neither and just closes the question.
    const SleepChoice choice = sleepChoice(key);
    if (choice.kind == SleepChoice::Kind::Set) Q_EMIT sleepTimerRequested(choice.minutes);
    if (choice.kind == SleepChoice::Kind::TurnOff) Q_EMIT sleepTimerCancelRequested();
}

void NowPlayingSheetPresenter::chooseMusicService(const QString &key) {
    const auto service = musicServiceFromKey(key);
    if (!service) return;
    // Nothing opens when the address does not parse, for instance because of an unusable host
    // setting.
    if (const auto url = songSearchURL(*service, songSearchText(), deps_.searchHosts))
        QDesktopServices::openUrl(*url);
}

void NowPlayingSheetPresenter::commitVolume() {
    QObject *manager = sonos_.object();
    if (!manager) return;
    const double volume = manager->property("volume").toDouble();
    // Called by name, so this class needs no knowledge of the manager's type. The argument type
    // has to match the invokable's double parameter; a mismatch shows at run time, not when
    // compiling.
    QMetaObject::invokeMethod(manager, "commitVolume", Q_ARG(double, volume));
}

} // namespace marlune::nowplaying

#include "moc_NowPlayingSheetPresenter.cpp"
