#include "marlune-ffi/dispatch.h"

#include "marlune-ffi/methods.h"

#include <array>
#include <string>

namespace marlune::ffi {
namespace {

Answer core_version(json::Value) {
    return Answer::ok("\"0.1.0\"");
}

struct Method {
    std::string_view name;
    Handler handle;
};

// The per-row methods come first: they are asked on every redraw.
constexpr std::array kMethods{
    Method{"track.resolve", track_resolve},
    Method{"channel.xmSlug", channel_xm_slug},
    Method{"channel.bestLogoUrl", nullptr},
    Method{"channel.mcDisplayName", channel_mc_display_name},
    Method{"channel.isMusicChoice", channel_is_music_choice},
    Method{"channel.crowdKey", channel_crowd_key},
    Method{"category.classify", category_classify},
    Method{"track.titlesAgree", track_titles_agree},
    Method{"track.shazamIsLive", track_shazam_is_live},
    Method{"channel.categoryDisplay", channel_category_display},
    Method{"channel.toSkip", channel_to_skip},
    Method{"channel.toSkipIndex", channel_to_skip_index},
    Method{"channel.sxmCanonicalOrder", nullptr},
    Method{"channel.sxmGenres", nullptr},
    Method{"channel.stableHash", channel_stable_hash},
    Method{"m3u.parse", m3u_parse},
    Method{"sxm.absoluteImageUrl", nullptr},
    Method{"sxm.parseLookAround", nullptr},
    Method{"xm.parseFeed", nullptr},
    Method{"lyrics.parseLrc", nullptr},
    Method{"epg.parse", nullptr},
    Method{"radio.mapStations", nullptr},
    Method{"redact.url", nullptr},
    Method{"redact.deviceId", nullptr},
    Method{"redact.scrubLog", nullptr},
    Method{"sonos.rooms", nullptr},
    Method{"sonos.takeover", nullptr},
    Method{"sonos.groupPlan", nullptr},
    Method{"xml.escape", nullptr},
    Method{"core.version", core_version},
};
static_assert(kMethods.size() == 30);

} // namespace

Answer dispatch(std::string_view method, json::Value params) {
    for (const auto &m : kMethods) {
        if (m.name == method && m.handle) return m.handle(params);
    }
    return Answer::error(ErrorBody::method_not_found("no such method: " + std::string(method)));
}

} // namespace marlune::ffi
