#include "marlune-core/skipping.h"

#include <string_view>
#include <unordered_map>

namespace marlune {

namespace {

// Above this many comparisons the favourites are matched through a map instead of a scan.
constexpr std::size_t kScanLimit = 4096;

// The step shared by both forms, on positions of the list; id_of(k) is the id at position k.
template <typename IdOf>
std::optional<std::size_t> skip_position(std::int32_t direction,
                                         const std::optional<std::string_view> &current_id, std::size_t count,
                                         IdOf id_of, const std::vector<std::string> &favorite_ids) {
    // Each favourite takes the last channel carrying its id; a favourite given twice enters twice.
    std::vector<std::size_t> pool;
    if (!favorite_ids.empty() && count > 0) {
        pool.reserve(favorite_ids.size());
        if (favorite_ids.size() * count <= kScanLimit) {
            for (const auto &id : favorite_ids) {
                for (std::size_t k = count; k-- > 0;) {
                    if (id_of(k) == id) {
                        pool.push_back(k);
                        break;
                    }
                }
            }
        } else {
            std::unordered_map<std::string_view, std::size_t> last;
            last.reserve(count);
            for (std::size_t k = 0; k < count; ++k)
                last[id_of(k)] = k;
            for (const auto &id : favorite_ids) {
                if (const auto found = last.find(id); found != last.end()) pool.push_back(found->second);
            }
        }
    }
    const bool whole_list = pool.empty();
    const std::size_t n = whole_list ? count : pool.size();
    if (n == 0) return std::nullopt;
    const auto at = [&](std::size_t k) { return whole_list ? k : pool[k]; };
    if (!current_id) return at(0);
    std::size_t i = 0;
    while (i < n && id_of(at(i)) != *current_id)
        ++i;
    if (i == n) return at(0);
    const auto size = static_cast<std::int64_t>(n);
    const std::int64_t step = (static_cast<std::int64_t>(i) + direction) % size;
    return at(static_cast<std::size_t>(step < 0 ? step + size : step));
}

} // namespace

const Channel *channel_to_skip(std::int32_t direction, const std::optional<Channel> &current,
                               const std::vector<Channel> &all_channels,
                               const std::vector<std::string> &favorite_ids) {
    const std::optional<std::string_view> current_id =
        current ? std::optional<std::string_view>(current->id) : std::nullopt;
    const auto chosen = skip_position(
        direction, current_id, all_channels.size(),
        [&](std::size_t k) { return std::string_view(all_channels.at(k).id); }, favorite_ids);
    return chosen ? &all_channels.at(*chosen) : nullptr;
}

std::optional<std::size_t> channel_to_skip_index(std::int32_t direction,
                                                 const std::optional<std::string> &current_id,
                                                 const std::vector<std::string> &all_ids,
                                                 const std::vector<std::string> &favorite_ids) {
    const std::optional<std::string_view> current =
        current_id ? std::optional<std::string_view>(*current_id) : std::nullopt;
    return skip_position(
        direction, current, all_ids.size(), [&](std::size_t k) { return std::string_view(all_ids.at(k)); },
        favorite_ids);
}

} // namespace marlune
