// Feeds arbitrary method and params bytes to the entry point; every answer must be one JSON value
// and every code one of the four the entry point defines.
#include "marlune.h"

#include "marlune-core/json.h"
#include "marlune-core/text.h"
#include "marlune-ffi/dispatch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The position in this table is the selector byte: 0 picks track.resolve and 29 picks
// core.version. Inserting or reordering entries changes which method a saved input reaches.
const char *const kMethods[] = {"track.resolve",
                                "track.titlesAgree",
                                "track.shazamIsLive",
                                "channel.xmSlug",
                                "channel.mcDisplayName",
                                "channel.categoryDisplay",
                                "channel.isMusicChoice",
                                "channel.toSkip",
                                "channel.toSkipIndex",
                                "channel.sxmCanonicalOrder",
                                "channel.sxmGenres",
                                "channel.bestLogoUrl",
                                "channel.stableHash",
                                "channel.crowdKey",
                                "category.classify",
                                "sxm.absoluteImageUrl",
                                "sxm.parseLookAround",
                                "xm.parseFeed",
                                "m3u.parse",
                                "lyrics.parseLrc",
                                "epg.parse",
                                "radio.mapStations",
                                "redact.url",
                                "redact.deviceId",
                                "redact.scrubLog",
                                "sonos.rooms",
                                "sonos.takeover",
                                "sonos.groupPlan",
                                "xml.escape",
                                "core.version"};

// A tiny structural check: balanced brackets outside strings, well-formed strings, nothing after the value.
bool looks_like_one_json_value(const char *s) {
    // Braces and brackets share one counter. seen turns true once a value at depth 0 has begun or
    // closed, so a second string or container after it is refused, as in {}[].
    int depth = 0;
    bool in_string = false, seen = false;
    for (const char *p = s; *p; ++p) {
        const char c = *p;
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped character, so \" does not end the string. A backslash just
                // before the terminator returns here, or the loop's own ++p would step past the
                // end.
                if (!*++p) return false;
            } else if (c == '"') {
                in_string = false;
                if (depth == 0) seen = true;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                // JSON wants control characters escaped inside strings. The cast keeps UTF-8 bytes
                // from 0x80 up from counting as negative where char is signed.
                return false;
            }
            continue;
        }
        if (c == '"') {
            if (depth == 0 && seen) return false;
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (depth == 0 && seen) return false;
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth < 0) return false;
            if (depth == 0) seen = true;
        } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            return false; // answers are compact
        } else if (depth == 0) {
            // Characters of a bare number or word such as null land here one by one; within a
            // container they pass unchecked.
            seen = true;
        }
    }
    return depth == 0 && !in_string && seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Without a first byte there is no selector to read.
    if (size == 0) return 0;
    // First byte picks a known method (or, above 29, takes the method name from the input).
    std::string method;
    std::string params;
    const std::size_t pick = data[0];
    if (pick < std::size(kMethods)) {
        method = kMethods[pick];
        params.assign(reinterpret_cast<const char *>(data + 1), size - 1);
    } else {
        // For the bytes 200, a, b, newline, {, } the newline is at index 3, so the method is "ab"
        // and the params are "{}". With no newline, cut equals size and the params stay empty.
        const auto *nl = static_cast<const std::uint8_t *>(std::memchr(data + 1, '\n', size - 1));
        const std::size_t cut = nl ? static_cast<std::size_t>(nl - data) : size;
        method.assign(reinterpret_cast<const char *>(data + 1), cut - 1);
        if (cut < size) params.assign(reinterpret_cast<const char *>(data + cut + 1), size - cut - 1);
    }
    // Not one of the accepted codes, so a call that leaves it unset aborts below.
    std::int32_t code = 12345;
    // The C strings end at the first zero byte, whereas dispatch_fast below gets the whole
    // std::string.
    char *answer = marlune_dispatch(method.c_str(), params.c_str(), &code);
    if (!answer) std::abort();
    if (code != 0 && code != -32001 && code != -32601 && code != -32063) std::abort();
    if (!looks_like_one_json_value(answer)) std::abort();
    if (code == -32063) std::abort(); // a panic is a bug in the core

    // Whatever the one-pass reader accepts, it must answer exactly as the full reader does.
    if (marlune::text::is_valid_utf8(params)) {
        // An empty result means the fast reader declined, and nothing is compared. Otherwise the
        // full parser must accept the same params, and code and text must match exactly.
        if (const auto fast = marlune::ffi::dispatch_fast(method, params)) {
            const auto doc = marlune::json::Document::parse(params);
            if (!doc.ok()) std::abort();
            const auto full = marlune::ffi::dispatch(method, doc.root());
            if (fast->code != full.code || fast->text != full.text) std::abort();
        }
    }
    // The answer is ours to release, after its last use.
    marlune_free_string(answer);
    return 0;
}
