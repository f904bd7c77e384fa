#pragma once
// What one channel row shows, in every look, decided once in C++ for the channel list, the Music
// Choice list and the radio directory list. The Daylight, paper and classic rows only draw these
// values. Main thread (the track resolution is one synchronous core call per row build).

#include "Marlune/model/Records.h"
#include "Marlune/model/TaggedMatch.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace marlune::lists {

using app::Channel;
using app::EPGEntry;
using app::MCTrack;
using app::ResolvedTrack;
using app::SXMNowPlayingEntry;
using app::TaggedMatch;
using app::XMFeedEntry;

struct RowLook {
    // Daylight row (DaylightChannelRow and its DaylightStationLook).
    QString daylightName;
    std::optional<QString> cover;
    bool coverIsAlbumArt = false;
    std::optional<QString> badge;
    std::optional<QString> daylightSubtitle;
    std::optional<QString> streamURL;
    bool ownsContextMenu = false;
    // Paper row (PaperChannelRow).
    QString title; // also the classic row's name
    std::optional<QString> artURL;
    bool isWordmark = false;
    // Classic row's logo (ChannelLogoView).
    QString logoURL;
    // Second line of the paper and classic rows: a text, the loading shimmer, or nothing.
    std::optional<QString> subtitle;
    bool shimmer = false;
    bool subtitleFades = true; // a library song's text has no transition
    bool operator==(const RowLook &) const = default;
};

// The channel list's inputs that a row reads.
struct ChannelRowInputs {
    const QHash<QString, QList<EPGEntry>> *epgMap = nullptr;
    const QHash<QString, XMFeedEntry> *nowPlaying = nullptr; // by feed slug (LogoCache::xmSlug of the name)
    const QHash<QString, MCTrack> *mcTracks = nullptr;       // by channel id
    bool xmStoreLoaded = false;
    std::function<std::optional<SXMNowPlayingEntry>(const Channel &)> sxmEntryFor;
    std::optional<TaggedMatch> shazamMatch;
    QDateTime now;
};

namespace ChannelRowPresenter {

inline constexpr auto kDaylightSeparator = u" · ";
inline constexpr auto kStandardSeparator = u"  ·  ";

bool isLibrarySong(const Channel &channel);
QString displayName(const Channel &channel); // mcDisplayName, or the name when that is empty
QString logoURL(const Channel &channel, const std::optional<SXMNowPlayingEntry> &lookaround);
// One "track.resolve" call; none for library songs; a failure is logged once per message.
std::optional<ResolvedTrack> resolvedTrack(const Channel &channel, const ChannelRowInputs &inputs);

// A row of the channel list.
RowLook channelRow(const Channel &channel, const ChannelRowInputs &inputs);
// A row of the Music Choice list; `track` is the channel's known track.
RowLook musicChoiceRow(const Channel &channel, const std::optional<MCTrack> &track);
// A row of the radio directory list; `track` is given only for the playing row.
RowLook radioRow(const Channel &channel, const std::optional<MCTrack> &track);

} // namespace ChannelRowPresenter

} // namespace marlune::lists
