// The app's hot paths into the core: a typed call against the raw entry point, a memoised answer,
// and error logging from several threads while the main thread keeps its event loop turning.
#include "Marlune/model/CoreBridge.h"
#include "Marlune/model/LogoCache.h"
#include "Marlune/model/ErrorLog.h"

#include "marlune.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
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

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// 4 threads x 1,000 messages while the main thread turns its event loop. max_stall_ms: the longest
// turn by the wall clock (includes time the scheduler gave to other processes on a loaded machine);
// max_turn_cpu_ms: the most main-thread CPU time one turn used; p999_turn_ms: 99.9th percentile.
void BM_ErrorLogFourThreads(benchmark::State &state) {
    ErrorLog &log = ErrorLog::shared();
    ErrorLog::setRedactionSecrets({QStringLiteral("hunter2"), QStringLiteral("tv.example.test")});
    double maxStallMs = 0, maxCpuMs = 0;
    std::vector<double> turns;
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
            const double cpuBefore = threadCpuMs();
            QCoreApplication::processEvents();
            maxCpuMs = std::max(maxCpuMs, threadCpuMs() - cpuBefore);
            const double ms = turn.nsecsElapsed() / 1e6;
            maxStallMs = std::max(maxStallMs, ms);
            turns.push_back(ms);
        };
        while (done.load() < 4)
            spin();
        for (auto &thread : threads)
            thread.join();
        spin();
        benchmark::DoNotOptimize(log.count());
    }
    state.counters["max_stall_ms"] = maxStallMs;
    state.counters["max_turn_cpu_ms"] = maxCpuMs;
    std::sort(turns.begin(), turns.end());
    state.counters["p999_turn_ms"] = turns.empty() ? 0 : turns[std::size_t(turns.size() * 0.999)];
    state.counters["turns_over_1ms"] =
        double(std::count_if(turns.begin(), turns.end(), [](double t) { return t > 1; }));
    state.SetItemsProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_ErrorLogFourThreads)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same burst while the main thread is busy elsewhere: the turn that catches up on all 4,000.
void BM_ErrorLogBacklogTurn(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 1000; ++i)
                    ErrorLog::shared().log(QStringLiteral("channels"), QStringLiteral("error"),
                                           QStringLiteral("fetchChannels failed: %1/%2").arg(t).arg(i));
            });
        for (auto &thread : threads)
            thread.join();
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        state.SetIterationTime(turn.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_ErrorLogBacklogTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
