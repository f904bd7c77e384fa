/*
 * Turns the text of an LRC file into a time-sorted list of lines. parse_lrc walks the body line by
 * line, peels the bracketed tags off the front and gives each one to time_tag, which reads its
 * numbers through read_unsigned. The offset is state carried from line to line, so a tag changes
 * its own line and those after it, not the ones already stored. Each time then passes through
 * shifted on its way into the list.
 */
#include "marlune-core/lyrics.h"

#include "marlune-core/epg.h"
#include "marlune-core/text.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace marlune {

namespace {

// An optional "+" then one or more ASCII digits; nothing when the value leaves max.
std::optional<std::uint64_t> read_unsigned(std::string_view s, std::uint64_t max, bool allow_plus = true) {
    if (allow_plus && !s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value can't pass max or wrap. With max 59, "59" passes
        // because 5 is not above (59 - 9) / 10, and "60" fails because 6 is above 59 / 10. Needs
        // max to be at least 9, or the subtraction would wrap.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Milliseconds of a [mm:ss.xx] tag. Times are kept within the signed 64-bit range so that adding the
// offset stays defined; a minute count beyond it is not a time tag.
std::optional<std::int64_t> time_tag(std::string_view tag) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::size_t colon = tag.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto minutes = read_unsigned(text::trim_unicode(tag.substr(0, colon)), kMax);
    if (!minutes) return std::nullopt;
    const std::string_view after = tag.substr(colon + 1);
    const std::size_t cut = after.find_first_of(".:");
    // Seconds stop at 59, while minutes may be any count that fits, so "75:10" is a valid tag.
    const auto seconds = read_unsigned(text::trim_unicode(after.substr(0, cut)), 59);
    if (!seconds) return std::nullopt;
    std::uint64_t fraction_ms = 0;
    if (cut != std::string_view::npos) {
        const std::string_view digits = text::trim_unicode(after.substr(cut + 1));
        if (digits.empty() || digits.size() > 3) return std::nullopt;
        const auto fraction = read_unsigned(digits, 999, false);
        if (!fraction) return std::nullopt;
        // Scales by the number of digits written: "5" is 500 ms, "05" is 50 ms and "005" is 5 ms.
        // So 01:02.5 gives 60000 + 2000 + 500 = 62500.
        fraction_ms = *fraction * (digits.size() == 1 ? 100 : digits.size() == 2 ? 10 : 1);
    }
    if (*minutes > (kMax - *seconds * 1000 - fraction_ms) / 60000) return std::nullopt;
    return static_cast<std::int64_t>(*minutes * 60000 + *seconds * 1000 + fraction_ms);
}

// max(time + offset, 0) without leaving the representable range.
std::uint64_t shifted(std::int64_t time, std::int64_t offset) {
    const auto t = static_cast<std::uint64_t>(time);
    if (offset >= 0) return t + static_cast<std::uint64_t>(offset);
    // Adds 1 before negating because the lowest 64-bit value has no positive counterpart; -500
    // becomes 499 + 1 = 500.
    const std::uint64_t back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
    return t > back ? t - back : 0;
}

} // namespace

std::vector<LrcLine> parse_lrc(std::string_view body) {
    std::vector<LrcLine> lines;
    std::int64_t offset = 0;
    std::size_t pos = 0;
    // The bound includes body.size() so that a last line without a line feed is read; pos then
    // moves to size + 1, which ends the loop.
    while (pos <= body.size()) {
        const std::size_t lf = body.find('\n', pos);
        std::string_view line =
            body.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        pos = lf == std::string_view::npos ? body.size() + 1 : lf + 1;
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        std::string_view rest = line;
        std::vector<std::int64_t> times;
        while (rest.starts_with('[')) {
            const std::size_t close = rest.find(']', 1);
            if (close == std::string_view::npos) break;
            const std::string_view tag = rest.substr(1, close - 1);
            if (const auto ms = time_tag(tag)) {
                times.push_back(*ms);
            } else if (tag.starts_with("offset:")) {
                // An offset that can't be read resets the value to 0 instead of keeping the
                // earlier one.
                offset = to_long_or_null(text::trim_unicode(tag.substr(7))).value_or(0);
            } else {
                // Any other tag ends the tag run and stays in the text. A line such as [ar:Name]
                // therefore has no times and is skipped below.
                break;
            }
            rest.remove_prefix(close + 1);
        }
        if (times.empty()) continue;
        const std::string_view words = text::trim_unicode(rest);
        // A repeated line carries several times, so its words are stored once for each. Words may
        // be empty, which leaves a timed blank line.
        for (const std::int64_t t : times)
            lines.push_back({std::string(words), shifted(t, offset)});
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LrcLine &a, const LrcLine &b) { return a.timeMs < b.timeMs; });
    return lines;
}

} // namespace marlune
