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
    Handler handle;             // nullptr: not available in this build
    FastHandler fast = nullptr; // the one-pass reader, for methods asked on every redraw
};

template <class P, Answer (*Apply)(P &)> constexpr Method method(std::string_view name, bool fast = false) {
    return Method{name, handle<P, Apply>, fast ? handle_fast<P, Apply> : nullptr};
}

constexpr bool kFast = true;

// The per-row methods come first: they are asked on every redraw.
constexpr std::array kMethods{
    method<ResolveParams, apply_track_resolve>("track.resolve", kFast),
    method<NameParams, apply_xm_slug>("channel.xmSlug", kFast),
    Method{"channel.bestLogoUrl", nullptr},
    method<NameParams, apply_mc_display_name>("channel.mcDisplayName", kFast),
    method<NameParams, apply_is_music_choice>("channel.isMusicChoice", kFast),
    method<NameUrlParams, apply_crowd_key>("channel.crowdKey", kFast),
    method<NameParams, apply_classify_category>("category.classify", kFast),
    method<TitlesAgreeParams, apply_titles_agree>("track.titlesAgree"),
    method<ShazamLiveParams, apply_shazam_is_live>("track.shazamIsLive"),
    method<NameParams, apply_category_display>("channel.categoryDisplay"),
    method<SkipParams, apply_to_skip>("channel.toSkip"),
    method<SkipIndexParams, apply_to_skip_index>("channel.toSkipIndex"),
    Method{"channel.sxmCanonicalOrder", nullptr},
    Method{"channel.sxmGenres", nullptr},
    method<StableHashParams, apply_stable_hash>("channel.stableHash", kFast),
    method<M3uParseParams, apply_m3u_parse>("m3u.parse", kFast),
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

const Method *find_method(std::string_view name) {
    for (const auto &m : kMethods) {
        if (m.name == name && m.handle) return &m;
    }
    return nullptr;
}

Answer not_found(std::string_view name) {
    return Answer::error(ErrorBody::method_not_found("no such method: " + std::string(name)));
}

} // namespace

std::optional<Answer> dispatch_fast(std::string_view method, std::string_view params_text) {
    const Method *m = find_method(method);
    if (!m || !m->fast) return std::nullopt;
    return m->fast(params_text);
}

Answer dispatch(std::string_view method, json::Value params) {
    const Method *m = find_method(method);
    return m ? m->handle(params) : not_found(method);
}

} // namespace marlune::ffi
