// The app's hot paths into the core: a typed call against the raw entry point, a memoised answer,
// and error logging from several threads while the main thread keeps its event loop turning.
#include "Marlune/model/CoreBridge.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/playback/ErrorLog.h"

#include "marlune.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace marlune::app;

namespace {

const QString kName = QStringLiteral("SiriusXM Hits 1");

void BM_XmSlugRawEntryPoint(benchmark::State &state) {
    // What the bridge must produce from the QString anyway: the params text.
    std::int32_t code = 0;
    for (auto _ : state) {
        const std::string params = R"({"name":")" + kName.toStdString() + R"("})";
        char *answer = marlune_dispatch("channel.xmSlug", params.c_str(), &code);
        benchmark::DoNotOptimize(answer);
        marlune_free_string(answer);
    }
    if (code != 0) state.SkipWithError("channel.xmSlug answered an error");
}
BENCHMARK(BM_XmSlugRawEntryPoint);

void BM_XmSlugTypedCall(benchmark::State &state) {
    for (auto _ : state) {
        try {
            QString slug = CoreBridge::typedCall<QString>("channel.xmSlug", StringMap{{"name", kName}});
            benchmark::DoNotOptimize(slug);
        } catch (const std::exception &) {
            state.SkipWithError("channel.xmSlug failed");
            break;
        }
    }
}
BENCHMARK(BM_XmSlugTypedCall);

void BM_LogoCacheHit(benchmark::State &state) {
    LogoCache::xmSlug(kName);
    for (auto _ : state) {
        QString slug = LogoCache::xmSlug(kName);
        benchmark::DoNotOptimize(slug);
    }
}
BENCHMARK(BM_LogoCacheHit);
BENCHMARK(BM_LogoCacheHit)->Threads(8);

// 4 threads x 1,000 messages; counter max_stall_ms is the longest the main thread spent in one
// turn of its event loop (appending entries) while they logged.
void BM_ErrorLogFourThreads(benchmark::State &state) {
    ErrorLog &log = ErrorLog::shared();
    ErrorLog::setRedactionSecrets({QStringLiteral("hunter2"), QStringLiteral("tv.example.test")});
    double maxStallMs = 0;
    for (auto _ : state) {
        std::atomic<int> done{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&done, t] {
                for (int i = 0; i < 1000; ++i)
                    ErrorLog::shared().log(
                        QStringLiteral("channels"), QStringLiteral("error"),
                        QStringLiteral("fetchChannels failed: thread %1 message %2 for hunter2")
                            .arg(t)
                            .arg(i));
                ++done;
            });
        }
        QElapsedTimer turn;
        auto spin = [&] {
            turn.start();
            QCoreApplication::processEvents();
            maxStallMs = std::max(maxStallMs, turn.nsecsElapsed() / 1e6);
        };
        while (done.load() < 4)
            spin();
        for (auto &thread : threads)
            thread.join();
        spin();
        benchmark::DoNotOptimize(log.count());
    }
    state.counters["max_stall_ms"] = maxStallMs;
    state.SetItemsProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_ErrorLogFourThreads)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
