#pragma once
// Handlers of the core methods, one per method, grouped by area in methods_<area>.cpp.
// Each reads its params record from the given value (null means every key at its default).

#include "marlune-core/json.h"
#include "marlune-ffi/error_body.h"
#include "marlune-ffi/records_io.h"

#include <optional>

namespace marlune::ffi {

using Handler = Answer (*)(json::Value params);

// Reads params into out; on a shape fault returns the answer to give instead.
template <class P> std::optional<Answer> read_params(json::Value params, P &out) {
    if (params.is_null()) return std::nullopt;
    std::string error;
    if (read_record(params, out, error)) return std::nullopt;
    return Answer::error(ErrorBody::invalid_params("params are not the expected shape: " + error));
}

// Writes one value as a complete answer.
template <class T> Answer answer(const T &value) {
    json::Writer w;
    write_value(w, value);
    return Answer::ok(w.take());
}

// track
Answer track_resolve(json::Value params);
Answer track_titles_agree(json::Value params);
Answer track_shazam_is_live(json::Value params);
// channel naming and classification
Answer channel_xm_slug(json::Value params);
Answer channel_mc_display_name(json::Value params);
Answer channel_category_display(json::Value params);
Answer channel_is_music_choice(json::Value params);
Answer category_classify(json::Value params);
Answer channel_crowd_key(json::Value params);
// skipping
Answer channel_to_skip(json::Value params);
Answer channel_to_skip_index(json::Value params);
// playlists
Answer m3u_parse(json::Value params);
Answer channel_stable_hash(json::Value params);

} // namespace marlune::ffi
