#pragma once
// M3U playlists and the stable hash that keeps playlist channel ids the same across reloads.

#include "marlune-core/records.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace marlune {

// 32-bit FNV-1a of the UTF-8 bytes as 8 lower-case hex digits.
std::string fnv1a32_hex(std::string_view value);
std::vector<Channel> parse_m3u(std::string_view body);

// One playlist entry as views into the body, so a large playlist can be written out without a
// copy of every text.
struct M3uEntry {
    std::string_view id; // "m3u-" and the stable hash of the URL
    std::string_view name;
    std::string_view logo;
    std::string_view catName;
    std::string_view url;
};
// Visits the entries parse_m3u gives, in order; the views live only during the call.
void for_each_m3u_entry(std::string_view body, const std::function<void(const M3uEntry &)> &visit);
// An upper bound of the entries of a playlist.
std::size_t count_m3u_entries(std::string_view body);

} // namespace marlune
