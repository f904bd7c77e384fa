/*
 * Turns raw guide listings into programmes with readable text and numeric times. parse_epg drives
 * it: it reads both timestamps, drops listings that are malformed or already over, and has
 * epg_decode produce the title and description. epg_decode tries Base64 first and falls back to
 * the text as it came. No state outlives a call, and text that cannot be parsed is reported as an
 * empty optional.
 */
#include "marlune-core/epg.h"

#include "marlune-core/text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

namespace marlune {

namespace {

constexpr auto kBase64Values = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 26; ++i) {
        t['A' + i] = static_cast<std::int8_t>(i);
        t['a' + i] = static_cast<std::int8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        t['0' + i] = static_cast<std::int8_t>(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    return t;
}();

int base64_value(unsigned char c) {
    return kBase64Values[c];
}

} // namespace

std::optional<std::string> base64_decode_default(std::string_view text) {
    // Every four characters give at most three bytes; written through an index, trimmed at the end.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t len = 0;
    std::uint32_t acc = 0;
    // States 0 to 3 count the characters held of the current group; 4 means one '=' after two
    // characters with a second still due; 5 means the padding is complete.
    int state = 0;
    const auto emit = [&](unsigned shift) { out[len++] = static_cast<char>((acc >> shift) & 0xFF); };
    const auto done = [&] {
        out.resize(len);
        // out is captured by reference, so without the move this would copy the string.
        return std::move(out);
    };
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const int v = base64_value(c);
        if (v >= 0) {
            switch (state) {
            case 0:
                acc = static_cast<std::uint32_t>(v);
                state = 1;
                break;
            case 1:
            case 2:
                acc = acc * 64 + static_cast<std::uint32_t>(v);
                ++state;
                break;
            case 3:
                acc = acc * 64 + static_cast<std::uint32_t>(v);
                emit(16), emit(8), emit(0);
                state = 0;
                break;
            default:
                return std::nullopt;
            }
        } else if (c == '=') {
            switch (state) {
            case 2:
                // Two characters hold 12 bits, a byte and four spare bits: "QQ" is 16 * 64 + 16 =
                // 1040, and 1040 >> 4 is 65, the letter A.
                emit(4);
                state = 4;
                break;
            case 3:
                emit(10), emit(2);
                state = 5;
                break;
            case 4:
                state = 5;
                break;
            default:
                return std::nullopt;
            }
        }
    }
    switch (state) {
    case 0:
    case 5:
        return done();
    case 2:
        emit(4);
        return done();
    case 3:
        emit(10), emit(2);
        return done();
    default:
        // A single character left over has too few bits for a byte, and "QQ=" lacks its second
        // '=', though "QQ" alone passes.
        return std::nullopt;
    }
}

std::optional<std::int64_t> to_long_or_null(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulate towards the sign so the most negative value parses without overflow.
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (negative) {
            // Division truncates towards zero, which makes the bound exact: after
            // -922337203685477580 the digit 8 is accepted and gives the minimum, while 9 is
            // refused.
            if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
            value = value * 10 - digit;
        } else {
            if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return value;
}

std::string shortest_decimal(double value) {
    // Fixed notation of the largest double needs 309 digits, of the smallest subnormal 326 characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // to_chars writes no terminating zero, so the length comes from result.ptr.
    return std::string(buffer, result.ptr);
}

std::string epg_decode(std::string_view text) {
    if (const auto bytes = base64_decode_default(text)) {
        // Plain words such as "Jazz" pass the lenient decoder; when the bytes are not UTF-8 the text
        // was not Base64 in the first place, so it is shown as it came.
        if (text::is_valid_utf8(*bytes)) return std::string(text::trim_core(*bytes));
    }
    // "Jazz" ends up here: it decodes to the bytes 25 AC F3, and AC cannot start a UTF-8
    // character.
    return std::string(text::trim_core(text));
}

std::vector<EpgProgramme> parse_epg(const std::vector<EpgListing> &listings, std::int64_t now_sec) {
    std::vector<EpgProgramme> programmes;
    for (const EpgListing &listing : listings) {
        const auto end = to_long_or_null(listing.stop_timestamp);
        if (!end) continue;
        const auto start = to_long_or_null(listing.start_timestamp);
        if (!start) continue;
        // A programme ending exactly now counts as over.
        if (*end <= now_sec) continue;
        std::string title = epg_decode(listing.title);
        if (title.empty()) continue;
        // The description is decoded only for listings that are kept, and these stay in input
        // order.
        programmes.push_back({std::move(title), epg_decode(listing.description), *start, *end});
    }
    return programmes;
}

} // namespace marlune
