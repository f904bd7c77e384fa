#pragma once
// M3U playlists and the stable hash that keeps playlist channel ids the same across reloads.

#include "marlune-core/records.h"

#include <string>
#include <string_view>
#include <vector>

namespace marlune {

// 32-bit FNV-1a of the UTF-8 bytes as 8 lower-case hex digits.
std::string fnv1a32_hex(std::string_view value);
std::vector<Channel> parse_m3u(std::string_view body);

} // namespace marlune
