// Figures of speaker output, measured inside a private network namespace with fake speakers on port 1400 of
// 127.0.0.2, ...: play() to the first WAV byte a speaker pulls (real stream server and ffmpeg, MP3
// upstream), the CPU the transport watchdogs of 8 speakers cost this process, and discovery of 8 speakers
// through avahi-daemon until their rooms are published.
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/sonos/AvahiBrowser.h"
#include "Marlune/sonos/SonosManager.h"
#include "Marlune/sonos/SonosStreamServer.h"
#include "Marlune/streamserver/SonosProxy.h"

#include "AvahiSandbox.h"
#include "FakeSpeakers.h"
#include "PrivateNetwork.h"
#include "ScriptServer.h"
#include "SonosTestDoubles.h"
#include "TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace marlune;
using namespace marlune::sonos;
using namespace marlune::test;
using namespace std::chrono_literals;

namespace {

// Measures speaker output from play() to the first audio pulled, the CPU cost of watching
// speakers, and discovery. main enters the private network, creates the application and points
// this variable at its own temporary folder before any benchmark runs. Each benchmark then makes a
// sub-folder, starts its fake speakers and other fixtures, and skips with an error if one fails.
// Only after that does it build the managers, whose tasks progress while the event loop runs.
// Figures beyond the benchmark's own time are reported as counters.
QTemporaryDir *workDir = nullptr;

// Runs the event loop, sleeping while nothing happens (a busy loop would spoil the CPU figure).
void spin(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// User plus system time of this process only. The fake speakers run as processes of their own and
// are not counted.
double cpuSecondsOfThisProcess() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Room 0 gets the address ending in 2 and room 7 the one ending in 9, so each speaker can listen
// on the same port.
QString roomHost(int i) {
    return QStringLiteral("127.0.0.%1").arg(i + 2);
}

// The manager's collaborators for one bench.
struct Setup {
    // disconnects is built from defaults, so defaults must stay declared before it.
    explicit Setup(const QString &folder)
        : defaults(folder + QStringLiteral("/settings.json")), disconnects(defaults, app::Clock::system()) {}
    app::HttpClient http;
    app::KeyValueFile defaults;
    app::DisconnectLog disconnects;
    FakeServiceBrowser browser;
};

void BM_PlayToFirstWavByte_Mp3(benchmark::State &state) {
    QTemporaryDir folder(workDir->filePath(QStringLiteral("play-XXXXXX")));
    FakeHousehold household(folder.path());
    FakeSpeaker &kitchen =
        household.add({QStringLiteral("RINCON_K"), QStringLiteral("Kitchen"), roomHost(0)});
    ScriptServer upstream(QStringLiteral(MARLUNE_UPSTREAM_FIXTURE),
                          {QStringLiteral("--work"), folder.filePath(QStringLiteral("upstream"))});
    if (!household.start() || !upstream.start()) {
        state.SkipWithError("fixtures did not start");
        return;
    }
    Setup setup(folder.path());
    streamserver::SonosProxy proxy(8765, app::Clock::system(),
                                   {{}, folder.filePath(QStringLiteral("stream-server"))});
    SonosProxyServer server(proxy);
    // Declared after everything it is given, so it is destroyed first.
    SonosManager manager(
        {server, setup.http, app::Clock::system(), setup.defaults, setup.disconnects, setup.browser});
    const app::Channel channel{QStringLiteral("mrl-1"),
                               QStringLiteral("Tone FM"),
                               {},
                               {},
                               upstream.url(QStringLiteral("/tone.mp3?burst=12&rate=1")).toString()};

    for (auto _ : state) {
        // The speaker reports its times in seconds since the epoch, so a wall-clock start is
        // needed to compare with them. The elapsed timer serves only for the time play() takes
        // here.
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer timer;
        timer.start();
        runTask(manager.play(channel, kitchen.device()));
        const double playReturned = double(timer.elapsed());
        // Reads one time from the speaker's latest pull. 0 stands for no pull yet or a missing
        // key, so a value above 0 means the event has happened.
        const auto pulled = [&](const char *key) {
            const auto pulls = kitchen.status().value("pulls", nlohmann::json::array());
            return pulls.empty() ? 0.0 : pulls.back().value(key, 0.0);
        };
        // A play that reported an error fails at once instead of waiting out the 30 s.
        if (!manager.errorText().isEmpty() || !waitUntil([&] { return pulled("audioAt") > 0; }, 30s)) {
            state.SkipWithError("the speaker got no audio");
            break;
        }
        // Speaker seconds become milliseconds before the start is taken off: 100.25 s against a
        // start of 100,000 ms gives 250 ms.
        const double firstByte = pulled("firstByteAt") * 1000.0 - double(started);
        // The reported time ends at the first WAV byte. The first audio byte has its own counter.
        state.SetIterationTime(firstByte / 1000.0);
        state.counters["first_wav_byte_ms"] = firstByte;
        state.counters["first_audio_byte_ms"] = pulled("audioAt") * 1000.0 - double(started);
        state.counters["play_returned_ms"] = playReturned;
        runTask(manager.stop());
        // Half a second for the stopped stream to wind down before the next play; manual time
        // leaves it out.
        spin(500ms);
    }
}
// The counters are overwritten on each iteration, so they show the last of the three, while the
// time is the mean.
BENCHMARK(BM_PlayToFirstWavByte_Mp3)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// CPU of this process while 8 managers each watch one playing speaker (one status poll a second each),
// above the same process with the speakers beside it and nothing watched.
void BM_WatchdogCpu_8Speakers(benchmark::State &state) {
    constexpr int kSpeakers = 8;
    QTemporaryDir folder(workDir->filePath(QStringLiteral("watch-XXXXXX")));
    FakeHousehold household(folder.path());
    // These pointers are used after later add() calls, so the household must keep its speakers at
    // fixed addresses.
    QList<FakeSpeaker *> speakers;
    for (int i = 0; i < kSpeakers; ++i)
        speakers.append(&household.add(
            {QStringLiteral("RINCON_%1").arg(i), QStringLiteral("Room %1").arg(i), roomHost(i)}));
    if (!household.start()) {
        state.SkipWithError("speakers did not start");
        return;
    }
    Setup setup(folder.path());
    // Declared before the managers, so that each manager is destroyed before the stream server it
    // was given. The unique_ptrs keep both kinds of object in place while the vectors grow.
    std::vector<std::unique_ptr<FakeStreamServer>> servers;
    std::vector<std::unique_ptr<SonosManager>> managers;
    // The address comes from a range reserved for documentation. The stream servers here are
    // fakes, so no real upstream is involved.
    const app::Channel channel{QStringLiteral("mrl-1"),
                               QStringLiteral("Tone FM"),
                               {},
                               {},
                               QStringLiteral("http://192.0.2.1/tone.mp3")};
    constexpr auto kWindow = 10s;
    const double window = std::chrono::duration<double>(kWindow).count();
    // Returns the CPU seconds used in one 10 s window. It waits with spin(), which sleeps, so the
    // waiting itself adds next to nothing.
    const auto cpuOverWindow = [&] {
        const double before = cpuSecondsOfThisProcess();
        spin(kWindow);
        return cpuSecondsOfThisProcess() - before;
    };
    for (auto _ : state) {
        // What this process costs with the speakers' processes beside it and nothing watched.
        spin(2s);
        // The baseline must be taken before the first manager exists.
        const double idle = cpuOverWindow();
        for (int i = 0; i < kSpeakers; ++i) {
            servers.push_back(std::make_unique<FakeStreamServer>(app::Clock::system()));
            managers.push_back(std::make_unique<SonosManager>(
                SonosManager::Dependencies{*servers.back(), setup.http, app::Clock::system(), setup.defaults,
                                           setup.disconnects, setup.browser}));
            runTask(managers.back()->play(channel, speakers.at(i)->device()));
        }
        // Lets the work of starting playback settle, so the window holds steady watching only.
        spin(2s);
        // Requests made so far are dropped, so the count below covers the measured window alone.
        for (FakeSpeaker *speaker : speakers)
            speaker->clearRequests();
        const double watching = cpuOverWindow();
        // With one poll a second, 8 speakers give about 80 in the window, and polls_per_s comes to
        // about 8.
        int polls = 0;
        for (FakeSpeaker *speaker : speakers)
            polls += int(speaker->actions().count(QStringLiteral("GetTransportInfo")));
        // With 0.30 s while watching and 0.10 s idle, the difference of 0.20 s over 10 s gives 2%.
        state.counters["cpu_pct_of_one_core"] = (watching - idle) / window * 100.0;
        state.counters["cpu_pct_without_watchdogs"] = idle / window * 100.0;
        state.counters["polls_per_s"] = polls / window;
        const bool allWatching =
            std::all_of(managers.begin(), managers.end(), [](const auto &m) { return m->isWatching(); });
        // A stopped watchdog costs no CPU and would make the figure look better than it is.
        if (!allWatching) state.SkipWithError("a watchdog stopped");
    }
}
// One iteration only: in a second one the managers of the first would still be running during the
// idle baseline. The time shown includes the fixed waits, so the counters carry the result.
BENCHMARK(BM_WatchdogCpu_8Speakers)->Iterations(1)->Unit(benchmark::kMillisecond);

// From discover() to the 8 rooms in `devices`, and to the end of its browse window.
void BM_DiscoveryToRooms_8Speakers(benchmark::State &state) {
    constexpr int kSpeakers = 8;
    AvahiSandbox sandbox;
    if (!sandbox.start()) {
        state.SkipWithError(sandbox.problem().toStdString().c_str());
        return;
    }
    QTemporaryDir folder(workDir->filePath(QStringLiteral("discover-XXXXXX")));
    FakeHousehold household(folder.path());
    for (int i = 0; i < kSpeakers; ++i)
        household.add({QStringLiteral("RINCON_%1").arg(i), QStringLiteral("Room %1").arg(i), roomHost(i)});
    if (!household.start()) {
        state.SkipWithError("speakers did not start");
        return;
    }
    // All speakers are announced before discovery starts, so the time covers finding them and not
    // publishing them.
    for (int i = 0; i < kSpeakers; ++i) {
        if (!sandbox.publishSpeaker(QStringLiteral("RINCON_%1@Room %1").arg(i),
                                    QStringLiteral("speaker-%1.local").arg(i), roomHost(i))) {
            state.SkipWithError(sandbox.problem().toStdString().c_str());
            return;
        }
    }
    Setup setup(folder.path());
    FakeStreamServer server(app::Clock::system());
    // Used in place of the fake browser in Setup, so that discovery really goes through the
    // daemon.
    AvahiBrowser browser;
    SonosManager manager(
        {server, setup.http, app::Clock::system(), setup.defaults, setup.disconnects, browser});

    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        double roomsAt = 0;
        // The coroutine reads its captures through this lambda object, so the object is a named
        // variable that lives on while the task runs, not a temporary.
        auto discovery = [&]() -> QCoro::Task<> {
            co_await manager.discover();
            done = true;
        };
        // Started without being awaited: it runs to its first suspension and returns here, so the
        // rooms can be watched while discover() is still busy.
        discovery();
        waitUntil([&] { return manager.devices().size() == kSpeakers; }, 20s);
        roomsAt = double(timer.elapsed());
        // discover() may go on after the last room has appeared. The wait gives the second counter
        // its end point and lets the coroutine finish before its captures go.
        waitUntil([&] { return done; }, 20s);
        // After a timeout roomsAt holds about 20 s and not a discovery time, so the run is marked
        // as failed.
        if (manager.devices().size() != kSpeakers) state.SkipWithError("not every room was found");
        state.SetIterationTime(roomsAt / 1000.0);
        state.counters["rooms_published_ms"] = roomsAt;
        state.counters["discover_returned_ms"] = double(timer.elapsed());
    }
}
BENCHMARK(BM_DiscoveryToRooms_8Speakers)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Before any thread starts: threads inherit the namespace of the thread that makes them.
    const PrivateNetwork &network = enterPrivateNetwork();
    QCoreApplication app(argc, argv);
    // The result is checked only here, but the namespace itself had to be entered before the
    // application object could start threads.
    if (!network.entered) {
        std::fprintf(stderr, "needs a private network namespace: %s\n",
                     network.problem.toLocal8Bit().constData());
        return 1;
    }
    QTemporaryDir work;
    // The folder is a local of main and so outlives all benchmark runs below.
    workDir = &work;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
