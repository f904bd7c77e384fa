#pragma once
// Handlers of the core methods, one per method, grouped by area in methods_<area>.cpp.
// Each reads its params record from the given value (null means every key at its default).

#include "marlune-core/json.h"
#include "marlune-ffi/error_body.h"
#include "marlune-ffi/fast_reader.h"
#include "marlune-ffi/params.h"
#include "marlune-ffi/records_io.h"

#include <optional>
#include <string_view>

namespace marlune::ffi {

using Handler = Answer (*)(json::Value params);
// Reads params straight from their text; nullopt means the full reader must decide.
using FastHandler = std::optional<Answer> (*)(std::string_view params_text);

// Reads params into out; on a shape fault returns the answer to give instead.
template <class P> std::optional<Answer> read_params(json::Value params, P &out) {
    if (params.is_null()) return std::nullopt;
    std::string error;
    if (read_record(params, out, error)) return std::nullopt;
    return Answer::error(ErrorBody::invalid_params("params are not the expected shape: " + error));
}

// A method made of its params record and the step that runs the rule on it.
template <class P, Answer (*Apply)(P &)> Answer handle(json::Value params) {
    P p;
    if (auto refused = read_params(params, p)) return *refused;
    return Apply(p);
}

template <class P, Answer (*Apply)(P &)> std::optional<Answer> handle_fast(std::string_view params_text) {
    P p;
    if (!FastReader(params_text).read_document(p)) return std::nullopt;
    return Apply(p);
}

// Writes one value as a complete answer.
template <class T> Answer answer(const T &value) {
    json::Writer w;
    write_value(w, value);
    return Answer::ok(w.take());
}

// Each area's methods as "apply" steps over their params records (methods_<area>.cpp); the router
// makes the full and the fast handler of a method from its record and its apply step.

// track
Answer apply_track_resolve(ResolveParams &p);
Answer apply_titles_agree(TitlesAgreeParams &p);
Answer apply_shazam_is_live(ShazamLiveParams &p);
// channel naming and classification
Answer apply_xm_slug(NameParams &p);
Answer apply_mc_display_name(NameParams &p);
Answer apply_category_display(NameParams &p);
Answer apply_is_music_choice(NameParams &p);
Answer apply_classify_category(NameParams &p);
Answer apply_crowd_key(NameUrlParams &p);
// skipping
Answer apply_to_skip(SkipParams &p);
Answer apply_to_skip_index(SkipIndexParams &p);
// playlists
Answer apply_m3u_parse(M3uParseParams &p);
Answer apply_stable_hash(StableHashParams &p);

} // namespace marlune::ffi
