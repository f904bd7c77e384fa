// Channel switch time and idle CPU of the playback engine, against the local stream fixture with
// libVLC writing decoded audio to a file. Run: build/bench/marlune_playback_bench
#include "FixtureServer.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/playback/PlayerManager.h"
#include "Marlune/playback/VlcEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

using namespace marlune::app;
using namespace Qt::StringLiterals;

namespace {

// Times channel switches and the CPU use of steady playback, with libVLC playing a tone from a
// local stream server. One Setup, made on first use and shared by the benchmarks, holds the
// server, settings, log and engine. libVLC writes its decoded audio to a file in the temporary
// folder, so the arrival of sound shows as growth of that file. Each run stops the engine, waits
// for old players to be released and then plays, while the event loop is pumped for progress.
struct Setup {
    QTemporaryDir dir;
    QString audioFile = dir.path() + u"/audio.wav"_s;
    std::unique_ptr<marlune::test::FixtureServer> server;
    std::unique_ptr<KeyValueFile> defaults;
    std::unique_ptr<DisconnectLog> log;
    std::unique_ptr<PlayerManager> engine;

    Setup() {
        // Set before the first use of VlcEngine::shared() below, so that the engine starts with
        // the file output.
        VlcEngine::setArguments({u"--aout=afile"_s, u"--audiofile-file="_s + audioFile, u"--quiet"_s});
        server = std::make_unique<marlune::test::FixtureServer>(
            QStringLiteral(MARLUNE_SOURCE_DIR "/tests/fixtures/playback/stream_server.py"),
            QStringList{u"--dir"_s, dir.path() + u"/media"_s, u"--seconds"_s, u"40"_s});
        server->start();
        defaults = std::make_unique<KeyValueFile>(dir.path() + u"/settings.json"_s);
        log = std::make_unique<DisconnectLog>(*defaults, Clock::system());
        // Made last, as it is built on the log, which is built on the settings.
        engine = std::make_unique<PlayerManager>(
            PlayerManager::Dependencies{VlcEngine::shared(), Clock::system(), *log, {}, false});
    }
    // Each n has its own id and name, but the stream URL is the same for all.
    Channel channel(int n) const {
        return Channel{
            QString::number(n), u"Bench %1"_s.arg(n), {}, {}, server->url(u"/normal/tone.mp3"_s).toString()};
    }
    // A new QFileInfo on each call reads the current size; a file that does not exist yet gives 0.
    qint64 audioBytes() const { return QFileInfo(audioFile).size(); }
};

// The object is never deleted, so main resets the engine itself while the application object still
// exists.
Setup &setup() {
    static Setup *s = new Setup;
    return *s;
}

// Tests the condition between short rounds of events, and returns false once timeoutMs has passed.
// It polls without sleeping, which suits timing but not CPU figures.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// From PlayerManager::play to libVLC's Playing, or to the first decoded audio bytes written.
void switchChannel(benchmark::State &state, bool untilAudio) {
    auto &s = setup();
    int n = 0;
    for (auto _ : state) {
        s.engine->stop();
        VlcEngine::shared().waitForReleases();
        // The old file would already be longer than 44 bytes and end the wait at once. It is
        // removed after the old player is released, so that player cannot write to it again.
        QFile::remove(s.audioFile);
        QElapsedTimer timer;
        timer.start();
        s.engine->play(s.channel(++n));
        // A plain WAV header takes 44 bytes, so a larger file holds decoded samples.
        const bool ok = untilAudio ? spinUntil([&] { return s.audioBytes() > 44; }) : spinUntil([&] {
            auto *player = s.engine->mediaPlayer();
            return player && player->state() == MediaPlayer::State::Playing;
        });
        if (!ok) {
            state.SkipWithError("stream did not start");
            break;
        }
        // Manual time in seconds, which leaves out the stop, release and file removal above.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_ChannelSwitchToPlaying(benchmark::State &state) {
    switchChannel(state, false);
}
void BM_ChannelSwitchToFirstAudio(benchmark::State &state) {
    switchChannel(state, true);
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// CPU time of the whole process (libVLC's threads included) while one stream plays for 30 s.
void BM_IdleCpuWhilePlaying(benchmark::State &state) {
    auto &s = setup();
    for (auto _ : state) {
        s.engine->stop();
        VlcEngine::shared().waitForReleases();
        s.engine->play(s.channel(1000));
        // Connecting and buffering are over before the CPU reading starts.
        spinUntil([&] { return s.audioBytes() > 44; });
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop idle; // sleeps in the event loop like the app does
        QTimer::singleShot(30000, &idle, &QEventLoop::quit);
        idle.exec();
        const double cpu = processCpuSeconds() - cpuBefore;
        // CPU seconds over wall seconds: 1.5 s in 30 s gives 5.
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / (double(wall.elapsed()) / 1000.0);
        // A 0 means the percentage does not describe steady playback.
        state.counters["still_playing"] = s.engine->isPlaying() && !s.engine->isReconnecting() ? 1 : 0;
    }
    s.engine->stop();
}

} // namespace

// Twenty repetitions of one switch each give a spread; with more iterations per repetition only
// their mean would be seen.
BENCHMARK(BM_ChannelSwitchToPlaying)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChannelSwitchToFirstAudio)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCpuWhilePlaying)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The engine goes first, then its players' releases are awaited, all before the application
    // object is destroyed.
    setup().engine.reset();
    VlcEngine::shared().waitForReleases();
    return 0;
}
