/*
 * Turns radio directory stations into channels. map_radio_stations picks the stations, and
 * as_channel builds each record, joining a shortened country name and the first few tags into the
 * category. Country lookup works on views until the text is copied into the channel, so it must
 * hand back a view of the static table or of the caller's own text. The table has to stay
 * lower-case, sorted by bytes and with names under 64 bytes, since both the size filter and the
 * binary search depend on that.
 */
#include "marlune-core/radio.h"

#include "marlune-core/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace marlune {

namespace {

// Keyed by the lower-cased long name, sorted by bytes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kShortCountries = {{
    {"bolivia (plurinational state of)", "Bolivia"},
    {"iran (islamic republic of)", "Iran"},
    {"korea (the democratic people's republic of)", "North Korea"},
    {"korea (the republic of)", "South Korea"},
    {"korea, republic of", "South Korea"},
    {"lao people's democratic republic", "Laos"},
    {"micronesia (federated states of)", "Micronesia"},
    {"russian federation", "Russia"},
    {"syrian arab republic", "Syria"},
    {"taiwan, province of china", "Taiwan"},
    {"tanzania, united republic of", "Tanzania"},
    {"the united kingdom of great britain and northern ireland", "UK"},
    {"the united states of america", "USA"},
    {"united kingdom", "UK"},
    {"united kingdom of great britain and northern ireland", "UK"},
    {"united states", "USA"},
    {"united states of america", "USA"},
    {"venezuela (bolivarian republic of)", "Venezuela"},
}};

constexpr std::size_t kTagsShown = 3;
constexpr std::string_view kTagSeparator = " \u00b7 ";

// Joins the non-blank tags among the first three comma-separated pieces. Blank pieces use up a
// place too: "rock,,jazz,pop" gives rock and jazz, and pop is not reached.
std::string tags_part(std::string_view tags) {
    std::string out;
    // Three tags and two separators: the whole list is a fair bound for the usual short ones.
    out.reserve(std::min<std::size_t>(tags.size(), 64) + 2 * kTagSeparator.size());
    std::size_t pos = 0;
    for (std::size_t piece = 0; piece < kTagsShown; ++piece) {
        const std::size_t comma = tags.find(',', pos);
        const std::string_view tag = text::trim_core(
            tags.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        if (!tag.empty()) {
            if (!out.empty()) out += kTagSeparator;
            out += tag;
        }
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return out;
}

// Bit n set when some long name in the table has n bytes: most names can be let through untouched.
constexpr std::uint64_t kLongNameSizes = [] {
    std::uint64_t bits = 0;
    // Each name sets the bit of its byte length. A name of 64 bytes or more would shift past the
    // word, which a constant expression rejects at compile time.
    for (const auto &row : kShortCountries)
        bits |= std::uint64_t{1} << row.first.size();
    return bits;
}();

// The short name from the table, or the name itself; never a view of a temporary.
std::string_view short_country_view(std::string_view country) {
    // The size test comes first because shifting by 64 or more is undefined. "France" has 6 bytes
    // and no table name does, so it returns at once; "United States" has 13, a length in the
    // table, and goes on to the search.
    if (country.size() >= 64 || !(kLongNameSizes >> country.size() & 1)) {
        // Lower-casing keeps the length of ASCII names; other names take the full lookup.
        if (std::all_of(country.begin(), country.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return country;
    }
    // Country names are nearly always short ASCII: lower-case those on the stack.
    char ascii[64];
    // Declared outside the branch because key may view it until the search is done.
    std::string lowered;
    std::string_view key;
    if (country.size() <= sizeof ascii && std::all_of(country.begin(), country.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        })) {
        // Lowers A to Z by hand without an allocation. The buffer is not terminated, so key takes
        // its length from country.
        std::transform(country.begin(), country.end(), ascii,
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        key = std::string_view(ascii, country.size());
    } else {
        lowered = text::to_lower(country);
        key = lowered;
    }
    // A binary search: a row added out of byte order could be missed without any error.
    // lower_bound gives the first row not below the key, so equality still has to be checked.
    const auto it = std::lower_bound(kShortCountries.begin(), kShortCountries.end(), key,
                                     [](const auto &row, std::string_view k) { return row.first < k; });
    if (it != kShortCountries.end() && it->first == key) return it->second;
    // Returns the caller's view with its original case, so the result lives no longer than the
    // text passed in.
    return country;
}

} // namespace

std::string short_country_name(std::string_view country) {
    return std::string(short_country_view(country));
}

// Finds the word anywhere in the tags and in any letter case, so "Christmas Hits" counts. Any
// month value other than 11 or 12 hides such stations.
bool is_christmas_hidden(std::string_view tags, std::uint32_t month) {
    if (month == 11 || month == 12) return false;
    return text::to_lower(tags).find("christmas") != std::string::npos;
}

Channel as_channel(const RadioStation &station) {
    Channel channel;
    channel.id.reserve(3 + station.stationuuid.size());
    channel.id = "rb-";
    channel.id += station.stationuuid;
    channel.name = station.name;
    channel.logo = station.favicon;
    // An empty resolved address counts as absent and falls back to the plain one. With neither
    // present the channel keeps an empty url.
    if (station.url_resolved && !station.url_resolved->empty())
        channel.url = *station.url_resolved;
    else if (station.url)
        channel.url = *station.url;
    const std::string_view country = short_country_view(station.country);
    std::string tags = tags_part(station.tags);
    // The dash is written only between two non-empty parts, as in "USA - rock"; with one part
    // missing the other stands alone, and with both missing the category is empty.
    if (!country.empty() && !tags.empty()) {
        channel.catName.reserve(country.size() + 3 + tags.size());
        channel.catName.append(country).append(" - ").append(tags);
    } else if (country.empty()) {
        channel.catName = std::move(tags);
    } else {
        channel.catName = country;
    }
    return channel;
}

std::vector<Channel> map_radio_stations(const std::vector<RadioStation> &stations, std::uint32_t month,
                                        bool filter_default, std::uint32_t limit) {
    std::vector<Channel> channels;
    if (!filter_default) {
        channels.reserve(stations.size());
        for (const RadioStation &s : stations)
            channels.push_back(as_channel(s));
        return channels;
    }
    for (const RadioStation &s : stations) {
        // Checked before adding, so a limit of 0 gives an empty list. Hidden stations don't count
        // towards the limit, because it is compared with the channels kept.
        if (channels.size() >= limit) break;
        if (is_christmas_hidden(s.tags, month)) continue;
        channels.push_back(as_channel(s));
    }
    return channels;
}

} // namespace marlune
