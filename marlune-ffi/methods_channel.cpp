#include "marlune-core/channel_naming.h"
#include "marlune-core/m3u.h"
#include "marlune-core/skipping.h"
#include "marlune-ffi/methods.h"

namespace marlune::ffi {

Answer apply_xm_slug(NameParams &p) {
    return answer(xm_slug(p.name));
}
Answer apply_mc_display_name(NameParams &p) {
    return answer(mc_display_name(p.name));
}
Answer apply_category_display(NameParams &p) {
    return answer(category_display(p.name));
}
Answer apply_is_music_choice(NameParams &p) {
    return answer(is_music_choice(p.name));
}
Answer apply_classify_category(NameParams &p) {
    return answer(std::string(classify_category(p.name)));
}
Answer apply_crowd_key(NameUrlParams &p) {
    return answer(crowd_key(p.name, p.url));
}

Answer apply_to_skip(SkipParams &p) {
    const Channel *chosen = channel_to_skip(p.direction, p.current, p.allChannels, p.favoriteIds);
    if (!chosen) return Answer::ok("null");
    return answer(*chosen);
}

Answer apply_to_skip_index(SkipIndexParams &p) {
    const auto index = channel_to_skip_index(p.direction, p.currentId, p.allIds, p.favoriteIds);
    if (!index) return Answer::ok("null");
    return answer(static_cast<std::uint64_t>(*index));
}

Answer apply_stable_hash(StableHashParams &p) {
    return answer(fnv1a32_hex(p.value));
}
Answer apply_m3u_parse(M3uParseParams &p) {
    json::Writer w;
    // The answer repeats most of the playlist plus member names: reserve once instead of doubling.
    w.reserve(p.body.size() + count_m3u_entries(p.body) * 64);
    // Written straight from views into the body, members in the byte order every record uses; a
    // large playlist is never held a second time as records.
    w.begin_array();
    for_each_m3u_entry(p.body, [&w](const M3uEntry &e) {
        w.begin_object();
        w.key("catName");
        w.string(e.catName);
        w.key("id");
        w.string(e.id);
        w.key("logo");
        w.string(e.logo);
        w.key("name");
        w.string(e.name);
        w.key("url");
        w.string(e.url);
        w.end_object();
    });
    w.end_array();
    return Answer::ok(w.take());
}

} // namespace marlune::ffi
