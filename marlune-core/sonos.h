#pragma once
// Sonos rooms from the zone-group topology, the plan for grouping picked rooms, the transport
// watchdog's decision, and escaping for the XML we send to speakers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlune {

struct SonosRoom {
    std::string uuid;
    std::string name;
    std::string host;
    std::uint16_t port = 0;
    std::string coordinator;
    std::vector<std::string> groupedWith;
    bool operator==(const SonosRoom &) const = default;
};

struct SonosGroupPlan {
    SonosRoom coordinator;
    bool standaloneFirst = false;
    std::vector<SonosRoom> join;
    std::vector<SonosRoom> rooms;
    std::string label;
};

struct TakeoverInput {
    std::optional<std::string> state;
    bool transportError = false;
    std::optional<bool> trackIsOurs;
    std::uint32_t stuckPolls = 0;
    std::uint64_t stoppedForMs = 0;
    std::optional<std::uint64_t> sinceTroubleMs;
    std::uint32_t recentRecoveries = 0;
};

enum class TakeoverAction { None, Recover, LetGo };

// "none", "recover" or "letGo".
std::string_view takeover_action_name(TakeoverAction action);

// The six entities the topology uses, each replaced over the whole text in turn.
std::string entity_decode(std::string_view text);
std::vector<SonosRoom> sonos_rooms(std::string_view body);
std::optional<SonosGroupPlan> sonos_group_plan(const std::vector<SonosRoom> &rooms,
                                               const std::vector<std::string> &picked);
TakeoverAction sonos_takeover(const TakeoverInput &input);
std::string xml_escape(std::string_view s);

} // namespace marlune
