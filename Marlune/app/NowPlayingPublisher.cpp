/*
 * Turns the active channel into a track and sends it to the widget, the friends' presence and the
 * player. refreshNowPlaying gets the channel from a callback, resolves it, and builds one record
 * that feeds both the widget and the presence post. Library songs are described from the channel
 * itself; other channels are looked up in three stores. Nothing is cached here, so each call reads
 * the stores afresh.
 */
#include "Marlune/app/NowPlayingPublisher.h"

#include "Marlune/friends/FriendsStore.h"
#include "Marlune/metadata/SXMLookaroundStore.h"
#include "Marlune/metadata/TrackInfoResolver.h"
#include "Marlune/metadata/XMPlaylistStore.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/playback/PlayerManager.h"
#include "Marlune/sources/MusicChoiceStore.h"
#include "Marlune/system/WidgetBridge.h"

namespace marlune::app {

namespace {

bool isLibrarySong(const Channel &channel) {
    return channel.id.startsWith(u"mrl-");
}

} // namespace

std::optional<ResolvedTrack> NowPlayingPublisher::resolveTrack(const Channel &channel) const {
    if (isLibrarySong(channel)) {
        const qsizetype separator = channel.catName.indexOf(kLibrarySongSeparator);
        ResolvedTrack track;
        track.title = channel.name;
        // For a category of "Abba  ·  Gold" the separator is found at 4 and left(4) gives "Abba".
        // Without a separator indexOf gives -1 and the whole category becomes the artist.
        track.artist = separator < 0 ? channel.catName : channel.catName.left(separator);
        if (!channel.logo.isEmpty()) track.artURL = channel.logo;
        return track;
    }
    TrackInfoResolver::Inputs inputs;
    // The player never assigns a recognition match, so none is sent; the id is kept so that a match
    // heard on another channel could never be passed.
    inputs.channelId = channel.id;
    // This map is keyed by channel id, while the feed below is keyed by a slug of the channel
    // name. A missing entry leaves its input unset.
    if (const auto it = sources_.mcStore.nowPlaying().constFind(channel.id);
        it != sources_.mcStore.nowPlaying().cend())
        inputs.mcTrack = *it;
    inputs.sxmEntry = sources_.sxmLookaroundStore.entry(channel);
    const auto &feed = sources_.xmStore.nowPlaying();
    if (const auto it = feed.constFind(LogoCache::xmSlug(channel.name)); it != feed.cend())
        inputs.xmEntry = *it;
    return TrackInfoResolver::resolve(TrackInfoResolver::makeParams(inputs, sources_.clock.now()));
}

void NowPlayingPublisher::refreshNowPlaying() {
    const std::optional<Channel> channel = sources_.activeChannel();
    if (!channel) {
        // The early return also skips the presence post and the player update.
        sources_.widgets.publishNowPlaying(std::nullopt);
        return;
    }
    const std::optional<ResolvedTrack> track = resolveTrack(*channel);
    // Built even without a track, so the widget and the presence still follow the channel. The
    // queued call copies its three texts because this record is gone by the time it runs.
    const WidgetNowPlaying record = makeWidgetNowPlaying(*channel, track, sources_.clock.now());
    // Presence, after this refresh returns: the store decides whether a post is due and keeps its
    // failures to itself.
    QMetaObject::invokeMethod(
        &sources_.friendsStore,
        [friends = &sources_.friendsStore, name = record.channelName, title = record.songTitle,
         artist = record.songArtist] { friends->postPresence(name, title, artist); },
        Qt::QueuedConnection);
    sources_.widgets.publishNowPlaying(record);
    // Only the player update needs a title; the widget and the presence have been served by now.
    if (!track || track->title.isEmpty()) return;
    // The song queue keeps the desktop's display of a library song.
    if (isLibrarySong(*channel) && sources_.player.queuePlayer()) return;
    sources_.player.updateNowPlaying(track->title, track->artist, track->artURL);
}

std::optional<QString> NowPlayingPublisher::nowPlayingLogoURL(const Channel &channel) const {
    if (isLibrarySong(channel)) return std::nullopt;
    const auto entry = sources_.sxmLookaroundStore.entry(channel);
    // A missing look-around entry, or a missing field in it, is passed as an empty string.
    const QString logo = LogoCache::bestLogoUrl(channel.name, channel.logo,
                                                entry ? entry->showName.value_or(QString()) : QString(),
                                                entry ? entry->imageURL.value_or(QString()) : QString());
    if (logo.isEmpty()) return std::nullopt;
    return logo;
}

} // namespace marlune::app
