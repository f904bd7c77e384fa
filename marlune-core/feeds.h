#pragma once
// The satellite now-playing feed, the look-around reply and absolute image-server URLs.

#include "marlune-core/records.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marlune {

// Host of the satellite service's device image server.
inline constexpr std::string_view kSxmImageHost = "imgsrv-sxm-prod-device.streaming.siriusxm.com";

struct ImageRef {
    std::string url;
};

struct LookAroundCut {
    std::string name;
    std::optional<std::string> artistName;
    std::optional<ImageRef> image;
};

struct LookAroundShow {
    std::string name;
    std::optional<ImageRef> image;
};

struct LookAroundChannel {
    std::optional<std::vector<LookAroundCut>> cuts;
    std::optional<std::vector<LookAroundShow>> shows;
};

struct LookAroundResponse {
    // Channel id to channel, in body order.
    std::optional<std::vector<std::pair<std::string, LookAroundChannel>>> channels;
};

// One entry per channel id, the first in feed order winning; keys in byte order.
std::map<std::string, XmFeedEntry> xm_feed_first_wins(std::vector<XmFeedEntry> entries);
std::map<std::string, SxmNowPlayingEntry> lookaround_entries(const LookAroundResponse &response,
                                                             const std::vector<std::string> &wanted_uuids);
std::string sxm_absolute_image_url(std::string_view relative_key);

} // namespace marlune
