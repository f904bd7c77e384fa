#include "marlune-core/channel_naming.h"
#include "marlune-core/m3u.h"
#include "marlune-core/skipping.h"
#include "marlune-ffi/methods.h"
#include "marlune-ffi/params.h"

namespace marlune::ffi {
namespace {

template <class Rule> Answer by_name(json::Value params, Rule rule) {
    NameParams p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(rule(p.name));
}

} // namespace

Answer channel_xm_slug(json::Value params) {
    return by_name(params, xm_slug);
}
Answer channel_mc_display_name(json::Value params) {
    return by_name(params, mc_display_name);
}
Answer channel_category_display(json::Value params) {
    return by_name(params, category_display);
}
Answer channel_is_music_choice(json::Value params) {
    return by_name(params, is_music_choice);
}

Answer category_classify(json::Value params) {
    NameParams p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(std::string(classify_category(p.name)));
}

Answer channel_crowd_key(json::Value params) {
    NameUrlParams p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(crowd_key(p.name, p.url));
}

Answer channel_to_skip(json::Value params) {
    SkipParams p;
    if (auto refused = read_params(params, p)) return *refused;
    const Channel *chosen = marlune::channel_to_skip(p.direction, p.current, p.allChannels, p.favoriteIds);
    if (!chosen) return Answer::ok("null");
    return answer(*chosen);
}

Answer channel_to_skip_index(json::Value params) {
    SkipIndexParams p;
    if (auto refused = read_params(params, p)) return *refused;
    const auto index = marlune::channel_to_skip_index(p.direction, p.currentId, p.allIds, p.favoriteIds);
    if (!index) return Answer::ok("null");
    return answer(static_cast<std::uint64_t>(*index));
}

Answer channel_stable_hash(json::Value params) {
    StableHashParams p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(fnv1a32_hex(p.value));
}

Answer m3u_parse(json::Value params) {
    M3uParseParams p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(parse_m3u(p.body));
}

} // namespace marlune::ffi
