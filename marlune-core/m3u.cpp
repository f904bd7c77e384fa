#include "marlune-core/m3u.h"

#include "marlune-core/text.h"

#include <cstdint>

namespace marlune {

namespace {

constexpr std::uint32_t kFnv32Offset = 0x811c9dc5U;
constexpr std::uint32_t kFnv32Prime = 16777619U;
constexpr std::string_view kEntryTag = "#EXTINF:";
constexpr std::string_view kIdPrefix = "m3u-";

// Moves pos past the next line of body and gives it trimmed; false once the body is used up.
bool next_line(std::string_view body, std::size_t &pos, std::string_view &line) {
    if (pos > body.size()) return false;
    std::size_t end = body.find('\n', pos);
    if (end == std::string_view::npos) end = body.size();
    line = text::trim_core(body.substr(pos, end - pos));
    pos = end + 1;
    return true;
}

// The quoted value of the first `name="..."` that has its closing quote; empty without one.
std::string_view attribute(std::string_view attrs, std::string_view name) {
    std::size_t from = 0;
    while (true) {
        const std::size_t at = attrs.find(name, from);
        if (at == std::string_view::npos) return {};
        const std::size_t open = at + name.size();
        if (attrs.substr(open).starts_with("=\"")) {
            const std::size_t close = attrs.find('"', open + 2);
            // No closing quote here means none after any later occurrence either.
            if (close == std::string_view::npos) return {};
            return attrs.substr(open + 2, close - open - 2);
        }
        from = at + 1;
    }
}

// The comma before the name: the first one outside double-quoted values, so a comma in a quoted
// attribute or in the title stays; when the quotes do not pair up, the last comma of the line.
std::size_t name_comma(std::string_view line) {
    std::size_t quotes = 0;
    for (const char c : line)
        quotes += c == '"';
    if (quotes % 2 != 0) return line.rfind(',');
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ',' && !quoted)
            return i;
    }
    return std::string_view::npos;
}

void append_fnv1a32_hex(std::string &out, std::string_view value) {
    std::uint32_t hash = kFnv32Offset;
    for (const char c : value) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnv32Prime;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    for (int k = 7; k >= 0; --k, hash >>= 4)
        digits[k] = kHex[hash & 0xF];
    out.append(digits, sizeof digits);
}

} // namespace

std::string fnv1a32_hex(std::string_view value) {
    std::string out;
    append_fnv1a32_hex(out, value);
    return out;
}

void for_each_m3u_entry(std::string_view body, const std::function<void(const M3uEntry &)> &visit) {
    std::size_t pos = 0;
    std::string_view line;
    std::string id;
    id.reserve(kIdPrefix.size() + 8);
    while (next_line(body, pos, line)) {
        if (!line.starts_with(kEntryTag)) continue;
        // The stream URL is the next line that is neither blank nor a comment; entry lines in between
        // are passed over.
        std::string_view url;
        bool found = false;
        while (next_line(body, pos, url)) {
            if (!url.empty() && url.front() != '#') {
                found = true;
                break;
            }
        }
        // Every later entry would search a part of the same tail and find nothing either.
        if (!found) break;

        const std::size_t comma = name_comma(line);
        const std::string_view attrs = comma == std::string_view::npos ? line : line.substr(0, comma);
        const std::string_view name =
            comma == std::string_view::npos ? std::string_view() : text::trim_core(line.substr(comma + 1));

        id.assign(kIdPrefix);
        append_fnv1a32_hex(id, url);
        visit(M3uEntry{id, name, attribute(attrs, "tvg-logo"), attribute(attrs, "group-title"), url});
    }
}

std::size_t count_m3u_entries(std::string_view body) {
    std::size_t count = 0;
    for (std::size_t at = body.find(kEntryTag); at != std::string_view::npos;
         at = body.find(kEntryTag, at + 1))
        ++count;
    return count;
}

std::vector<Channel> parse_m3u(std::string_view body) {
    std::vector<Channel> channels;
    channels.reserve(count_m3u_entries(body)); // the list never moves its records while growing
    for_each_m3u_entry(body, [&](const M3uEntry &e) {
        channels.push_back(Channel{std::string(e.id), std::string(e.name), std::string(e.logo),
                                   std::string(e.catName), std::string(e.url)});
    });
    return channels;
}

} // namespace marlune
