#pragma once
// The params record of every core method, and how the core records read and write as JSON.
// Field order is the declaration order, which is also the order of the array form.

#include "marlune-core/records.h"
#include "marlune-ffi/records_io.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace marlune::ffi {

struct NameParams {
    std::string name;
};
struct NameUrlParams {
    std::string name;
    std::string url;
};
struct StableHashParams {
    std::string value;
};
struct CanonicalOrderParams {
    std::vector<std::string> names;
};
struct BestLogoParams {
    std::string name;
    std::string logo;
    std::optional<std::string> showName;
    std::optional<std::string> showImage;
};
struct SkipParams {
    std::int32_t direction = 0;
    std::optional<Channel> current;
    std::vector<Channel> allChannels;
    std::vector<std::string> favoriteIds;
};
struct SkipIndexParams {
    std::int32_t direction = 0;
    std::optional<std::string> currentId;
    std::vector<std::string> allIds;
    std::vector<std::string> favoriteIds;
};
struct ResolveParams {
    std::optional<McTrack> shazamMatch;
    std::optional<std::uint64_t> shazamAgeMs;
    std::optional<McTrack> mcTrack;
    std::optional<SxmNowPlayingEntry> sxmEntry;
    std::optional<XmFeedEntry> xmEntry;
    std::optional<EpgEntry> epg;
};
struct TitlesAgreeParams {
    std::optional<std::string> a;
    std::optional<std::string> b;
};
struct ShazamLiveParams {
    std::uint64_t ageMs = 0;
    std::string shazamTitle;
    std::optional<std::string> sxmTitle;
    std::optional<std::string> xmTitle;
};
struct ImageKeyParams {
    std::string relativeKey;
};
struct LookAroundParams {
    std::string body;
    std::vector<std::string> wantedUuids;
};
struct BodyParams {
    std::string body;
};
struct EpgParseParams {
    std::string body;
    std::int64_t nowSec = 0;
};
struct RadioMapParams {
    std::string body;
    std::uint32_t month = 0;
    bool filterDefault = false;
    std::uint32_t limit = 0;
};
struct RedactUrlParams {
    std::string url;
};
struct RedactDeviceIdParams {
    std::string id;
};
struct ScrubLogParams {
    std::string message;
    std::vector<std::string> secrets;
};
struct EscapeParams {
    std::string s;
};

// The body-only records share one shape but keep their own names in shape errors.
struct XmFeedParams : BodyParams {};
struct M3uParseParams : BodyParams {};
struct LrcParams : BodyParams {};
struct SonosRoomsParams : BodyParams {};

#define MARLUNE_RECORD(Type, ...)                                                                            \
    template <> struct Record<Type> {                                                                        \
        static constexpr std::string_view name = #Type;                                                      \
        static constexpr auto fields = std::make_tuple(__VA_ARGS__);                                         \
    }

MARLUNE_RECORD(Channel, field("id", &Channel::id), field("name", &Channel::name),
               field("logo", &Channel::logo), field("catName", &Channel::catName),
               field("url", &Channel::url));
MARLUNE_RECORD(McTrack, field("title", &McTrack::title), field("artist", &McTrack::artist),
               field("albumArtUrl", &McTrack::albumArtUrl));
MARLUNE_RECORD(XmTrack, field("title", &XmTrack::title), field("artists", &XmTrack::artists));
MARLUNE_RECORD(XmSpotify, field("id", &XmSpotify::id),
               field("albumImageMedium", &XmSpotify::albumImageMedium),
               field("albumImageLarge", &XmSpotify::albumImageLarge));
MARLUNE_RECORD(XmFeedEntry, field("channelId", &XmFeedEntry::channelId), field("track", &XmFeedEntry::track),
               field("spotify", &XmFeedEntry::spotify));
MARLUNE_RECORD(EpgEntry, field("title", &EpgEntry::title));
MARLUNE_RECORD(SxmNowPlayingEntry, field("title", &SxmNowPlayingEntry::title),
               field("artist", &SxmNowPlayingEntry::artist), field("imageUrl", &SxmNowPlayingEntry::imageUrl),
               field("showName", &SxmNowPlayingEntry::showName));
MARLUNE_RECORD(ResolvedTrack, field("title", &ResolvedTrack::title), field("artist", &ResolvedTrack::artist),
               field("artUrl", &ResolvedTrack::artUrl));

MARLUNE_RECORD(NameParams, field("name", &NameParams::name));
MARLUNE_RECORD(NameUrlParams, field("name", &NameUrlParams::name), field("url", &NameUrlParams::url));
MARLUNE_RECORD(StableHashParams, field("value", &StableHashParams::value));
MARLUNE_RECORD(CanonicalOrderParams, field("names", &CanonicalOrderParams::names));
MARLUNE_RECORD(BestLogoParams, field("name", &BestLogoParams::name), field("logo", &BestLogoParams::logo),
               field("showName", &BestLogoParams::showName), field("showImage", &BestLogoParams::showImage));
MARLUNE_RECORD(SkipParams, field("direction", &SkipParams::direction), field("current", &SkipParams::current),
               field("allChannels", &SkipParams::allChannels),
               field("favoriteIds", &SkipParams::favoriteIds));
MARLUNE_RECORD(SkipIndexParams, field("direction", &SkipIndexParams::direction),
               field("currentId", &SkipIndexParams::currentId), field("allIds", &SkipIndexParams::allIds),
               field("favoriteIds", &SkipIndexParams::favoriteIds));
MARLUNE_RECORD(ResolveParams, field("shazamMatch", &ResolveParams::shazamMatch),
               field("shazamAgeMs", &ResolveParams::shazamAgeMs), field("mcTrack", &ResolveParams::mcTrack),
               field("sxmEntry", &ResolveParams::sxmEntry), field("xmEntry", &ResolveParams::xmEntry),
               field("epg", &ResolveParams::epg));
MARLUNE_RECORD(TitlesAgreeParams, field("a", &TitlesAgreeParams::a), field("b", &TitlesAgreeParams::b));
MARLUNE_RECORD(ShazamLiveParams, field("ageMs", &ShazamLiveParams::ageMs),
               field("shazamTitle", &ShazamLiveParams::shazamTitle),
               field("sxmTitle", &ShazamLiveParams::sxmTitle), field("xmTitle", &ShazamLiveParams::xmTitle));
MARLUNE_RECORD(ImageKeyParams, field("relativeKey", &ImageKeyParams::relativeKey));
MARLUNE_RECORD(LookAroundParams, field("body", &LookAroundParams::body),
               field("wantedUuids", &LookAroundParams::wantedUuids));
MARLUNE_RECORD(XmFeedParams, field("body", &XmFeedParams::body));
MARLUNE_RECORD(M3uParseParams, field("body", &M3uParseParams::body));
MARLUNE_RECORD(LrcParams, field("body", &LrcParams::body));
MARLUNE_RECORD(SonosRoomsParams, field("body", &SonosRoomsParams::body));
MARLUNE_RECORD(EpgParseParams, field("body", &EpgParseParams::body),
               field("nowSec", &EpgParseParams::nowSec));
MARLUNE_RECORD(RadioMapParams, field("body", &RadioMapParams::body), field("month", &RadioMapParams::month),
               field("filterDefault", &RadioMapParams::filterDefault),
               field("limit", &RadioMapParams::limit));
MARLUNE_RECORD(RedactUrlParams, field("url", &RedactUrlParams::url));
MARLUNE_RECORD(RedactDeviceIdParams, field("id", &RedactDeviceIdParams::id));
MARLUNE_RECORD(ScrubLogParams, field("message", &ScrubLogParams::message),
               field("secrets", &ScrubLogParams::secrets));
MARLUNE_RECORD(EscapeParams, field("s", &EscapeParams::s));

} // namespace marlune::ffi
