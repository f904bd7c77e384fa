/*
 * Picks one track by trying the sources in a fixed order, passing over those with an empty title;
 * a recognised match comes first, but only while it counts as live.
 */
#pragma once
// Which of a channel's "now playing" sources is shown.

#include "marlune-core/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marlune {

struct AgedMatch {
    McTrack match;
    // Live up to 60000, stale above 360000; between them the match must agree with the satellite
    // title, or the feed's if that is empty.
    std::uint64_t ageMs = 0;
};

std::string normalize_title(std::string_view title);
bool titles_agree(const std::optional<std::string> &a, const std::optional<std::string> &b);
bool shazam_is_live(std::uint64_t age_ms, std::string_view shazam_title,
                    const std::optional<std::string> &sxm_title, const std::optional<std::string> &xm_title);
std::optional<ResolvedTrack> resolve(const std::optional<AgedMatch> &shazam, const std::optional<McTrack> &mc_track,
                                     const std::optional<SxmNowPlayingEntry> &sxm_entry,
                                     const std::optional<XmFeedEntry> &xm_entry,
                                     const std::optional<EpgEntry> &epg);

} // namespace marlune
