#include "marlune-core/redact.h"

#include "marlune-core/text.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace marlune {

namespace {

constexpr std::string_view kMask = "***";
// Counted in UTF-16 units, not bytes, so the logged text may take more than 2000 bytes.
constexpr std::size_t kLogLimitUnits = 2000;

// Query keys whose values are credentials: provider logins, device ids and tokens, the media
// server's token, and the personal media server's token and password.
constexpr std::array<std::string_view, 9> kSecretQueryKeys = {
    "username", "password", "user", "pass", "device_id", "token", "x-plex-token", "t", "p",
};

// Path segments that are followed by up to two masked ones. Like the query keys above, entries
// must be lower-case, because they are compared with lower-cased text.
constexpr std::array<std::string_view, 3> kMaskingSegments = {"live", "movie", "series"};

template <std::size_t N> bool contains(const std::array<std::string_view, N> &table, std::string_view s) {
    return std::find(table.begin(), table.end(), s) != table.end();
}

// UTF-8 with each ill-formed sequence (its maximal subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char b = at(i);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        std::size_t need;
        // Bounds for the first continuation byte. The special cases below refuse overlong forms
        // (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
        unsigned char lower = 0x80, upper = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool whole = true;
        for (std::size_t k = 0; k < need; ++k, ++j) {
            if (j >= bytes.size() || at(j) < lower || at(j) > upper) {
                whole = false;
                break;
            }
            // The narrowed range applies to the first continuation byte alone; later ones take the
            // full 80 to BF.
            lower = 0x80, upper = 0xBF;
        }
        if (whole)
            out.append(bytes, i, j - i);
        else
            out += kReplacement;
        // After a failure j is at the byte that didn't fit, which is then read afresh. E2 82 41
        // gives one replacement character and then "A", so the letter isn't swallowed.
        i = j;
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gathers all bytes before checking the UTF-8, since one character may span several escapes, as in
// %C3%A9. An incomplete or non-hex escape stays as written, and "+" is not turned into a space.
std::string percent_decode(std::string_view s) {
    std::string bytes;
    bytes.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            bytes += s[i];
        }
    }
    return utf8_lossy(bytes);
}

// Keeps empty pieces and gives at least one piece even for empty input; callers decide what to do
// with blanks. The views point into s.
std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = s.find(separator, pos);
        pieces.push_back(s.substr(pos, hit == std::string_view::npos ? std::string_view::npos : hit - pos));
        if (hit == std::string_view::npos) return pieces;
        pos = hit + 1;
    }
}

std::size_t utf16_units(char32_t c) {
    return c >= 0x10000 ? 2 : 1;
}

// The longest prefix of at most max_units UTF-16 units made of whole characters.
std::string_view head_units(std::string_view s, std::size_t max_units) {
    std::size_t units = 0, i = 0;
    while (i < s.size()) {
        std::size_t next = i;
        const std::size_t u = utf16_units(text::decode(s, next));
        // A character that needs two units is left out whole when one unit remains: with a limit
        // of 4, three letters and an emoji give the three letters.
        if (units + u > max_units) break;
        units += u;
        i = next;
    }
    return s.substr(0, i);
}

std::size_t count_units(std::string_view s) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();)
        units += utf16_units(text::decode(s, i));
    return units;
}

std::size_t char_length(std::string_view s, std::size_t i) {
    std::size_t next = i;
    text::decode(s, next);
    return next - i;
}

// Needs pos to be at most s.size(), or the subtraction wraps. Only ASCII letters are folded; other
// bytes must match exactly. An empty needle matches everywhere.
bool ascii_ci_equal_at(std::string_view s, std::size_t pos, std::string_view needle) {
    if (s.size() - pos < needle.size()) return false;
    for (std::size_t k = 0; k < needle.size(); ++k) {
        char a = s[pos + k], b = needle[k];
        if (a >= 'A' && a <= 'Z') a += 32;
        if (b >= 'A' && b <= 'Z') b += 32;
        if (a != b) return false;
    }
    return true;
}

// Makes one pass per secret, each over the result of the pass before, so the order of the list
// matters. No secret may be empty: it would match without moving i and the loop would not end.
// scrub_log filters the list for this.
std::string mask_secrets(std::string_view s, const std::vector<std::string_view> &secrets) {
    std::string current(s);
    for (const std::string_view secret : secrets) {
        std::string out;
        out.reserve(current.size());
        for (std::size_t i = 0; i < current.size();) {
            if (ascii_ci_equal_at(current, i, secret)) {
                out += kMask;
                i += secret.size();
            } else {
                const std::size_t n = char_length(current, i);
                out.append(current, i, n);
                i += n;
            }
        }
        current = std::move(out);
    }
    return current;
}

bool is_url_end(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string redact_urls(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::string_view rest = s.substr(i);
        if (rest.starts_with("http://") || rest.starts_with("https://")) {
            std::size_t end = i;
            // The URL runs to the next ASCII whitespace, so a bracket or quote right after it is
            // handled as part of it.
            while (end < s.size() && !is_url_end(s[end]))
                ++end;
            out += redact_url(s.substr(i, end - i));
            i = end;
        } else {
            const std::size_t n = char_length(s, i);
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}

std::string mask_resolver_hosts(std::string_view s) {
    static constexpr std::string_view kOpening = "resolve host \"";
    static constexpr std::string_view kReplacement = "resolve host \"***\"";
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s.substr(i).starts_with(kOpening)) {
            const std::size_t from = i + kOpening.size();
            const std::size_t close = s.find('"', from);
            // Without a closing quote, or with nothing between the quotes, the text is copied
            // unchanged.
            if (close != std::string_view::npos && close > from) {
                out += kReplacement;
                i = close + 1;
                continue;
            }
        }
        const std::size_t n = char_length(s, i);
        out.append(s, i, n);
        i += n;
    }
    return out;
}

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Length of a dotted quad starting at i, or 0.
std::size_t ipv4_length(std::string_view s, std::size_t i) {
    std::size_t pos = i;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (pos >= s.size() || s[pos] != '.') return 0;
            ++pos;
        }
        std::size_t digits = 0;
        while (digits < 3 && pos < s.size() && is_digit(s[pos]))
            ++pos, ++digits;
        if (digits == 0) return 0;
    }
    // A word byte right after the last group rejects the match: in 1.2.3.4567 the fourth group
    // takes 456 and the 7 remains.
    if (pos < s.size() && is_word_byte(s[pos])) return 0;
    return pos - i;
}

std::string mask_ipv4(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (is_digit(s[i]) && (i == 0 || !is_word_byte(s[i - 1]))) {
            if (const std::size_t n = ipv4_length(s, i)) {
                out += kMask;
                i += n;
                continue;
            }
        }
        const std::size_t n = char_length(s, i);
        out.append(s, i, n);
        i += n;
    }
    return out;
}

} // namespace

// Takes the URL apart, drops the fragment and login part, masks and then rebuilds it. Path and
// query come out percent-decoded and are not encoded again, so the result is for reading and may
// not parse back into the same parts.
std::string redact_url(std::string_view input) {
    if (text::is_blank_core(input)) return "<none>";
    std::string_view url = input.substr(0, input.find('#'));
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return "<redacted-url>";
    const std::string_view scheme = url.substr(0, scheme_end);
    const std::string_view after = url.substr(scheme_end + 3);
    // npos is the largest value, so the minimum picks whichever mark exists and stays npos when
    // neither does.
    const std::size_t authority_end = std::min(after.find('/'), after.find('?'));
    const std::string_view authority = after.substr(0, authority_end);
    std::string_view path, query;
    bool has_query = false;
    if (authority_end != std::string_view::npos) {
        const std::string_view tail = after.substr(authority_end);
        const std::size_t question = tail.find('?');
        path = tail.substr(0, question);
        if (question != std::string_view::npos) {
            has_query = true;
            query = tail.substr(question + 1);
        }
    }

    std::string_view host = authority;
    // Cuts at the last "@", so a password that itself contains "@" goes completely.
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    std::optional<std::int32_t> port;
    if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        const std::string_view digits = host.substr(colon + 1);
        // Only an all-digit tail counts as a port. A bracketed IPv6 host such as [::1] ends in
        // "1]" and therefore stays whole.
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(), is_digit)) {
            std::int64_t value = 0;
            for (const char c : digits) {
                value = value * 10 + (c - '0');
                // Stops as soon as the value leaves the 32-bit range, long before the 64-bit one
                // could overflow. Such a port is left out of the result, though the host is still
                // cut at the colon.
                if (value > std::numeric_limits<std::int32_t>::max()) break;
            }
            if (value <= std::numeric_limits<std::int32_t>::max()) port = static_cast<std::int32_t>(value);
            host = host.substr(0, colon);
        }
    }

    std::vector<std::string> segments;
    // Decodes before the comparison below, so %6Cive is recognised as live. Empty pieces are
    // dropped, which folds repeated slashes into one.
    for (const std::string_view piece : split(path, '/'))
        if (!piece.empty()) segments.push_back(percent_decode(piece));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (!contains(kMaskingSegments, text::to_lower(segments[i]))) continue;
        for (std::size_t k = i + 1; k <= i + 2 && k < segments.size(); ++k)
            segments[k] = kMask;
    }

    std::vector<std::string> pairs;
    if (has_query) {
        std::vector<std::string> seen_keys;
        for (const std::string_view piece : split(query, '&')) {
            const std::size_t eq = piece.find('=');
            std::string key = percent_decode(piece.substr(0, eq));
            // The first occurrence of a decoded key wins and later ones are dropped. The
            // comparison minds letter case, so Token and token both stay, though both are masked.
            if (std::find(seen_keys.begin(), seen_keys.end(), key) != seen_keys.end()) continue;
            // The key decides before the value is looked at. A key without "=" gets an empty
            // value, so "a" is written as "a=".
            const std::string value = contains(kSecretQueryKeys, text::to_lower(key)) ? std::string(kMask)
                                      : eq == std::string_view::npos                  ? std::string()
                                                                     : percent_decode(piece.substr(eq + 1));
            pairs.push_back(key + "=" + value);
            seen_keys.push_back(std::move(key));
        }
    }

    std::string out(scheme);
    out += "://";
    out += host;
    if (port) out += ":" + std::to_string(*port);
    out += '/';
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) out += '/';
        out += segments[i];
    }
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        out += i == 0 ? '?' : '&';
        out += pairs[i];
    }
    return out;
}

// Keeps the first four and last two units of an id longer than six: "abcdefgh" becomes "abcd…gh".
// Shorter ids are masked whole, since those six units would show all of them.
std::string redact_device_id(std::string_view id) {
    if (text::is_blank_core(id)) return "<none>";
    const std::size_t units = count_units(id);
    if (units <= 6) return std::string(kMask);
    std::string out(head_units(id, 4));
    out += "\u2026";
    // The last two units made of whole characters.
    std::size_t start = id.size(), taken = 0;
    while (start > 0) {
        std::size_t prev = start - 1;
        // Steps back over UTF-8 continuation bytes to the start of the character.
        while (prev > 0 && (static_cast<unsigned char>(id[prev]) & 0xC0) == 0x80)
            --prev;
        std::size_t probe = prev;
        const std::size_t u = utf16_units(text::decode(id, probe));
        // A two-unit character fits only if nothing has been taken yet; otherwise the tail stays
        // one unit long.
        if (taken + u > 2) break;
        taken += u;
        start = prev;
    }
    out += id.substr(start);
    return out;
}

std::string scrub_log(std::string_view message, const std::vector<std::string> &secrets) {
    // Views into the caller's secrets, which must stay alive until the last masking pass.
    std::vector<std::string_view> kept;
    for (const std::string &secret : secrets) {
        const std::string_view trimmed = text::trim_core(secret);
        // Very short secrets would match inside ordinary words. This also drops blank ones, which
        // mask_secrets can't handle.
        if (count_units(trimmed) < 3) continue;
        if (std::find(kept.begin(), kept.end(), trimmed) != kept.end()) continue;
        kept.push_back(trimmed);
    }
    // Longest first, so that a secret contained in another doesn't break it up: masking "abc"
    // before "abcdef" would leave "***def".
    std::stable_sort(kept.begin(), kept.end(),
                     [](std::string_view a, std::string_view b) { return count_units(a) > count_units(b); });

    std::string s = mask_secrets(message, kept);
    s = redact_urls(s);
    // Percent-decoding in the URL step can reveal a secret that was encoded in a URL; mask again.
    s = mask_secrets(s, kept);
    s = mask_resolver_hosts(s);
    // redact_url keeps the host, so a dotted quad used as one is masked here, after the URL step.
    s = mask_ipv4(s);
    // Cutting comes last, because an earlier cut could leave part of a secret that no longer
    // matches.
    return std::string(head_units(s, kLogLimitUnits));
}

} // namespace marlune
