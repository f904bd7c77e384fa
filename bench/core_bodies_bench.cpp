// Cost of the body-parsing and redaction methods on inputs of realistic size, through the entry point.
#include "marlune.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// Escapes a JSON text so that it can sit inside a JSON string.
std::string quoted(const std::string &s) {
    // Wraps the text in its own quotes, so a caller appends the result straight after a key's
    // colon: a"b becomes "a\"b". Only quotes, backslashes and newlines are escaped, so a body
    // holding other control characters, such as tabs, would not come out as valid JSON.
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        // A newline needs a replacement, not a prefix, so the raw character is skipped after its
        // two-character escape is written.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// The params are complete before the loop starts, so the timing covers the call, the error check
// and the freeing of the answer, but not the building of the body.
void run(benchmark::State &state, const char *method, const std::string &params) {
    for (auto _ : state) {
        // Reset to a non-zero value on each pass, so success counts only when the call itself
        // writes 0.
        std::int32_t code = 1;
        char *answer = marlune_dispatch(method, params.c_str(), &code);
        // The answer doubles as the error text here, so it has to be read before it is freed
        // below.
        if (code != 0) state.SkipWithError(answer);
        benchmark::DoNotOptimize(answer);
        marlune_free_string(answer);
    }
}

void EpgParse500(benchmark::State &state) {
    std::string body = R"({"epg_listings":[)";
    for (int i = 0; i < 500; ++i) {
        if (i) body += ',';
        // Half-hour slots laid end to end: entry 1 starts at 1700001800 and stops at 1700003600,
        // where entry 2 starts. The start is written as a JSON string and the stop as a number, so
        // both forms get parsed.
        const std::int64_t start = 1700000000 + i * 1800;
        body +=
            R"({"id":")" + std::to_string(i) +
            R"(","title":"TW9ybmluZyBTaG93IHdpdGggYSBsb25nZXIgdGl0bGU=",)" +
            R"("description":"TmV3cywgbXVzaWMgYW5kIGNhbGxzIGZyb20gbGlzdGVuZXJzIGFjcm9zcyB0aGUgY291bnRyeS4K",)" +
            R"("lang":"en","start_timestamp":")" + std::to_string(start) + R"(","stop_timestamp":)" +
            std::to_string(start + 1800) + "}";
    }
    body += "]}";
    run(state, "epg.parse", R"({"nowSec":1700000000,"body":)" + quoted(body) + "}");
}

void XmParseFeed500(benchmark::State &state) {
    std::string body = R"({"results":[)";
    for (int i = 0; i < 500; ++i) {
        if (i) body += ',';
        // The channel number wraps at 450, so results 450 to 499 repeat channels 0 to 49 with
        // different track ids.
        body +=
            R"({"channelId":"channel)" + std::to_string(i % 450) +
            R"(","timestamp":"2024-05-01T10:00:00Z","track":{"id":"t)" + std::to_string(i) +
            R"(","title":"Some Song Title","artists":["First Artist","Second Artist"]},)" +
            R"("spotify":{"id":"sp","albumImageLarge":"https://i.example/l.jpg","albumImageMedium":"https://i.example/m.jpg"}})";
    }
    body += "]}";
    run(state, "xm.parseFeed", R"({"body":)" + quoted(body) + "}");
}

void RadioMapStations5000(benchmark::State &state) {
    std::string body = "[";
    for (int i = 0; i < 5000; ++i) {
        if (i) body += ',';
        // Counting from 100000 keeps the last part of the id at six digits, 100000 to 104999, so
        // each station has a distinct id of equal length.
        body +=
            R"({"changeuuid":"c","stationuuid":"9617a958-0601-11e8-ae97-)" + std::to_string(100000 + i) +
            R"(","name":"Station )" + std::to_string(i) +
            R"(","url":"http://s.example/pls","url_resolved":"http://s.example/stream.mp3",)" +
            R"("homepage":"http://s.example/","favicon":"http://s.example/icon.png",)" +
            R"("tags":"pop,rock,jazz,news,talk","country":"United States of America","countrycode":"US",)" +
            R"("votes":12,"codec":"MP3","bitrate":128,"geo_lat":null})";
    }
    body += "]";
    run(state, "radio.mapStations",
        R"({"month":6,"filterDefault":false,"limit":0,"body":)" + quoted(body) + "}");
}

void RedactScrubLog(benchmark::State &state) {
    std::string secrets = "[";
    std::string message;
    for (int i = 0; i < 20; ++i) {
        const std::string secret = "s3cret-value-" + std::to_string(i);
        secrets += (i ? ",\"" : "\"") + secret + "\"";
        message += "step " + std::to_string(i) + " failed for " + secret + " at http://10.0.0." +
                   std::to_string(i) + ":8080/live/user/pass/1.ts?token=abc resolve host \"h.example\" ";
    }
    secrets += "]";
    while (message.size() < 2000)
        message += "padding text ";
    // The twenty steps come to 2,270 characters, so the cut falls inside step 17, and secrets 18
    // and 19 are listed without occurring in the message. Cutting before quoted() runs means no
    // escape sequence can be split.
    message.resize(2000);
    run(state, "redact.scrubLog", R"({"secrets":)" + secrets + R"(,"message":)" + quoted(message) + "}");
}

void SonosRooms32(benchmark::State &state) {
    std::string body = "<ZoneGroupState><ZoneGroups>";
    for (int g = 0; g < 8; ++g) {
        body += R"(<ZoneGroup Coordinator="RINCON_)" + std::to_string(g * 4) + R"(01400" ID="g)" +
                std::to_string(g) + R"(">)";
        for (int m = 0; m < 4; ++m) {
            // Numbers members across groups: group 2 holds 8 to 11, and its coordinator, g * 4 =
            // 8, is its own first member.
            const int n = g * 4 + m;
            body += R"(<ZoneGroupMember UUID="RINCON_)" + std::to_string(n) +
                    R"(01400" Location="http://192.168.1.)" + std::to_string(10 + n) +
                    R"(:1400/xml/device_description.xml" ZoneName="Room )" + std::to_string(n) +
                    R"(" SoftwareVersion="79.1-56030" Invisible="0"/>)";
        }
        body += "</ZoneGroup>";
    }
    body += "</ZoneGroups></ZoneGroupState>";
    run(state, "sonos.rooms", R"({"body":)" + quoted(body) + "}");
}

} // namespace

BENCHMARK(EpgParse500)->Unit(benchmark::kMicrosecond);
BENCHMARK(XmParseFeed500)->Unit(benchmark::kMicrosecond);
BENCHMARK(RadioMapStations5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RedactScrubLog)->Unit(benchmark::kMicrosecond);
BENCHMARK(SonosRooms32)->Unit(benchmark::kMicrosecond);
