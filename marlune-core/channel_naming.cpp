/*
 * Reduces channel and category names to slugs, display names, coarse classes and keys. The
 * functions keep no state, so a result depends on the arguments alone. Searches ignore case
 * because they run on a lower-cased copy. The crowd key builds on the Music Choice test, which
 * helps decide between a key made from the name and one hashed from the stream URL.
 */
#include "marlune-core/channel_naming.h"

#include "marlune-core/text.h"

#include <algorithm>
#include <cstdint>

namespace marlune {

namespace {

constexpr std::string_view kUsPrefix = "US";
constexpr std::string_view kMusicChoice = "Music Choice";
constexpr std::string_view kCategorySeparator = " | ";
constexpr std::string_view kCrowdKeyPrefix = "u:";
constexpr std::uint64_t kFnv64Offset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnv64Prime = 0x100000001b3ULL;

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Full lower-casing; names are nearly always ASCII, which needs no case tables.
std::string lower(std::string_view s) {
    if (!is_ascii(s)) return text::to_lower(s);
    std::string out(s);
    for (char &c : out)
        c = ascii_lower(c);
    return out;
}

bool slug_keeps(char32_t c) {
    // Expects lower-cased input: an ASCII capital is refused here. ASCII digits stay, but numeric
    // characters beyond ASCII are dropped.
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    return text::is_alphabetic(c) && !text::is_numeric(c);
}

} // namespace

// Spaces and punctuation vanish, so "The 80s on 8" becomes "the80son8".
std::string xm_slug(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::string lowered;
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            ++i;
            const char c = ascii_lower(static_cast<char>(byte));
            if (slug_keeps(static_cast<unsigned char>(c))) out += c;
            continue;
        }
        lowered.clear();
        text::append_lower(lowered, text::decode(name, i));
        // One character may lower to several, so the lowered bytes are decoded again and judged
        // one by one.
        for (std::size_t j = 0; j < lowered.size();) {
            const std::size_t start = j;
            if (slug_keeps(text::decode(lowered, j))) out.append(lowered, start, j - start);
        }
    }
    return out;
}

// Strips the prefix only when all its parts are there: "US: Music Choice Jazz" gives "Jazz", while
// "US: Jazz" stays whole. A name that is nothing but the prefix gives an empty string.
std::string mc_display_name(std::string_view name) {
    std::string_view candidate = name;
    if (text::starts_with_ascii_ci(name, kUsPrefix)) {
        std::string_view rest = text::trim_ascii_start(name.substr(kUsPrefix.size()));
        if (rest.starts_with(':')) {
            rest = text::trim_ascii_start(rest.substr(1));
            if (text::starts_with_ascii_ci(rest, kMusicChoice))
                candidate = text::trim_ascii_start(rest.substr(kMusicChoice.size()));
        }
    }
    return std::string(text::trim_unicode(candidate));
}

std::string category_display(std::string_view name) {
    // Split left to right, as separators may overlap (" | | "); the last piece with text wins.
    std::string_view last;
    std::size_t begin = 0;
    while (true) {
        const std::size_t sep = name.find(kCategorySeparator, begin);
        const std::string_view piece =
            text::trim_unicode(name.substr(begin, sep == std::string_view::npos ? sep : sep - begin));
        if (!piece.empty()) last = piece;
        if (sep == std::string_view::npos) break;
        begin = sep + kCategorySeparator.size();
    }
    // With no piece holding text the whole name is used, so " | " comes back as "|".
    return std::string(last.empty() ? text::trim_unicode(name) : last);
}

bool is_music_choice(std::string_view name) {
    return lower(name).find("music choice") != std::string::npos;
}

std::string_view classify_category(std::string_view name) {
    const std::string lowered = lower(name);
    // Tested first, so a name holding both words, such as "Sirius Music", is classed "sxm".
    if (lowered.find("sirius") != std::string::npos) return "sxm";
    if (lowered.find("music") != std::string::npos) return "mc";
    return "other";
}

std::string crowd_key(std::string_view name, std::string_view url) {
    const std::string_view trimmed = text::trim_unicode(url);
    // Music Choice copies of one channel share a key whatever stream URL each provider gives them.
    if (trimmed.empty() || is_music_choice(name)) return std::string(text::trim_unicode(lower(name)));
    std::uint64_t hash = kFnv64Offset;
    for (const char c : trimmed) {
        // FNV-1a: the byte goes in before the multiplication, which wraps modulo 2^64. Without the
        // cast a negative char would flip the upper bits as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnv64Prime;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key(kCrowdKeyPrefix);
    // Highest four bits first with leading zeros kept, so the key is 18 characters long whatever
    // the hash.
    for (int shift = 60; shift >= 0; shift -= 4)
        key += kHex[(hash >> shift) & 0xF];
    return key;
}

} // namespace marlune
