/*
 * Turns a channel and the current inputs into a RowLook and keeps no state between calls.
 * channelRow settles library songs first and returns early; for other channels it takes the logo,
 * resolves the track, compares the track's art with that logo, and falls back from track text to
 * the guide title. musicChoiceRow and radioRow do no resolving: the caller hands them the track. A
 * field that a builder does not set keeps RowLook's default, so an unset optional means the row
 * has no such value.
 */
#include "Marlune/lists/ChannelRowPresenter.h"

#include "Marlune/metadata/TrackInfoResolver.h"
#include "Marlune/model/LogoCache.h"

namespace marlune::lists::ChannelRowPresenter {

namespace {

using app::joinIfDistinct;
namespace LogoCache = app::LogoCache;

// Gives absent text one form. Fields assigned without this helper can hold a present but empty
// string, which daylightArtLayers treats differently from an absent one.
std::optional<QString> nonEmpty(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Without a length, fromUtf16 reads up to the terminating zero, so `text` must be a
// zero-terminated literal such as the separator constants.
QString separator(const char16_t *text) {
    return QString::fromUtf16(text);
}

std::optional<QString> trackArt(const std::optional<MCTrack> &track) {
    if (!track || !track->albumArtURL) return std::nullopt;
    return track->albumArtURL->toString(QUrl::FullyEncoded);
}

} // namespace

bool isLibrarySong(const Channel &channel) {
    return channel.id.startsWith(u"mrl-");
}

QString displayName(const Channel &channel) {
    const QString name = LogoCache::mcDisplayName(channel.name);
    return name.isEmpty() ? channel.name : name;
}

QString logoURL(const Channel &channel, const std::optional<SXMNowPlayingEntry> &lookaround) {
    // A missing look-around entry and an entry without a show name or image look the same to the
    // lookup: both pass empty strings.
    return LogoCache::bestLogoUrl(channel.name, channel.logo,
                                  lookaround ? lookaround->showName.value_or(QString()) : QString(),
                                  lookaround ? lookaround->imageURL.value_or(QString()) : QString());
}

std::optional<ResolvedTrack> resolvedTrack(const Channel &channel, const ChannelRowInputs &inputs) {
    if (isLibrarySong(channel)) return std::nullopt;
    app::TrackInfoResolver::Inputs resolve;
    resolve.match = inputs.shazamMatch;
    resolve.channelId = channel.id;
    // A null input pointer means that source is not available; its field in `resolve` is then left
    // unset, just as when the channel has no entry.
    if (inputs.mcTracks) {
        const auto it = inputs.mcTracks->constFind(channel.id);
        if (it != inputs.mcTracks->cend()) resolve.mcTrack = *it;
    }
    if (inputs.sxmEntryFor) resolve.sxmEntry = inputs.sxmEntryFor(channel);
    // The emptiness test comes first so that no slug is computed for each row while the feed has
    // no entries.
    if (inputs.nowPlaying && !inputs.nowPlaying->isEmpty()) {
        const auto it = inputs.nowPlaying->constFind(LogoCache::xmSlug(channel.name));
        if (it != inputs.nowPlaying->cend()) resolve.xmEntry = *it;
    }
    // A default-constructed QDateTime is invalid, so inputs without a time use the current UTC
    // time; setting `now` pins the resolution to a chosen moment.
    const QDateTime now = inputs.now.isValid() ? inputs.now : QDateTime::currentDateTimeUtc();
    return app::TrackInfoResolver::resolve(app::TrackInfoResolver::makeParams(resolve, now));
}

RowLook channelRow(const Channel &channel, const ChannelRowInputs &inputs) {
    RowLook look;
    look.ownsContextMenu = true;
    if (isLibrarySong(channel)) {
        look.daylightName = channel.name;
        look.cover = channel.logo; // also when empty
        look.coverIsAlbumArt = true;
        look.daylightSubtitle = nonEmpty(channel.catName);
        look.title = displayName(channel);
        look.logoURL = logoURL(channel, inputs.sxmEntryFor ? inputs.sxmEntryFor(channel) : std::nullopt);
        look.artURL = look.logoURL;
        // Stays true only when the lookup gave back the channel's own logo; a substituted picture
        // is not treated as a wordmark.
        look.isWordmark = look.logoURL == channel.logo;
        look.subtitle = nonEmpty(channel.catName);
        look.subtitleFades = false;
        return look;
    }
    // The entry fetched here serves the logo; resolvedTrack calls sxmEntryFor again for the track,
    // so one row build runs the lookup twice.
    const auto lookaround = inputs.sxmEntryFor ? inputs.sxmEntryFor(channel) : std::nullopt;
    const QString name = displayName(channel);
    const QString logo = logoURL(channel, lookaround);
    const auto track = resolvedTrack(channel, inputs);
    // A track without a title counts as no text, so the guide title can take its place, yet its
    // art may still become the cover below.
    const bool hasTitle = track && !track->title.isEmpty();
    std::optional<QString> guideTitle;
    if (inputs.epgMap) {
        const auto it = inputs.epgMap->constFind(channel.id);
        // The first entry is taken without checking its times, so the list must arrive with the
        // wanted programme in front.
        if (it != inputs.epgMap->cend() && !it->isEmpty()) guideTitle = it->first().title;
    }

    // Art the track brings is a cover only when it is not the station's own logo.
    const bool albumArt = track && track->artURL && !track->artURL->isEmpty() &&
                          *track->artURL != channel.logo && *track->artURL != logo;
    look.daylightName = name;
    look.coverIsAlbumArt = albumArt;
    // When the track's art equals the logo, albumArt is false and cover and badge hold the same
    // address; daylightArtLayers then shows no badge over it.
    look.cover = albumArt ? track->artURL : nonEmpty(logo);
    look.badge = nonEmpty(logo);
    look.daylightSubtitle =
        hasTitle ? std::optional(joinIfDistinct(track->title, track->artist, separator(kDaylightSeparator)))
                 : guideTitle;
    look.streamURL = channel.url;

    look.title = name;
    look.artURL = logo;
    look.isWordmark = logo == channel.logo && !channel.id.startsWith(u"rb-");
    look.logoURL = logo;
    // The shimmer appears only without a track title and before the store has loaded. The guide
    // title waits for that load here, while daylightSubtitle above shows it at once.
    if (hasTitle)
        look.subtitle = joinIfDistinct(track->title, track->artist, separator(kStandardSeparator));
    else if (!inputs.xmStoreLoaded)
        look.shimmer = true;
    else
        look.subtitle = guideTitle;
    return look;
}

RowLook musicChoiceRow(const Channel &channel, const std::optional<MCTrack> &track) {
    RowLook look;
    const QString name = LogoCache::mcDisplayName(channel.name); // used as it comes, also when empty
    const auto art = trackArt(track);
    // Falls back to the logo even when that is empty, so artURL is always set here, whereas cover
    // becomes absent for an empty logo.
    const QString artOrLogo = art.value_or(channel.logo);
    look.daylightName = name;
    look.cover = art ? art : nonEmpty(channel.logo);
    look.coverIsAlbumArt = art.has_value();
    look.badge = nonEmpty(channel.logo);
    // Without a track both second lines stay unset and shimmer stays false, so the row shows its
    // name alone.
    if (track)
        look.daylightSubtitle = joinIfDistinct(track->title, track->artist, separator(kDaylightSeparator));
    look.title = name;
    look.artURL = artOrLogo;
    look.isWordmark = !art.has_value();
    look.logoURL = artOrLogo;
    if (track) look.subtitle = joinIfDistinct(track->title, track->artist, separator(kStandardSeparator));
    return look;
}

RowLook radioRow(const Channel &channel, const std::optional<MCTrack> &track) {
    RowLook look;
    const auto art = trackArt(track);
    look.daylightName = channel.name;
    look.cover = art ? art : nonEmpty(channel.logo);
    look.coverIsAlbumArt = art.has_value();
    look.badge = nonEmpty(channel.logo);
    // A given track replaces the category text altogether, in this line and in subtitle below.
    look.daylightSubtitle =
        track ? std::optional(joinIfDistinct(track->title, track->artist, separator(kDaylightSeparator)))
              : nonEmpty(channel.catName);
    look.streamURL = channel.url;
    // From here on the station's logo is used even when the track has art: that art reaches only
    // the Daylight cover.
    look.title = channel.name;
    look.artURL = channel.logo; // given even when empty
    look.isWordmark = false;
    look.logoURL = channel.logo;
    look.subtitle =
        track ? std::optional(joinIfDistinct(track->title, track->artist, separator(kStandardSeparator)))
              : nonEmpty(channel.catName);
    return look;
}

} // namespace marlune::lists::ChannelRowPresenter
