// Metadata hot paths: resolving every channel row, framing the event stream, decoding look-around.
#include "Marlune/metadata/SXMLookaroundStore.h"
#include "Marlune/metadata/SseLineReader.h"
#include "Marlune/metadata/TrackInfoResolver.h"

#include <benchmark/benchmark.h>

#include <QSet>

#include <random>

using namespace marlune::app;
using namespace Qt::StringLiterals;

namespace {

// 5,000 rows, each with a feed entry and a look-around entry, all with the recognition match (it is
// sent for the rows of its own channel, every tenth).
QList<TrackInfoResolver::Inputs> rowInputs(const QDateTime &now) {
    // The match is dated relative to the same `now` that the benchmarks pass to makeParams(), so
    // its age is 90 seconds however long the run takes.
    const TaggedMatch match{u"ch0"_s, MCTrack{u"Heard"_s, u"Someone"_s, std::nullopt}, 10.0,
                            now.addSecs(-90)};
    QList<TrackInfoResolver::Inputs> rows;
    for (int i = 0; i < 5000; ++i) {
        // Ten ids repeat over the rows: rows 0, 10, 20 and so on are ch0, the match's own channel,
        // and the other rows carry a match for a channel not theirs.
        const QString id = u"ch"_s + QString::number(i % 10);
        rows.append(
            {match, id, std::nullopt,
             SXMNowPlayingEntry{u"Song "_s + QString::number(i), u"Artist"_s, std::nullopt, std::nullopt},
             XMFeedEntry{id,
                         {u"Song "_s + QString::number(i), {u"Artist"_s, u"Guest"_s}},
                         XMSpotify{u"sp"_s, u"https://m"_s, u"https://l"_s}}});
    }
    return rows;
}

// The application's share: params built and written as JSON text, no core call.
void BM_BuildResolveParams(benchmark::State &state) {
    // The rows are built before the loop, so the time covers makeParams() and encodeParams() but
    // not the test data.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto rows = rowInputs(now);
    for (auto _ : state) {
        qsizetype bytes = 0;
        for (const auto &row : rows)
            bytes += TrackInfoResolver::encodeParams(TrackInfoResolver::makeParams(row, now)).size();
        // The sum gives the encoded text a use, which keeps the compiler from dropping the work.
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_BuildResolveParams)->Unit(benchmark::kMillisecond);

// Times makeParams() and resolve() together on the same rows as BM_BuildResolveParams, counting
// the rows that get a result.
void BM_ResolveRows(benchmark::State &state) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto rows = rowInputs(now);
    for (auto _ : state) {
        int shown = 0;
        for (const auto &row : rows)
            shown += TrackInfoResolver::resolve(TrackInfoResolver::makeParams(row, now)).has_value();
        benchmark::DoNotOptimize(shown);
    }
    // An item is one row, so the reported rate is rows per second.
    state.SetItemsProcessed(state.iterations() * rows.size());
}
BENCHMARK(BM_ResolveRows)->Unit(benchmark::kMillisecond);

// Event i takes line ending i % 3, so LF, CRLF and CR take turns and the reader meets all three in
// one stream. The doubled ending closes the data line and then adds the blank line that ends an
// event.
QByteArray eventStream(int events) {
    QByteArray stream;
    const char *ends[] = {"\n", "\r\n", "\r"};
    for (int i = 0; i < events; ++i) {
        const char *end = ends[i % 3];
        stream += "event: sxm_update"_ba + end + "data: {\"results\":[{\"channelId\":\"c" +
                  QByteArray::number(i) + "\",\"track\":{\"title\":\"T\",\"artists\":[]}}]}" + end + end;
    }
    return stream;
}

// Events fed in random chunk sizes (1 to 4096 bytes); time should grow linearly with the events.
void BM_SseEvents(benchmark::State &state) {
    const QByteArray stream = eventStream(int(state.range(0)));
    // A fixed seed gives the same chunk sizes on each run, so timings can be compared.
    std::mt19937 rng(3);
    QList<qsizetype> chunks;
    // Sizes are drawn until they cover the stream, and the last may reach past its end. For 10,000
    // bytes and sizes 4000, 4000 and 3000, the min() below cuts the last chunk to 2000.
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype size = std::uniform_int_distribution<qsizetype>(1, 4096)(rng);
        chunks.append(size);
        at += size;
    }
    for (auto _ : state) {
        // A new reader for each pass, so no state from the previous pass carries over.
        SseEventReader reader;
        qsizetype at = 0;
        int events = 0;
        for (const qsizetype size : chunks) {
            if (at >= stream.size()) break;
            reader.feed(QByteArrayView(stream).sliced(at, std::min(size, stream.size() - at)),
                        [&](SseEvent) { ++events; });
            at += size;
        }
        benchmark::DoNotOptimize(events);
    }
    // N is the number of events, not bytes, and the oN fit is made against it.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SseEvents)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A look-around document of about 1 MB: 450 channels with 8 cuts and 2 shows each, half of them wanted.
void BM_DecodeLookAround(benchmark::State &state) {
    Json channels = Json::object();
    QSet<QString> wanted;
    for (int c = 0; c < 450; ++c) {
        Json cuts = Json::array(), shows = Json::array();
        for (int k = 0; k < 8; ++k) {
            // The JSON library turns a braced list of pairs that each start with a string into an
            // object, so this appends one cut with named fields. The double braces around "url"
            // make a nested object in the same way.
            cuts.push_back(
                {{"name", "Song title number " + std::to_string(k)},
                 {"artistName", "Some Artist Name"},
                 {"image", {{"url", "images/cuts/" + std::to_string(c) + "/" + std::to_string(k) + ".jpg"}}},
                 {"startTime", "2026-12-16T22:00:00.000Z"},
                 {"duration", 215000},
                 {"albumName", "An album with a fairly long name"}});
        }
        for (int k = 0; k < 2; ++k) {
            shows.push_back({{"name", "Show " + std::to_string(k)},
                             {"image", {{"url", "images/shows/" + std::to_string(c) + ".jpg"}}},
                             {"description", std::string(200, 'd')}});
        }
        // Ids run from 9000 to 9449, and the even values of c put 225 of them in the wanted set.
        const std::string id = std::to_string(9000 + c);
        channels[id] = {{"cuts", cuts}, {"shows", shows}};
        if (c % 2 == 0) wanted.insert(QString::fromStdString(id));
    }
    // Serialised once ahead of the loop, so the timing covers decoding alone.
    const QByteArray body = QByteArray::fromStdString(Json{{"channels", channels}}.dump());
    for (auto _ : state) {
        auto entries = SXMLookaroundStore::decodeLookAround(body, wanted);
        benchmark::DoNotOptimize(entries);
    }
    // Gives a rate in bytes per second; the counter below records the size of the one document.
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["bytes"] = double(body.size());
}
BENCHMARK(BM_DecodeLookAround)->Unit(benchmark::kMillisecond);

} // namespace
