// Round trips through the exported entry point, as the application makes them for every row.
#include "marlune.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// Times one method with fixed params. Each answer is freed inside the loop, so its release is part
// of the measured round trip.
void round_trip(benchmark::State &state, const char *method, const std::string &params) {
    std::int32_t code = 0;
    for (auto _ : state) {
        char *answer = marlune_dispatch(method, params.c_str(), &code);
        benchmark::DoNotOptimize(answer);
        marlune_free_string(answer);
    }
    // Checked once after the loop to keep the test out of the timing; the code seen here is the
    // one left by the last call.
    if (code != 0) state.SkipWithError("the method answered an error");
}

// All five sources present, about 400 bytes, as the track resolver sends them.
const std::string kResolveParams =
    R"j({"shazamMatch":{"title":"Blinding Lights","artist":"The Weeknd"},"shazamAgeMs":90000,)j"
    R"j("mcTrack":{"title":"Levitating","artist":"Dua Lipa"},)j"
    R"j("sxmEntry":{"title":"Blinding Lights (Remastered)","artist":"The Weeknd","showName":"Hits"},)j"
    R"j("xmEntry":{"channelId":"siriushits1","track":{"title":"Blinding Lights","artists":["The Weeknd"]},)j"
    R"j("spotify":{"albumImageMedium":"https://i.example/m.jpg","albumImageLarge":"https://i.example/l.jpg"}},)j"
    R"j("epg":{"title":"Morning Hits"}})j";

// Builds the whole playlist first and then escapes it into the params. Group numbers wrap at 40,
// so entry 41 lands in Group 1 again.
std::string playlist(int entries) {
    std::string body = "#EXTM3U\n";
    for (int i = 0; i < entries; ++i) {
        body += "#EXTINF:-1 tvg-id=\"c" + std::to_string(i) + "\" tvg-logo=\"http://logos.example/" +
                std::to_string(i) + ".png\" group-title=\"Group " + std::to_string(i % 40) + "\",Channel " +
                std::to_string(i) + "\nhttp://provider.example:8080/live/user/pass/" + std::to_string(i) +
                ".m3u8\n";
    }
    std::string params = "{\"body\":\"";
    // Newlines and quotes are the only characters in this body that JSON requires to be escaped. A
    // backslash added to the entries above would need a case of its own.
    for (char c : body) {
        if (c == '\n')
            params += "\\n";
        else if (c == '"')
            params += "\\\"";
        else
            params += c;
    }
    return params + "\"}";
}

void BM_TrackResolve(benchmark::State &state) {
    round_trip(state, "track.resolve", kResolveParams);
}
void BM_XmSlug(benchmark::State &state) {
    // The literal becomes a temporary string that lives until round_trip returns, so the pointer
    // taken from it stays valid for the whole loop.
    round_trip(state, "channel.xmSlug", R"({"name":"SiriusXM Hits 1"})");
}
void BM_BestLogoUrl(benchmark::State &state) {
    round_trip(
        state, "channel.bestLogoUrl",
        R"({"name":"Classic Vinyl","logo":"http://logos.example/cv.png","showName":"Morning Drive","showImage":"https://img.example/show.jpg"})");
}
void BM_StableHash(benchmark::State &state) {
    round_trip(state, "channel.stableHash",
               R"({"value":"http://provider.example:8080/live/user/pass/12345.m3u8"})");
}
void BM_M3uParse100k(benchmark::State &state) {
    // Built before round_trip starts its loop, so generating 100,000 entries is not timed.
    const std::string params = playlist(100000);
    round_trip(state, "m3u.parse", params);
    // Counts the escaped JSON params, which are somewhat larger than the raw playlist, so the
    // reported rate is for the text handed to the entry point.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * params.size()));
}

} // namespace

BENCHMARK(BM_TrackResolve);
BENCHMARK(BM_XmSlug);
BENCHMARK(BM_BestLogoUrl);
BENCHMARK(BM_StableHash);
BENCHMARK(BM_M3uParse100k)->Unit(benchmark::kMillisecond);
