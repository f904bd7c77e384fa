#include "marlune-core/epg.h"
#include "marlune-ffi/body_records.h"
#include "marlune-ffi/methods.h"

namespace marlune::ffi {

MARLUNE_RECORD(EpgProgramme, field("title", &EpgProgramme::title), field("desc", &EpgProgramme::desc),
               field("startTs", &EpgProgramme::startTs), field("endTs", &EpgProgramme::endTs));

Answer apply_parse_epg(EpgParseParams &p) {
    std::vector<EpgListing> listings;
    std::string error;
    if (!read_epg_body(p.body, listings, error))
        return body_fault("epg body is not the expected shape: ", error);
    return answer(parse_epg(listings, p.nowSec));
}

} // namespace marlune::ffi
