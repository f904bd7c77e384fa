// Personal-library figures: strict decoding and mapping of a 20,000-artist reply (and of 20,000
// songs, which also build two addresses each), how long the main thread is held when such a reply
// arrives at the store (the work moves to a worker), the same for a 200,000-track Plex reply (with
// the memory its decoding takes at its peak),
// merging 10 and 100 pages of albums with repeats dropped (linear: the time per page stays flat),
// and how long a cover takes from a plain-http server that leaves a TLS handshake unanswered.
#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/library/MrlRowsModel.h"
#include "Marlune/model/LogoSession.h"
#include "Marlune/model/RemoteImage.h"
#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/plex/PlexAPI.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

using namespace marlune::app;
using namespace Qt::StringLiterals;

namespace {

constexpr int kArtists = 20000;
constexpr int kPageSize = 100;

QByteArray envelopeOf(nlohmann::json member) {
    member["status"] = "ok";
    member["version"] = "1.16.1";
    return QByteArray::fromStdString(nlohmann::json{{"subsonic-response", member}}.dump());
}

const QByteArray &artistsBody() {
    static const QByteArray body = [] {
        nlohmann::json index = nlohmann::json::array();
        for (int letter = 0; letter < 26; ++letter) {
            nlohmann::json artists = nlohmann::json::array();
            for (int i = letter; i < kArtists; i += 26)
                artists.push_back(
                    {{"id", "ar-" + std::to_string(i)},
                     {"name", std::string(1, char('A' + letter)) + "rtist number " + std::to_string(i)},
                     {"albumCount", i % 17},
                     {"coverArt", "ar-" + std::to_string(i)},
                     {"artistImageUrl", "https://images.example.com/a/" + std::to_string(i) + ".jpg"}});
            index.push_back({{"name", std::string(1, char('A' + letter))}, {"artist", artists}});
        }
        return envelopeOf({{"artists", {{"ignoredArticles", "The El La"}, {"index", index}}}});
    }();
    return body;
}

const QByteArray &songsBody() {
    static const QByteArray body = [] {
        nlohmann::json songs = nlohmann::json::array();
        for (int i = 0; i < kArtists; ++i)
            songs.push_back({{"id", "so-" + std::to_string(i)},
                             {"title", "0" + std::to_string(i % 9 + 1) + " - Song " + std::to_string(i)},
                             {"artist", "Artist " + std::to_string(i % 500)},
                             {"album", "Album " + std::to_string(i % 2000)},
                             {"albumId", "al-" + std::to_string(i % 2000)},
                             {"coverArt", "al-" + std::to_string(i % 2000)},
                             {"track", i % 12},
                             {"year", 1990 + i % 30},
                             {"duration", 180 + i % 120},
                             {"suffix", "flac"},
                             {"bitRate", 900},
                             {"genre", "Rock"}});
        return envelopeOf({{"randomSongs", {{"song", songs}}}});
    }();
    return body;
}

const MrlServerAccess &access() {
    static const MrlServerAccess a(u"https://music.example.com"_s, u"alice"_s, u"secret"_s, {});
    return a;
}

void decodeAndMap(benchmark::State &state, const QByteArray &body, MrlReplyPart part) {
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto envelope = decodeSubEnvelope(body);
        if (!envelope) {
            state.SkipWithError("reply not decoded");
            return;
        }
        const MrlRows mapped = rowsFromResponse(envelope->subsonicResponse, part, access(), true);
        rows = rowsCount(mapped);
        benchmark::DoNotOptimize(mapped);
    }
    state.counters["rows"] = double(rows);
    state.counters["MB"] = double(body.size()) / 1e6;
}

void BM_DecodeAndMapArtists_20k(benchmark::State &state) {
    decodeAndMap(state, artistsBody(), MrlReplyPart::artistIndex);
}
BENCHMARK(BM_DecodeAndMapArtists_20k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DecodeAndMapSongs_20k(benchmark::State &state) {
    decodeAndMap(state, songsBody(), MrlReplyPart::randomSongs);
}
BENCHMARK(BM_DecodeAndMapSongs_20k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The store's load of the artists page: the time the main thread spends when the reply arrives
// (until the decoding is handed to a worker), and the whole time until the rows are there.
void BM_StoreLoadArtists_20k_MainThread(benchmark::State &state) {
    FakeHttpClient http;
    MarluneServerStore store(http, MrlFallbackLogin{});
    store.configure(u"music.example.com"_s, u"alice"_s, u"secret"_s);
    double worstMainMs = 0;
    double totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        auto task = store.load(MrlDest::list(MrlDest::Kind::artists));
        QElapsedTimer clock;
        clock.start();
        http.respond(0, HttpResponse{200, {}, artistsBody()});
        const double mainMs = double(clock.nsecsElapsed()) / 1e6;
        const auto rows = QCoro::waitFor(std::move(task));
        totalMs += double(clock.nsecsElapsed()) / 1e6;
        if (!rows || rowsCount(*rows) != kArtists) {
            state.SkipWithError("artists not loaded");
            return;
        }
        worstMainMs = std::max(worstMainMs, mainMs);
        state.SetIterationTime(mainMs / 1e3);
        ++runs;
    }
    state.counters["main_thread_worst_ms"] = worstMainMs;
    state.counters["until_rows_ms"] = runs ? totalMs / runs : 0;
}
BENCHMARK(BM_StoreLoadArtists_20k_MainThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// Pages of 100 albums, each repeating 3 albums of the page before it (a server whose order shifted).
std::vector<QList<MrlAlbum>> albumPages(int pages) {
    std::vector<QList<MrlAlbum>> out;
    int next = 0;
    for (int p = 0; p < pages; ++p) {
        QList<MrlAlbum> page;
        const int first = std::max(0, next - 3);
        for (int i = first; i < first + kPageSize; ++i)
            page.append({u"al-%1"_s.arg(i), u"Album %1"_s.arg(i), u"Artist"_s,
                         access().coverArtURL(u"al-%1"_s.arg(i))});
        next = first + kPageSize;
        out.push_back(std::move(page));
    }
    return out;
}

// What a list page does as the user scrolls: the first page becomes the rows, each next page is
// merged into the rows model with the albums already shown dropped. Freeing the list afterwards is
// not timed.
void BM_MergeAlbumPages(benchmark::State &state) {
    const int pages = int(state.range(0));
    const std::vector<QList<MrlAlbum>> input = albumPages(pages);
    qsizetype shown = 0;
    for (auto _ : state) {
        auto model = std::make_unique<MrlRowsModel>();
        model->setRows(MrlRows(input.front()));
        QSet<QString> ids;
        for (const MrlAlbum &a : input.front())
            ids.insert(a.id);
        for (int p = 1; p < pages; ++p)
            model->appendAlbums(unseenAlbums(input[size_t(p)], ids));
        shown = model->count();
        state.PauseTiming();
        model.reset();
        ids = {};
        state.ResumeTiming();
    }
    state.counters["albums"] = double(shown);
    // Seconds per merged page ("1.5u" = 1.5 microseconds).
    state.counters["per_page"] = benchmark::Counter(
        double(pages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MergeAlbumPages)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The process's peak resident memory in KiB since the last resetPeakMemory().
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
long peakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A Plex album of 200,000 tracks: the time the main thread spends when the reply arrives, the
// whole time until the tracks are there, and the memory the decoding takes at its peak. The reply
// is written as text, not through a JSON tree, whose freed memory would hide the decoding's.
const QByteArray &plexTracksBody() {
    static const QByteArray body = [] {
        QByteArray text = R"({"MediaContainer":{"Metadata":[)";
        for (int i = 0; i < 200000; ++i) {
            const QByteArray n = QByteArray::number(i);
            if (i) text += ',';
            text +=
                R"({"ratingKey":")" + n + R"(","title":"Track )" + n + R"(","grandparentTitle":"Artist )" +
                QByteArray::number(i % 500) + R"(","parentTitle":"Album )" + QByteArray::number(i % 2000) +
                R"(","index":)" + QByteArray::number(i % 12) + R"(,"duration":)" +
                QByteArray::number(180000 + i % 1000) + R"(,"thumb":"/library/metadata/)" + n +
                R"(/thumb/1700000000","Media":[{"Part":[{"key":"/library/parts/)" + n + R"(/file.flac"}]}]})";
        }
        text += "]}}";
        return text;
    }();
    return body;
}

void BM_PlexAlbumTracks_200k_MainThread(benchmark::State &state) {
    const QByteArray &body = plexTracksBody(); // made before any timing
    FakeHttpClient account, media;
    PlexAPI api(account, media, PlexAPI::Config{u"https://plex.example"_s});
    double worstMainMs = 0;
    double totalMs = 0;
    int runs = 0;
    long peakKiB = 0;
    for (auto _ : state) {
        resetPeakMemory();
        const long startKiB = peakMemoryKiB();
        auto task = api.albumTracks(u"http://10.0.0.5:32400"_s, u"cid"_s, u"tok"_s, u"9"_s);
        QElapsedTimer clock;
        clock.start();
        media.respond(0, HttpResponse{200, {}, body});
        const double mainMs = double(clock.nsecsElapsed()) / 1e6;
        const auto tracks = QCoro::waitFor(std::move(task));
        totalMs += double(clock.nsecsElapsed()) / 1e6;
        if (!tracks || tracks->size() != 200000) {
            state.SkipWithError("tracks not loaded");
            return;
        }
        worstMainMs = std::max(worstMainMs, mainMs);
        peakKiB = std::max(peakKiB, peakMemoryKiB() - startKiB);
        state.SetIterationTime(mainMs / 1e3);
        ++runs;
    }
    state.counters["main_thread_worst_ms"] = worstMainMs;
    state.counters["until_tracks_ms"] = runs ? totalMs / runs : 0;
    state.counters["MB"] = double(body.size()) / 1e6;
    // Run alone (--benchmark_filter=Plex): memory other benchmarks freed would be used again unseen.
    state.counters["peak_MB_above_start"] = double(peakKiB) / 1024.0;
}
BENCHMARK(BM_PlexAlbumTracks_200k_MainThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// One cover from a server on plain http that holds every TLS handshake open unanswered, from a
// fresh cache each time. Arg 0: the server is the one configured with "http://" in the settings;
// arg 1: any other "http://" address, tried over https first until the connection deadline.
void BM_CoverFromPlainHttpServer(benchmark::State &state) {
    QTemporaryDir root;
    QImage cover(300, 300, QImage::Format_RGB32);
    cover.fill(Qt::darkCyan);
    cover.save(root.filePath(u"cover.png"_s));
    QFile routes(root.filePath(u"routes.json"_s));
    if (!routes.open(QIODevice::WriteOnly) ||
        routes.write(R"({"/rest/getCoverArt.view": {"file": "cover.png"}})") < 0) {
        state.SkipWithError("cannot write the routes");
        return;
    }
    routes.close();
    QProcess server;
    server.start(u"/usr/bin/python3"_s,
                 {QStringLiteral(MARLUNE_SOURCE_DIR "/tests/Marlune/support/recorded_server.py"), u"--root"_s,
                  root.path(), u"--routes"_s, routes.fileName(), u"--hold-tls"_s});
    if (!server.waitForReadyRead(30000)) {
        state.SkipWithError("fixture server did not start");
        return;
    }
    const int port = server.readLine().trimmed().toInt();
    const QString base = u"http://127.0.0.1:%1"_s.arg(port);
    FakeHttpClient http;
    MarluneServerStore store(http, MrlFallbackLogin{});
    const bool configured = state.range(0) == 0;
    if (configured) store.configure(base, u"alice"_s, u"secret"_s);
    const QString address =
        configured ? store.coverArtURL(u"al-1"_s) : base + u"/rest/getCoverArt.view?id=al-1"_s;
    for (auto _ : state) {
        QTemporaryDir cache;
        LogoSession logos(cache.path());
        QElapsedTimer clock;
        clock.start();
        const auto image = QCoro::waitFor(loadRemoteImage(address, &logos));
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!image) {
            state.SkipWithError("no cover");
            break;
        }
    }
    server.kill();
    server.waitForFinished();
}
BENCHMARK(BM_CoverFromPlainHttpServer)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace
