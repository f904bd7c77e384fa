#pragma once
// Time-synchronised lyrics in the LRC format.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marlune {

struct LrcLine {
    std::string text;
    std::uint64_t timeMs = 0;
};

// Lines in time order; lines with equal times keep their order in the text.
std::vector<LrcLine> parse_lrc(std::string_view body);

} // namespace marlune
