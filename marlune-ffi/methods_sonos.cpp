#include "marlune-core/sonos.h"
#include "marlune-ffi/methods.h"

namespace marlune::ffi {

Answer apply_sonos_rooms(SonosRoomsParams &p) {
    return answer(sonos_rooms(p.body));
}

Answer apply_sonos_group_plan(SonosPlanParams &p) {
    return answer(sonos_group_plan(p.rooms, p.picked));
}

Answer apply_sonos_takeover(TakeoverInput &p) {
    return answer(std::string(takeover_action_name(sonos_takeover(p))));
}

Answer apply_xml_escape(EscapeParams &p) {
    return answer(xml_escape(p.s));
}

} // namespace marlune::ffi
