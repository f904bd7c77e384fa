/*
 * Lists the JSON names of the Sonos structs beside their members, so that the shared reader and
 * writer can handle them. The order of the entries fixes the positions in the array form, while
 * output is sorted by name.
 */
#pragma once
// How the Sonos records read from params and write in results.

#include "marlune-core/sonos.h"
#include "marlune-ffi/params.h"
#include "marlune-ffi/records_io.h"

#include <string>
#include <vector>

namespace marlune::ffi {

// Both lists start empty, so leaving out either member is the same as sending an empty array.
struct SonosPlanParams {
    std::vector<SonosRoom> rooms;
    std::vector<std::string> picked;
};

// The array form begins with uuid, name and host, but the written object begins with coordinator,
// groupedWith and host.
MARLUNE_RECORD(SonosRoom, field("uuid", &SonosRoom::uuid), field("name", &SonosRoom::name),
               field("host", &SonosRoom::host), field("port", &SonosRoom::port),
               field("coordinator", &SonosRoom::coordinator), field("groupedWith", &SonosRoom::groupedWith));
MARLUNE_RECORD(SonosGroupPlan, field("coordinator", &SonosGroupPlan::coordinator),
               field("standaloneFirst", &SonosGroupPlan::standaloneFirst),
               field("join", &SonosGroupPlan::join), field("rooms", &SonosGroupPlan::rooms),
               field("label", &SonosGroupPlan::label));
MARLUNE_RECORD(SonosPlanParams, field("rooms", &SonosPlanParams::rooms),
               field("picked", &SonosPlanParams::picked));
// A field inserted in the middle would shift the later positions of the array form.
MARLUNE_RECORD(TakeoverInput, field("state", &TakeoverInput::state),
               field("transportError", &TakeoverInput::transportError),
               field("trackIsOurs", &TakeoverInput::trackIsOurs),
               field("stuckPolls", &TakeoverInput::stuckPolls),
               field("stoppedForMs", &TakeoverInput::stoppedForMs),
               field("sinceTroubleMs", &TakeoverInput::sinceTroubleMs),
               field("recentRecoveries", &TakeoverInput::recentRecoveries));

} // namespace marlune::ffi
