#pragma once
// The provider's short programme guide: Base64 titles, text timestamps, programmes not yet over.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlune {

// One listing as the guide body carries it; timestamps stay text until the programmes are chosen.
struct EpgListing {
    std::string title;
    std::string description;
    std::string start_timestamp;
    std::string stop_timestamp;
};

struct EpgProgramme {
    std::string title;
    std::string desc;
    std::int64_t startTs = 0;
    std::int64_t endTs = 0;
};

// Lenient standard-alphabet Base64: padding optional, every byte outside the alphabet skipped.
std::optional<std::string> base64_decode_default(std::string_view text);
std::optional<std::int64_t> to_long_or_null(std::string_view text);
// The shortest decimal text that reads back as the same double, never in exponent form.
std::string shortest_decimal(double value);
std::string epg_decode(std::string_view text);
std::vector<EpgProgramme> parse_epg(const std::vector<EpgListing> &listings, std::int64_t now_sec);

} // namespace marlune
