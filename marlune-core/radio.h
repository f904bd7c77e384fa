#pragma once
// Stations of the public radio directory as playable channels.

#include "marlune-core/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlune {

// Views into the directory reply being read: a reply holds thousands of stations, and each is only
// read once on its way to becoming a channel.
struct RadioStation {
    std::string_view stationuuid;
    std::string_view name;
    std::optional<std::string_view> url_resolved;
    std::optional<std::string_view> url;
    std::string_view favicon;
    std::string_view country;
    std::string_view tags;
};

std::string short_country_name(std::string_view country);
// Christmas stations are hidden outside November and December.
bool is_christmas_hidden(std::string_view tags, std::uint32_t month);
Channel as_channel(const RadioStation &station);
// With filter_default: seasonal filter and at most limit channels; without: every station, limit unused.
std::vector<Channel> map_radio_stations(const std::vector<RadioStation> &stations, std::uint32_t month,
                                        bool filter_default, std::uint32_t limit);

} // namespace marlune
