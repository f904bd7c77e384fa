// Channel-source figures: parsing a 100,000-entry playlist (beside the @iptv/playlist parser for
// Node.js when MARLUNE_IPTV_PLAYLIST_DIR names a folder where it is installed), ChannelStore start
// from a 50,000-channel cache (time and memory), and the longest stretch the event loop is blocked
// while a large playlist is downloaded and parsed.
#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/sources/ChannelStore.h"
#include "Marlune/sources/CustomStore.h"
#include "Marlune/sources/Playlist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace marlune::app;
using namespace Qt::StringLiterals;

namespace {

// Builds synthetic playlists and channel lists, times their parsing, loading and saving, and
// reports sizes and event-loop gaps as benchmark counters. The parser benchmarks hand text
// straight to parseM3U, while the store benchmarks put settings, defaults and an HTTP client over
// files in a temporary directory and drive the store's coroutine with QCoro::waitFor. That call
// keeps the event loop turning, which LoopWatch needs in order to tick. Benchmarks registered with
// UseManualTime have to report their own duration through SetIterationTime. The two download
// benchmarks start a Python server first and read its port from the first line it prints.
constexpr int kPlaylistEntries = 100000;
constexpr int kCachedChannels = 50000;

// The same text as tests/fixtures/sources/generate_m3u.py writes.
QByteArray generatedPlaylist(int count) {
    QByteArray out = "#EXTM3U\n";
    // An entry with a six-digit number takes 158 bytes over its two lines, so 160 per entry also
    // covers the 8-byte header and the appends never regrow the buffer. The cast widens the
    // product before it can overflow int.
    out.reserve(qsizetype(count) * 160);
    for (int i = 0; i < count; ++i) {
        // Padding to six digits keeps entries equally long up to 999,999: 42 becomes "000042".
        const QByteArray n = QByteArray::number(i).rightJustified(6, '0');
        // The remainder spreads the entries over 97 groups, "00" to "96"; entry 100 lands in
        // "Group 03".
        out += "#EXTINF:-1 tvg-logo=\"http://logos.example.com/ch/" + n + ".png\" group-title=\"Group " +
               QByteArray::number(i % 97).rightJustified(2, '0') + "\",Channel " + n + " Live\n";
        out += "http://streams.example.com/live/user/pass/" + n + ".m3u8\n";
    }
    return out;
}

// Built on the first call and then shared by reference, so later callers get the same bytes
// without generating them again.
const QByteArray &playlistBytes() {
    static const QByteArray bytes = generatedPlaylist(kPlaylistEntries);
    return bytes;
}

// Reads one number from the process status. `field` must include the colon: for "VmRSS:   1234 kB"
// the prefix is cut, the rest trimmed and split at spaces, which leaves 1234. Returns -1 when the
// file can't be opened or has no such field.
long statusKiB(const char *field) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Longest gap between ticks of a 1 ms timer on the main thread while it runs.
class LoopWatch {
public:
    // Ticks are delivered by the event loop, so a handler that holds the thread delays the next
    // one and the delay shows up as a gap. With ticks at 1, 2 and 42 ms the result is 40 ms. A
    // blocked stretch is counted only once a later tick has run.
    LoopWatch() {
        // Asks for millisecond accuracy, so that gaps come from a busy thread rather than from the
        // tolerance of a coarse timer.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            maxGapNs_ = std::max(maxGapNs_, now - last_);
            last_ = now;
        });
        // The clock has to run before the first tick, because the handler reads its elapsed time.
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    double maxGapMs() const { return double(maxGapNs_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    // Time of the previous tick in nanoseconds on clock_; 0 stands for the start, so the wait for
    // the first tick counts as a gap too.
    qint64 last_ = 0;
    qint64 maxGapNs_ = 0;
};

void BM_ParseM3U_100k(benchmark::State &state) {
    // Decoded before the loop, so the measured time holds parseM3U and the release of its result,
    // but no decoding.
    const QString text = decodePlaylistText(playlistBytes());
    qsizetype count = 0;
    for (auto _ : state) {
        QList<Channel> channels = parseM3U(text);
        count = channels.size();
        // Keeps the compiler from dropping a result that nothing else needs.
        benchmark::DoNotOptimize(channels);
    }
    state.counters["channels"] = double(count);
    state.counters["MB"] = double(playlistBytes().size()) / 1e6;
}
BENCHMARK(BM_ParseM3U_100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DecodeAndParseM3U_100k(benchmark::State &state) {
    for (auto _ : state) {
        // Decoding sits inside the loop here; the difference from BM_ParseM3U_100k is what it
        // costs.
        QList<Channel> channels = parseM3U(decodePlaylistText(playlistBytes()));
        benchmark::DoNotOptimize(channels);
    }
}
BENCHMARK(BM_DecodeAndParseM3U_100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A playlist as providers send it beside one of bare "#EXTINF" lines without an address after
// them, at two sizes each: the time per line shows whether parsing stays linear.
void BM_ParseM3U_Shapes(benchmark::State &state, bool bare) {
    // Counts lines, not channels, so both shapes compare at equal length: 10,000 gives 10,000 bare
    // entries or 5,000 two-line entries, plus the header in both cases.
    const int lines = int(state.range(0));
    QString text;
    if (bare) {
        text = u"#EXTM3U\n"_s;
        for (int i = 0; i < lines; ++i)
            text += u"#EXTINF:-1 tvg-logo=\"http://logos.example.com/x.png\",Channel "_s +
                    QString::number(i) + u'\n';
    } else {
        text = decodePlaylistText(generatedPlaylist(lines / 2));
    }
    qsizetype count = 0;
    for (auto _ : state) {
        QList<Channel> channels = parseM3U(text);
        count = channels.size();
        benchmark::DoNotOptimize(channels);
    }
    state.counters["channels"] = double(count);
    // Gives Complexity() the N for its fit. With linear parsing, 40,000 lines take about four
    // times as long as 10,000.
    state.SetComplexityN(lines);
}
BENCHMARK_CAPTURE(BM_ParseM3U_Shapes, Normal, false)
    ->Arg(10000)
    ->Arg(40000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseM3U_Shapes, BareExtinf, true)
    ->Arg(10000)
    ->Arg(40000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// The Node.js parser on the same bytes, timed inside Node (best of 10 runs, parse only).
void BM_IptvPlaylistParser_100k(benchmark::State &state) {
    const QString dir = qEnvironmentVariable("MARLUNE_IPTV_PLAYLIST_DIR");
    if (dir.isEmpty()) {
        state.SkipWithError("set MARLUNE_IPTV_PLAYLIST_DIR to a folder with node_modules/@iptv/playlist");
        return;
    }
    QTemporaryDir tmp;
    QFile file(tmp.filePath(u"playlist.m3u"_s));
    file.open(QIODevice::WriteOnly);
    file.write(playlistBytes());
    // Closing flushes the buffered bytes, which Node must find complete on disk.
    file.close();
    QFile script(tmp.filePath(u"run.mjs"_s));
    script.open(QIODevice::WriteOnly);
    // The script's arguments are the package folder and the playlist path. The slash added to the
    // folder makes createRequire resolve the package from inside it. The file is read before the
    // timed rounds begin.
    script.write(R"(import { createRequire } from 'module';
import { readFileSync } from 'fs';
const require = createRequire(process.argv[2] + '/');
const { parseM3U } = require('@iptv/playlist');
const text = readFileSync(process.argv[3], 'utf8');
let best = Infinity, n = 0;
for (let i = 0; i < 10; i++) {
  const t0 = process.hrtime.bigint();
  const p = parseM3U(text);
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  n = p.channels.length; if (ms < best) best = ms;
}
console.log(best + ' ' + n);
)");
    script.close();
    double bestMs = 0;
    double channels = 0;
    for (auto _ : state) {
        QProcess node;
        node.start(u"node"_s, {script.fileName(), dir, file.fileName()});
        // Allows five minutes, since the default limit of 30 seconds could cut off ten rounds on a
        // slow machine.
        node.waitForFinished(300000);
        const QList<QByteArray> out = node.readAllStandardOutput().trimmed().split(' ');
        // Expects exactly "time count". If Node is absent or the script throws, the output is
        // empty and splits into a single empty item, so this check catches that as well.
        if (out.size() != 2) {
            state.SkipWithError("node did not run the parser");
            return;
        }
        bestMs = out[0].toDouble();
        channels = out[1].toDouble();
        // Manual time is in seconds: a best round of 120 ms is reported as 0.12. Process start and
        // file reading stay out of the figure.
        state.SetIterationTime(bestMs / 1000.0);
    }
    state.counters["channels"] = channels;
    state.counters["node_best_ms"] = bestMs;
}
BENCHMARK(BM_IptvPlaylistParser_100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ChannelStore from construction to its 50,000 cached channels published, with the user defaults
// already read (they are read at start for the settings anyway).
void BM_ChannelStoreStartFromCache_50k(benchmark::State &state) {
    QTemporaryDir dir;
    const QString server = u"http://127.0.0.1:9/list.m3u"_s; // a playlist source: no guide preload
    {
        // This block writes the settings and the cache, then destroys its objects, so that the
        // measured store works with fresh ones opened on the same files.
        UserDefaults seed(dir.filePath(u"defaults.json"_s));
        CloudKeyValueStore cloud(dir.filePath(u"cloud.json"_s));
        SettingsStore settings(cloud, seed);
        AppSettings s(server, QString(), QString());
        s.primarySourceType = SourceType::m3u;
        settings.save(s);
        QList<Channel> channels;
        for (int i = 0; i < kCachedChannels; ++i) {
            const QString n = QString::number(i);
            // Group names use the last two digits: 1234 goes to "Group 34" and 7 to "Group 7",
            // which makes 110 groups in all.
            channels.append(Channel{u"m3u-"_s + localStableHash(n), u"Channel "_s + n,
                                    u"http://logos.example.com/ch/"_s + n + u".png"_s,
                                    u"Group "_s + n.right(2),
                                    u"http://streams.example.com/live/user/pass/"_s + n + u".m3u8"_s});
        }
        FakeClock clock;
        HttpClient http;
        ChannelStore writer(settings, http, seed, clock);
        writer.saveChannelCache(channels, server);
    }
    UserDefaults defaults(dir.filePath(u"defaults.json"_s));
    CloudKeyValueStore cloud(dir.filePath(u"cloud.json"_s));
    SettingsStore settings(cloud, defaults);
    FakeClock clock;
    HttpClient http;

    double maxGap = 0;
    long peakKiB = 0;
    for (auto _ : state) {
        // Taken anew in each iteration, before the store exists, so memory kept from earlier
        // rounds isn't counted as growth.
        const long baseRss = statusKiB("VmRSS:");
        LoopWatch watch;
        QElapsedTimer t;
        t.start();
        auto store = std::make_unique<ChannelStore>(settings, http, defaults, clock);
        bool published = false;
        // Connected before load() so that its signal isn't missed. If the signal comes more than
        // once, the last time stands.
        QObject::connect(store.get(), &ChannelStore::channelsChanged, [&] {
            published = true;
            state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        });
        QCoro::waitFor(store->load());
        // Requires both the signal and the full count, so an empty or partial load can't pass as a
        // fast start.
        if (!published || store->channels().size() != kCachedChannels) state.SkipWithError("cache not used");
        // Gives the watch's timer a chance to tick after the load; without it, a block at the very
        // end would go unrecorded.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        maxGap = std::max(maxGap, watch.maxGapMs());
        // Sampled while the store is still alive, so its channels are included; the largest growth
        // over the iterations is kept.
        peakKiB = std::max(peakKiB, statusKiB("VmRSS:") - baseRss);
    }
    state.counters["rss_above_baseline_MB"] = double(peakKiB) / 1024.0;
    state.counters["max_loop_block_ms"] = maxGap;
}
BENCHMARK(BM_ChannelStoreStartFromCache_50k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A 100,000-entry playlist source loaded through ChannelStore from the fixture server, while a
// 1 ms timer measures the longest stretch the main thread could not run it.
void BM_PlaylistLoadEventLoopBlock_100k(benchmark::State &state) {
    QProcess server;
    server.start(u"/usr/bin/python3"_s,
                 {QStringLiteral(MARLUNE_SOURCE_DIR "/tests/fixtures/sources/fixture_server.py")});
    // The first output means that the port line is ready. On a timeout the early return destroys
    // the QProcess, which kills the server.
    if (!server.waitForReadyRead(10000)) {
        state.SkipWithError("fixture server did not start");
        return;
    }
    const int port = server.readLine().trimmed().toInt();
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(u"defaults.json"_s));
    CloudKeyValueStore cloud(dir.filePath(u"cloud.json"_s));
    SettingsStore settings(cloud, defaults);
    AppSettings s(u"http://127.0.0.1:%1/m3u/generated/%2.m3u"_s.arg(port).arg(kPlaylistEntries), QString(),
                  QString());
    s.primarySourceType = SourceType::m3u;
    settings.save(s);
    FakeClock clock;
    HttpClient http;

    double maxGap = 0;
    for (auto _ : state) {
        // Constructed before the clock starts, so only reload() is timed, unlike in the cache
        // start benchmark.
        ChannelStore store(settings, http, defaults, clock);
        LoopWatch watch;
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(store.reload());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // A failed or truncated download would otherwise look like a quick one.
        if (store.channels().size() != kPlaylistEntries) state.SkipWithError("playlist not loaded");
        maxGap = std::max(maxGap, watch.maxGapMs());
    }
    state.counters["max_loop_block_ms"] = maxGap;
    server.kill();
    server.waitForFinished();
}
BENCHMARK(BM_PlaylistLoadEventLoopBlock_100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Saving the 100,000-channel cache: encoding it and writing its own file (the caller waits).
void BM_UserDefaultsWriteOfPlaylistCache_100k(benchmark::State &state) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(u"defaults.json"_s));
    CloudKeyValueStore cloud(dir.filePath(u"cloud.json"_s));
    SettingsStore settings(cloud, defaults);
    FakeClock clock;
    HttpClient http;
    ChannelStore store(settings, http, defaults, clock);
    // Parsed once before the loop, so the iterations measure saving alone.
    const QList<Channel> channels = parseM3U(decodePlaylistText(playlistBytes()));
    for (auto _ : state)
        store.saveChannelCache(channels, settings.activeSourceSettings().serverUrl);
    // Read after the last save, as the size of the file on disk in units of 1,000,000 bytes.
    state.counters["cache_MB"] = double(QFileInfo(store.channelCachePath()).size()) / 1e6;
}
BENCHMARK(BM_UserDefaultsWriteOfPlaylistCache_100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same playlist as a custom playlist: download, decode and parse without the channel cache
// write, so the figure shows what parsing alone costs the event loop.
void BM_CustomPlaylistEventLoopBlock_100k(benchmark::State &state) {
    QProcess server;
    server.start(u"/usr/bin/python3"_s,
                 {QStringLiteral(MARLUNE_SOURCE_DIR "/tests/fixtures/sources/fixture_server.py")});
    if (!server.waitForReadyRead(10000)) {
        state.SkipWithError("fixture server did not start");
        return;
    }
    const int port = server.readLine().trimmed().toInt();
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(u"defaults.json"_s));
    CloudKeyValueStore cloud(dir.filePath(u"cloud.json"_s));
    SettingsStore settings(cloud, defaults);
    AppSettings s;
    // The list is replaced by a single playlist, so the channel count checked below can come from
    // this download alone.
    s.customPlaylists = {
        {u"p"_s, u"Big"_s, u"http://127.0.0.1:%1/m3u/generated/%2.m3u"_s.arg(port).arg(kPlaylistEntries)}};
    settings.save(s);
    HttpClient http;

    double maxGap = 0;
    for (auto _ : state) {
        // A new store for each iteration starts without channels from the previous round, so the
        // count check proves that this load delivered them.
        CustomStore store(settings, http);
        LoopWatch watch;
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(store.load());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (store.channels().size() != kPlaylistEntries) state.SkipWithError("playlist not loaded");
        maxGap = std::max(maxGap, watch.maxGapMs());
    }
    state.counters["max_loop_block_ms"] = maxGap;
    // Stops the server only after the last iteration, as all of them download from it, and then
    // waits for the process to end.
    server.kill();
    server.waitForFinished();
}
BENCHMARK(BM_CustomPlaylistEventLoopBlock_100k)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace
