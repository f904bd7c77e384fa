#include "marlune-core/sonos.h"

#include "marlune-core/text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace marlune {

namespace {

constexpr std::uint16_t kDefaultPort = 1400;
constexpr std::uint32_t kStuckPollLimit = 3;
constexpr std::uint64_t kStoppedLimitMs = 3000;
constexpr std::uint64_t kTroubleWindowMs = 30000;
constexpr std::uint32_t kRecoveryLimit = 3;

void replace_all(std::string &s, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(s, pos, hit - pos);
        out.append(to);
    }
    if (pos == 0) return;
    out.append(s, pos);
    s = std::move(out);
}

struct Element {
    std::size_t start;           // position of its "<"
    std::string_view attributes; // between the space after the tag name and the next ">"
};

// Every "<T " in text, with its attribute text. A start tag without a closing ">" ends the scan.
std::vector<Element> scan_elements(std::string_view text, std::string_view tag) {
    std::string open = "<";
    open.append(tag);
    open += ' ';
    std::vector<Element> elements;
    std::size_t pos = 0;
    while (true) {
        const std::size_t start = text.find(open, pos);
        if (start == std::string_view::npos) break;
        const std::size_t from = start + open.size();
        const std::size_t end = text.find('>', from);
        if (end == std::string_view::npos) break;
        elements.push_back({start, text.substr(from, end - from)});
        pos = end;
    }
    return elements;
}

bool is_attribute_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::optional<std::string> attribute(std::string_view attributes, std::string_view name) {
    for (std::size_t pos = 0;; ++pos) {
        pos = attributes.find(name, pos);
        if (pos == std::string_view::npos) return std::nullopt;
        if (pos > 0 && !is_attribute_space(attributes[pos - 1])) continue;
        const std::size_t after = pos + name.size();
        if (attributes.substr(after, 2) != "=\"") continue;
        const std::size_t value = after + 2;
        const std::size_t close = attributes.find('"', value);
        if (close == std::string_view::npos) return std::nullopt;
        return entity_decode(attributes.substr(value, close - value));
    }
}

std::optional<std::uint16_t> parse_port(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// A host the control addresses can be built from as text: a name or IPv4 address, or an IPv6 address
// in brackets. Anything else (user info, a query, spaces) would move those requests to another host.
bool is_plain_host(std::string_view host) {
    if (host.empty()) return false;
    const auto is_alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        return std::all_of(host.begin() + 1, host.end() - 1,
                           [&](char c) { return is_alnum(c) || c == ':' || c == '.'; });
    }
    return std::all_of(host.begin(), host.end(),
                       [&](char c) { return is_alnum(c) || c == '.' || c == '-' || c == '_'; });
}

struct Member {
    SonosRoom room;
    std::size_t group;
};

std::optional<Member> read_member(std::string_view attributes, std::size_t group,
                                  const std::string &coordinator) {
    if (attribute(attributes, "Invisible") == "1" || attribute(attributes, "IsZoneBridge") == "1")
        return std::nullopt;
    auto uuid = attribute(attributes, "UUID");
    const auto location = attribute(attributes, "Location");
    if (!uuid || !location) return std::nullopt;
    std::string_view rest = *location;
    if (rest.starts_with("http://"))
        rest.remove_prefix(7);
    else if (rest.starts_with("https://"))
        rest.remove_prefix(8);
    else
        return std::nullopt;
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty()) return std::nullopt;
    Member m{{}, group};
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos) {
        m.room.host = authority;
        m.room.port = kDefaultPort;
    } else {
        const auto port = parse_port(authority.substr(colon + 1));
        if (!port) return std::nullopt;
        m.room.host = authority.substr(0, colon);
        m.room.port = *port;
    }
    if (!is_plain_host(m.room.host)) return std::nullopt;
    m.room.name = attribute(attributes, "ZoneName").value_or(m.room.host);
    m.room.uuid = std::move(*uuid);
    m.room.coordinator = coordinator;
    return m;
}

} // namespace

std::string_view takeover_action_name(TakeoverAction action) {
    switch (action) {
    case TakeoverAction::None:
        return "none";
    case TakeoverAction::Recover:
        return "recover";
    case TakeoverAction::LetGo:
        return "letGo";
    }
    return "none";
}

std::string entity_decode(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kEntities = {{
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&quot;", "\""},
        {"&apos;", "'"},
        {"&#39;", "'"},
        {"&amp;", "&"},
    }};
    std::string out(text);
    for (const auto &[entity, plain] : kEntities)
        replace_all(out, entity, plain);
    return out;
}

std::vector<SonosRoom> sonos_rooms(std::string_view body) {
    // A topology embedded in a SOAP reply arrives escaped once; its attribute values are then decoded again.
    std::string decoded;
    std::string_view text = body;
    if (body.find("&lt;ZoneGroup") != std::string_view::npos) {
        decoded = entity_decode(body);
        text = decoded;
    }
    const std::vector<Element> groups = scan_elements(text, "ZoneGroup");
    std::vector<Member> members;
    std::size_t group_number = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto coordinator = attribute(groups[g].attributes, "Coordinator");
        if (!coordinator) continue;
        const std::size_t end = g + 1 < groups.size() ? groups[g + 1].start : text.size();
        const std::string_view stretch = text.substr(groups[g].start, end - groups[g].start);
        for (const Element &e : scan_elements(stretch, "ZoneGroupMember")) {
            auto member = read_member(e.attributes, group_number, *coordinator);
            if (!member) continue;
            const bool seen = std::any_of(members.begin(), members.end(),
                                          [&](const Member &m) { return m.room.uuid == member->room.uuid; });
            if (!seen) members.push_back(std::move(*member));
        }
        ++group_number;
    }

    std::vector<std::string> lowered;
    lowered.reserve(members.size());
    for (const Member &m : members)
        lowered.push_back(text::to_lower(m.room.name));

    std::vector<SonosRoom> rooms;
    rooms.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        std::vector<std::size_t> others;
        for (std::size_t j = 0; j < members.size(); ++j)
            if (j != i && members[j].group == members[i].group &&
                members[j].room.uuid != members[i].room.uuid)
                others.push_back(j);
        std::stable_sort(others.begin(), others.end(),
                         [&](std::size_t a, std::size_t b) { return lowered[a] < lowered[b]; });
        SonosRoom room = members[i].room;
        for (std::size_t j : others)
            room.groupedWith.push_back(members[j].room.name);
        rooms.push_back(std::move(room));
    }

    std::vector<std::size_t> order(rooms.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (lowered[a] != lowered[b]) return lowered[a] < lowered[b];
        return rooms[a].uuid < rooms[b].uuid;
    });
    std::vector<SonosRoom> sorted;
    sorted.reserve(rooms.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(rooms[i]));
    return sorted;
}

std::optional<SonosGroupPlan> sonos_group_plan(const std::vector<SonosRoom> &rooms,
                                               const std::vector<std::string> &picked) {
    std::vector<const SonosRoom *> chosen;
    for (const std::string &uuid : picked) {
        const auto room =
            std::find_if(rooms.begin(), rooms.end(), [&](const SonosRoom &r) { return r.uuid == uuid; });
        if (room == rooms.end()) continue;
        if (std::find(chosen.begin(), chosen.end(), &*room) == chosen.end()) chosen.push_back(&*room);
    }
    if (chosen.empty()) return std::nullopt;

    const auto is_chosen = [&](const std::string &uuid) {
        return std::any_of(chosen.begin(), chosen.end(), [&](const SonosRoom *r) { return r->uuid == uuid; });
    };

    struct Candidate {
        const SonosRoom *room;
        bool keep;
        std::vector<const SonosRoom *> join;
    };
    std::optional<Candidate> best;
    for (const SonosRoom *c : chosen) {
        Candidate candidate{c, c->coordinator == c->uuid, {}};
        if (candidate.keep)
            candidate.keep = std::all_of(rooms.begin(), rooms.end(), [&](const SonosRoom &r) {
                return r.coordinator != c->uuid || is_chosen(r.uuid);
            });
        for (const SonosRoom *other : chosen) {
            if (other->uuid == c->uuid) continue;
            if (candidate.keep && other->coordinator == c->uuid) continue;
            candidate.join.push_back(other);
        }
        const bool better = !best || (candidate.keep && !best->keep) ||
                            (candidate.keep == best->keep && candidate.join.size() < best->join.size());
        if (better) best = std::move(candidate);
    }

    SonosGroupPlan plan;
    plan.coordinator = *best->room;
    plan.standaloneFirst = !best->keep;
    for (const SonosRoom *r : best->join)
        plan.join.push_back(*r);
    plan.rooms.push_back(*best->room);
    for (const SonosRoom *r : chosen)
        if (r != best->room) plan.rooms.push_back(*r);
    plan.label = best->room->name;
    if (plan.rooms.size() > 1) plan.label += " + " + std::to_string(plan.rooms.size() - 1);
    return plan;
}

TakeoverAction sonos_takeover(const TakeoverInput &in) {
    const auto recover_or_let_go = [&] {
        return in.recentRecoveries < kRecoveryLimit ? TakeoverAction::Recover : TakeoverAction::LetGo;
    };
    if (in.trackIsOurs == false) return TakeoverAction::LetGo;
    if (!in.state) return TakeoverAction::None;
    const std::string &state = *in.state;
    if (state == "NO_MEDIA_PRESENT" || state == "PAUSED_PLAYBACK") return TakeoverAction::LetGo;
    if (state == "STOPPED") {
        if (in.transportError || (in.sinceTroubleMs && *in.sinceTroubleMs < kTroubleWindowMs))
            return recover_or_let_go();
        return in.stoppedForMs >= kStoppedLimitMs ? TakeoverAction::LetGo : TakeoverAction::None;
    }
    if (state == "PLAYING")
        return in.stuckPolls >= kStuckPollLimit ? recover_or_let_go() : TakeoverAction::None;
    return TakeoverAction::None;
}

std::string xml_escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace marlune
