#pragma once
// Inputs of the core's "track.resolve": the track shown for a channel is picked by the core from
// what every source knows (a recognition match heard on that channel, the Music Choice track, the
// look-around entry, the feed entry). Callers fill ResolveParams with makeParams() and ask resolve().

#include "Marlune/model/TaggedMatch.h"
#include "Marlune/model/Records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace marlune::app {

namespace TrackInfoResolver {

struct McTrackDTO {
    QString title;
    QString artist;
    std::optional<QString> albumArtUrl;
    bool operator==(const McTrackDTO &) const = default;
};

struct SxmEntryDTO {
    QString title;
    QString artist;
    std::optional<QString> imageUrl;
    bool operator==(const SxmEntryDTO &) const = default;
};

struct XmTrackDTO {
    QString title;
    QList<QString> artists;
    bool operator==(const XmTrackDTO &) const = default;
};

struct XmSpotifyDTO {
    std::optional<QString> id;
    std::optional<QString> albumImageMedium;
    std::optional<QString> albumImageLarge;
    bool operator==(const XmSpotifyDTO &) const = default;
};

struct XmEntryDTO {
    QString channelId;
    XmTrackDTO track;
    std::optional<XmSpotifyDTO> spotify;
    bool operator==(const XmEntryDTO &) const = default;
};

struct EpgDTO {
    QString title;
    bool operator==(const EpgDTO &) const = default;
};

// Absent fields are left out of the JSON; shazamAgeMs is present exactly when shazamMatch is.
struct ResolveParams {
    std::optional<McTrackDTO> shazamMatch;
    std::optional<std::uint64_t> shazamAgeMs;
    std::optional<McTrackDTO> mcTrack;
    std::optional<SxmEntryDTO> sxmEntry;
    std::optional<XmEntryDTO> xmEntry;
    std::optional<EpgDTO> epg; // part of the format; no caller sends a guide title
};

void to_json(Json &j, const McTrackDTO &v);
void to_json(Json &j, const SxmEntryDTO &v);
void to_json(Json &j, const XmTrackDTO &v);
void to_json(Json &j, const XmSpotifyDTO &v);
void to_json(Json &j, const XmEntryDTO &v);
void to_json(Json &j, const EpgDTO &v);
void to_json(Json &j, const ResolveParams &v);

McTrackDTO makeMcTrackDTO(const MCTrack &track);
SxmEntryDTO makeSxmEntryDTO(const SXMNowPlayingEntry &entry);
XmEntryDTO makeXmEntryDTO(const XMFeedEntry &entry);

// What every source knows about one channel.
struct Inputs {
    std::optional<TaggedMatch> match; // the player's current recognition match
    std::optional<QString> channelId; // the channel being resolved (none: no match is sent)
    std::optional<MCTrack> mcTrack;
    std::optional<SXMNowPlayingEntry> sxmEntry;
    std::optional<XMFeedEntry> xmEntry;
};

ResolveParams makeParams(const Inputs &inputs, const QDateTime &now);

// The params as compact JSON text, the same document to_json gives, written straight out: rows are
// resolved on every redraw, so this skips building a JSON tree per row.
QByteArray encodeParams(const ResolveParams &params);

// Asks the core. A null answer is no track; a failure is logged (once per distinct message, so a
// broken core does not flood the log from every row redraw) and also gives no track.
std::optional<ResolvedTrack> resolve(const ResolveParams &params);

// Forgets which failures were logged (tests only).
void resetLoggedFailuresForTesting();

} // namespace TrackInfoResolver

// The match and its age in milliseconds when it was heard on `channelId`, else (none, none).
// An age in the future counts as 0.
std::pair<std::optional<MCTrack>, std::optional<std::uint64_t>>
matchForCurrentChannel(const std::optional<TaggedMatch> &match, const std::optional<QString> &channelId,
                       const QDateTime &now);

} // namespace marlune::app
