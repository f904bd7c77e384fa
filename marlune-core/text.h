#pragma once
// Unicode helpers shared by the rules. Every input is valid UTF-8 (the JSON reader guarantees it).

#include <string>
#include <string_view>

namespace marlune::text {

bool is_valid_utf8(std::string_view s);

// Decodes the scalar value starting at byte i and moves i past it.
char32_t decode(std::string_view s, std::size_t &i);
void append_utf8(std::string &out, char32_t c);

// The core white-space set: U+0009..U+000D, U+001C..U+001F, U+0020, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000 (not U+0085).
bool is_core_space(char32_t c);
// The Unicode White_Space property (includes U+0085, excludes U+001C..U+001F).
bool is_unicode_space(char32_t c);
bool is_ascii_space(char32_t c);

std::string_view trim_core(std::string_view s);
std::string_view trim_unicode(std::string_view s);
std::string_view trim_ascii_start(std::string_view s);
bool is_blank_core(std::string_view s);

// Full lower-case mapping, character by character (one character may become several).
std::string to_lower(std::string_view s);
void append_lower(std::string &out, char32_t c);
// The full upper/lower mapping of one character when it is exactly one character, else the character.
char32_t upper_single(char32_t c);
char32_t lower_single(char32_t c);

bool is_alphabetic(char32_t c);
// General categories Nd, Nl, No.
bool is_numeric(char32_t c);

bool starts_with_ascii_ci(std::string_view s, std::string_view prefix);

} // namespace marlune::text
