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
    Method{"channel.bestLogoUrl", channel_best_logo_url},
    Method{"channel.mcDisplayName", channel_mc_display_name},
    Method{"channel.isMusicChoice", channel_is_music_choice},
    Method{"channel.crowdKey", channel_crowd_key},
    Method{"category.classify", category_classify},
    Method{"track.titlesAgree", track_titles_agree},
    Method{"track.shazamIsLive", track_shazam_is_live},
    Method{"channel.categoryDisplay", channel_category_display},
    Method{"channel.toSkip", channel_to_skip},
    Method{"channel.toSkipIndex", channel_to_skip_index},
    Method{"channel.sxmCanonicalOrder", channel_sxm_canonical_order},
    Method{"channel.sxmGenres", channel_sxm_genres},
    Method{"channel.stableHash", channel_stable_hash},
    Method{"m3u.parse", m3u_parse},
    Method{"sxm.absoluteImageUrl", sxm_absolute_image_url},
    Method{"sxm.parseLookAround", sxm_parse_look_around},
    Method{"xm.parseFeed", xm_parse_feed},
    Method{"lyrics.parseLrc", lyrics_parse_lrc},
    Method{"epg.parse", epg_parse},
    Method{"radio.mapStations", radio_map_stations},
    Method{"redact.url", redact_url},
    Method{"redact.deviceId", redact_device_id},
    Method{"redact.scrubLog", redact_scrub_log},
    Method{"sonos.rooms", sonos_rooms},
    Method{"sonos.takeover", sonos_takeover},
    Method{"sonos.groupPlan", sonos_group_plan},
    Method{"xml.escape", xml_escape},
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
