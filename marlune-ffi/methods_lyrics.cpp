#include "marlune-core/lyrics.h"
#include "marlune-ffi/methods.h"
#include "marlune-ffi/params.h"

namespace marlune::ffi {

MARLUNE_RECORD(LrcLine, field("text", &LrcLine::text), field("timeMs", &LrcLine::timeMs));

Answer lyrics_parse_lrc(json::Value params) {
    LrcParams p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(parse_lrc(p.body));
}

} // namespace marlune::ffi
