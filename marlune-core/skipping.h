#pragma once
// Next/previous channel: through the favourites when any match, else the whole list, wrapping.

#include "marlune-core/records.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marlune {

// Returns a pointer into all_channels, or nullptr when there is nothing to choose.
const Channel *channel_to_skip(std::int32_t direction, const std::optional<Channel> &current,
                               const std::vector<Channel> &all_channels, const std::vector<std::string> &favorite_ids);
std::optional<std::size_t> channel_to_skip_index(std::int32_t direction, const std::optional<std::string> &current_id,
                                                 const std::vector<std::string> &all_ids,
                                                 const std::vector<std::string> &favorite_ids);

} // namespace marlune
