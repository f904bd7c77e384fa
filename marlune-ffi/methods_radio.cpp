#include "marlune-core/radio.h"
#include "marlune-core/text.h"
#include "marlune-ffi/body_records.h"
#include "marlune-ffi/methods.h"

namespace marlune::ffi {

Answer apply_map_radio_stations(RadioMapParams &p) {
    // A blank reply means no stations, not a broken one.
    const std::string_view body = text::trim_unicode(p.body);
    if (body.empty()) return Answer::ok("[]");
    constexpr std::string_view kFault = "radio stations body is not the expected shape: ";
    const json::Document doc = json::Document::parse(body);
    if (!doc.ok()) return body_fault(kFault, doc.error());
    std::vector<RadioStation> stations;
    std::string error;
    if (!read_radio_body(doc, stations, error)) return body_fault(kFault, error);
    return answer(map_radio_stations(stations, p.month, p.filterDefault, p.limit));
}

} // namespace marlune::ffi
