#include "marlune-core/lyrics.h"
#include "marlune-ffi/methods.h"

namespace marlune::ffi {

MARLUNE_RECORD(LrcLine, field("text", &LrcLine::text), field("timeMs", &LrcLine::timeMs));

Answer apply_parse_lrc(LrcParams &p) {
    return answer(parse_lrc(p.body));
}

} // namespace marlune::ffi
