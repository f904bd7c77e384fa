#include "marlune-core/sonos.h"
#include "marlune-ffi/methods.h"
#include "marlune-ffi/params.h"

namespace marlune::ffi {

struct SonosPlanParams {
    std::vector<SonosRoom> rooms;
    std::vector<std::string> picked;
};

MARLUNE_RECORD(SonosRoom, field("uuid", &SonosRoom::uuid), field("name", &SonosRoom::name),
               field("host", &SonosRoom::host), field("port", &SonosRoom::port),
               field("coordinator", &SonosRoom::coordinator), field("groupedWith", &SonosRoom::groupedWith));
MARLUNE_RECORD(SonosGroupPlan, field("coordinator", &SonosGroupPlan::coordinator),
               field("standaloneFirst", &SonosGroupPlan::standaloneFirst),
               field("join", &SonosGroupPlan::join), field("rooms", &SonosGroupPlan::rooms),
               field("label", &SonosGroupPlan::label));
MARLUNE_RECORD(SonosPlanParams, field("rooms", &SonosPlanParams::rooms),
               field("picked", &SonosPlanParams::picked));
MARLUNE_RECORD(TakeoverInput, field("state", &TakeoverInput::state),
               field("transportError", &TakeoverInput::transportError),
               field("trackIsOurs", &TakeoverInput::trackIsOurs),
               field("stuckPolls", &TakeoverInput::stuckPolls),
               field("stoppedForMs", &TakeoverInput::stoppedForMs),
               field("sinceTroubleMs", &TakeoverInput::sinceTroubleMs),
               field("recentRecoveries", &TakeoverInput::recentRecoveries));

Answer sonos_rooms(json::Value params) {
    SonosRoomsParams p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(marlune::sonos_rooms(p.body));
}

Answer sonos_group_plan(json::Value params) {
    SonosPlanParams p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(marlune::sonos_group_plan(p.rooms, p.picked));
}

Answer sonos_takeover(json::Value params) {
    TakeoverInput p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(std::string(takeover_action_name(marlune::sonos_takeover(p))));
}

Answer xml_escape(json::Value params) {
    EscapeParams p;
    if (auto refused = read_params(params, p)) return *refused;
    return answer(marlune::xml_escape(p.s));
}

} // namespace marlune::ffi
