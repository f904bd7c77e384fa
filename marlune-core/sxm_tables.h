#pragma once
// The satellite service's canonical lineup and its genres, looked up by channel slug.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marlune {

// The 441 channel display names in canonical order; a name's position is its rank.
std::span<const std::string_view> sxm_lineup();
// The 15 genres in display order; also the whole set of genres that occur.
std::span<const std::string_view> sxm_genre_order();

std::optional<std::uint32_t> sxm_channel_rank(std::string_view slug);
// Genres of a slug in display order; empty when the slug has none.
std::span<const std::string_view> sxm_genres(std::string_view slug);
// Indexes into names, ranked names first in lineup order, the rest in input order.
std::vector<std::size_t> sxm_canonical_order(const std::vector<std::string> &names);

} // namespace marlune
