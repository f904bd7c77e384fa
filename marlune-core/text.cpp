/*
 * Checks, decodes, encodes, trims and case-maps UTF-8 text. The decoder does no checking, so text
 * must first have passed is_valid_utf8 or come from a source that guarantees as much. The trimmers
 * return views into their argument, which must outlive them; two of them share one loop and differ
 * only in their space test. Case mapping does ASCII by arithmetic and hands the rest to ICU, one
 * character at a time.
 */
#include "marlune-core/text.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace marlune::text {

bool is_valid_utf8(std::string_view s) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // Sixteen or eight ASCII bytes at a time: most texts are mostly ASCII.
#if defined(__SSE2__)
        if (n - i >= 16 &&
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i))) == 0) {
            i += 16;
            continue;
        }
#endif
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            // Bytes of 0x80 and up have their top bit set, so one mask tests all eight in either
            // byte order; memcpy allows any alignment.
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        // The smallest value that needs len bytes, kept so that longer forms than necessary can be
        // refused below.
        char32_t min;
        char32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        // Since i < n the subtraction cannot wrap, and a character cut off by the end is refused
        // before its bytes are read.
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // E0 80 80 decodes to 0, under its min of 0x800; ED A0 80 gives the surrogate 0xD800; F4
        // 90 80 80 gives 0x110000. All three are refused.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Needs i < s.size(). The lead byte alone sets the length, and continuation bytes are masked
// without a check.
char32_t decode(std::string_view s, std::size_t &i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

// U+00E9 takes the two-byte branch: 0xC0 | 3 is C3 and 0x80 | 0x29 is A9. Surrogates and values
// above 0x10FFFF are not refused here.
void append_utf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_ascii_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}

bool is_core_space(char32_t c) {
    if (c <= 0x20) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    if (c < 0xA0) return false;
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_unicode_space(char32_t c) {
    if (c < 0x80) return is_ascii_space(c);
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// Decodes the last scalar value that ends at byte end.
char32_t decode_back(std::string_view s, std::size_t &end) {
    // Needs end > 0. For 61 C2 A0 with end 3, A0 is a continuation byte, so start steps back to 1;
    // U+00A0 is returned and end becomes 1.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
        --start;
    std::size_t i = start;
    const char32_t c = decode(s, i);
    end = start;
    return c;
}

template <typename IsSpace> std::string_view trim_with(std::string_view s, IsSpace is_space) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t next = begin;
        if (!is_space(decode(s, next))) break;
        begin = next;
    }
    std::size_t end = s.size();
    // Stopping at begin turns an all-space text into an empty view. begin sits on a character
    // boundary, so stepping back does not cross it.
    while (end > begin) {
        std::size_t prev = end;
        if (!is_space(decode_back(s, prev))) break;
        end = prev;
    }
    return s.substr(begin, end - begin);
}

} // namespace

std::string_view trim_core(std::string_view s) {
    return trim_with(s, is_core_space);
}
std::string_view trim_unicode(std::string_view s) {
    return trim_with(s, is_unicode_space);
}

std::string_view trim_ascii_start(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_ascii_space(static_cast<unsigned char>(s[i])))
        ++i;
    return s.substr(i);
}

bool is_blank_core(std::string_view s) {
    return trim_core(s).empty();
}

namespace {

using CaseMap = int32_t (*)(UChar *, int32_t, const UChar *, int32_t, const char *, UErrorCode *);

// Maps one character with ICU's full (context-free for a lone character) case mapping.
std::u32string map_one(char32_t c, CaseMap map) {
    UChar src[2];
    int32_t src_len = 0;
    U16_APPEND_UNSAFE(src, src_len, static_cast<UChar32>(c));
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale is ICU's root, so results do not depend on the machine's language settings.
    // A result over 8 units counts as a failure, and the character is returned unchanged.
    const int32_t n = map(dst, 8, src, src_len, "", &status);
    std::u32string out;
    if (U_FAILURE(status) || n > 8) {
        out.push_back(c);
        return out;
    }
    for (int32_t i = 0; i < n;) {
        UChar32 cp;
        U16_NEXT(dst, i, n, cp);
        out.push_back(static_cast<char32_t>(cp));
    }
    return out;
}

} // namespace

void append_lower(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return;
    }
    for (char32_t m : map_one(c, u_strToLower))
        append_utf8(out, m);
}

// Characters are mapped without their neighbours, so a capital sigma at the end of a word becomes
// σ, not the final form.
std::string to_lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();)
        append_lower(out, decode(s, i));
    return out;
}

char32_t upper_single(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
    // U+00DF maps to SS, two characters, so it comes back as itself.
    const auto m = map_one(c, u_strToUpper);
    return m.size() == 1 ? m[0] : c;
}

char32_t lower_single(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    const auto m = map_one(c, u_strToLower);
    return m.size() == 1 ? m[0] : c;
}

bool is_alphabetic(char32_t c) {
    // Setting bit 0x20 folds A-Z onto a-z; @ becomes 0x60 and [ becomes 0x7B, both just outside
    // the range.
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Only A-Z is folded; other bytes must match exactly, so É and é differ. An empty prefix matches
// any text.
bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a += 32;
        if (b >= 'A' && b <= 'Z') b += 32;
        if (a != b) return false;
    }
    return true;
}

} // namespace marlune::text
