// Figures of the local stream server against a loopback upstream: time from start() to the first audio
// byte at "/stream", server CPU per streaming client, resident memory with 32 clients, and a speaker's
// stream while hostile connections come and go, while other hosts send a speaker's User-Agent, and while
// slow readers fill the connection table as the speaker reconnects.
#include "Marlune/platform/Clock.h"
#include "Marlune/streamserver/SonosProxy.h"
#include "Marlune/streamserver/StreamProtocol.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace marlune;
using namespace marlune::streamserver;
using namespace std::chrono_literals;

namespace {

QString upstreamBase;
QString tempDirectory;

// Runs the event loop, sleeping while nothing happens (a busy loop would spoil the CPU figures).
void spin(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(1);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
    return done();
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

double cpuSecondsOfThisProcess() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return double(fields.value(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::unique_ptr<SonosProxy> startedProxy(const QString &path, std::optional<int> segments, quint16 *port) {
    *port = freePort();
    auto proxy =
        std::make_unique<SonosProxy>(*port, app::Clock::system(), SonosProxy::Options{{}, tempDirectory});
    proxy->setLanAddressOverride(QStringLiteral("127.0.0.1"));
    const auto result = QCoro::waitFor(proxy->start(upstreamBase + path, segments));
    if (!result.ok()) return nullptr;
    return proxy;
}

// Speaker-like clients in their own processes, so their reading costs nothing here.
std::vector<std::unique_ptr<QProcess>> startCurlClients(quint16 port, int count) {
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = 0; i < count; ++i) {
        auto curl = std::make_unique<QProcess>();
        curl->start(QStringLiteral("curl"),
                    {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                     QStringLiteral("-A"), QStringLiteral("Sonos/80.1"),
                     QStringLiteral("http://127.0.0.1:%1/stream").arg(port)});
        clients.push_back(std::move(curl));
    }
    return clients;
}

void stopClients(std::vector<std::unique_ptr<QProcess>> &clients) {
    for (auto &client : clients)
        client->kill();
    for (auto &client : clients)
        client->waitForFinished(2000);
    clients.clear();
}

// start() until the first audio byte reaches a speaker client; the upstream sends `path`.
void startToFirstAudio(benchmark::State &state, const QString &path, std::optional<int> segments) {
    for (auto _ : state) {
        const quint16 port = freePort();
        SonosProxy proxy(port, app::Clock::system(), SonosProxy::Options{{}, tempDirectory});
        proxy.setLanAddressOverride(QStringLiteral("127.0.0.1"));
        QElapsedTimer timer;
        timer.start();
        const auto result = QCoro::waitFor(proxy.start(upstreamBase + path, segments));
        if (!result.ok()) {
            state.SkipWithError("start failed");
            break;
        }
        const double startSeconds = double(timer.nsecsElapsed()) / 1e9;
        QTcpSocket client;
        QByteArray received;
        QObject::connect(&client, &QTcpSocket::readyRead, [&] { received += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, port);
        client.write("GET /stream HTTP/1.1\r\nUser-Agent: Sonos/80.1\r\n\r\n");
        const qsizetype headBytes = wavReplyHead().size() + 44;
        const bool arrived = spinUntil([&] { return received.size() > headBytes; }, 20s);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["start_s"] = startSeconds;
        if (!arrived) state.SkipWithError("no audio");
        client.abort();
        proxy.stop();
        spin(300ms);
    }
}

void BM_StartToFirstAudioByte_Mp3(benchmark::State &state) {
    startToFirstAudio(state, QStringLiteral("/tone.mp3?burst=12&rate=1"), std::nullopt);
}
BENCHMARK(BM_StartToFirstAudioByte_Mp3)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_StartToFirstAudioByte_LiveHls(benchmark::State &state) {
    startToFirstAudio(state, QStringLiteral("/live/index.m3u8"), 8);
}
BENCHMARK(BM_StartToFirstAudioByte_LiveHls)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// CPU of this process (the server; ffmpeg and the clients run elsewhere) per streaming client, in percent
// of one core, above the same session without clients.
void BM_ServerCpuPerClient(benchmark::State &state) {
    const int clientsWanted = int(state.range(0));
    for (auto _ : state) {
        quint16 port = 0;
        auto proxy = startedProxy(QStringLiteral("/tone.mp3?burst=12&rate=1"), std::nullopt, &port);
        if (!proxy) {
            state.SkipWithError("start failed");
            break;
        }
        constexpr auto kWindow = 4s;
        double cpu = cpuSecondsOfThisProcess();
        spin(kWindow);
        const double idle = cpuSecondsOfThisProcess() - cpu;

        auto clients = startCurlClients(port, clientsWanted);
        spin(3s); // the cushion goes out at full speed first; measure the steady stream
        cpu = cpuSecondsOfThisProcess();
        spin(kWindow);
        const double busy = cpuSecondsOfThisProcess() - cpu;
        stopClients(clients);
        proxy->stop();
        spin(300ms);

        const double window = std::chrono::duration<double>(kWindow).count();
        state.counters["cpu_pct_per_client"] = (busy - idle) / window * 100.0 / clientsWanted;
        state.counters["cpu_pct_idle_session"] = idle / window * 100.0;
    }
}
BENCHMARK(BM_ServerCpuPerClient)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident memory growth while 32 speaker clients stream (their cushion burst included).
void BM_MemoryWith32Clients(benchmark::State &state) {
    for (auto _ : state) {
        quint16 port = 0;
        auto proxy = startedProxy(QStringLiteral("/tone.mp3?burst=12&rate=1"), std::nullopt, &port);
        if (!proxy) {
            state.SkipWithError("start failed");
            break;
        }
        spin(1s);
        const double before = residentMiB();
        auto clients = startCurlClients(port, 32);
        double peak = before;
        for (int i = 0; i < 60; ++i) {
            spin(100ms);
            peak = std::max(peak, residentMiB());
        }
        stopClients(clients);
        proxy->stop();
        spin(300ms);
        state.counters["rss_growth_MiB"] = peak - before;
        state.counters["rss_before_MiB"] = before;
    }
}
BENCHMARK(BM_MemoryWith32Clients)->Iterations(1)->Unit(benchmark::kMillisecond);

// A connection from another host (a loopback address such as 127.0.0.2) with a small receive buffer, which
// sends `request` and then reads only when told; -1 when it could not connect.
int connectFrom(const char *address, quint16 port, const QByteArray &request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    return fd;
}

// Reads at most `bytes` of what has arrived.
void readSome(int fd, qsizetype bytes) {
    char buffer[4096];
    while (bytes > 0) {
        const ssize_t got =
            ::recv(fd, buffer, size_t(std::min<qsizetype>(bytes, sizeof buffer)), MSG_DONTWAIT);
        if (got <= 0) return;
        bytes -= got;
    }
}

// The speaker's stream, read in this process from 127.0.0.1: what arrived, and the longest wait between two
// arrivals while measuring.
struct SpeakerClient {
    QTcpSocket socket;
    qint64 received = 0;
    QElapsedTimer clock;
    qint64 lastArrival = 0;
    qint64 longestGap = 0;
    bool measuring = false;

    explicit SpeakerClient(quint16 port) {
        clock.start();
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            received += socket.readAll().size();
            const qint64 now = clock.nsecsElapsed();
            if (measuring) longestGap = std::max(longestGap, now - lastArrival);
            lastArrival = now;
        });
        socket.bind(QHostAddress(QStringLiteral("127.0.0.1")));
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write("GET /stream HTTP/1.1\r\nUser-Agent: Linux UPnP/1.0 Sonos/80.1-55014\r\n\r\n");
    }
    bool waitForCushion() {
        return spinUntil([&] { return received > 10 * kBytesPerSecond; }, 20s);
    }
    void startMeasuring() {
        lastArrival = clock.nsecsElapsed();
        longestGap = 0;
        measuring = true;
    }
};

const QByteArray kStranger = "GET /stream HTTP/1.1\r\nUser-Agent: x\r\n\r\n";
const QByteArray kSpoofedSpeaker =
    "GET /stream HTTP/1.1\r\nUser-Agent: Linux UPnP/1.0 Sonos/80.1-55014\r\n\r\n";

// A speaker client reading in this process while waves of N connections from another host (127.0.0.2)
// come and go: streams that never read, connections that say nothing, half requests and garbage. Reports
// the speaker's bytes per second and its longest wait between two arrivals over the waves; N = 0 gives
// the same figures without them (the upstream sends a block every quarter second).
void BM_SpeakerUnderHostileConnections(benchmark::State &state) {
    const int perWave = int(state.range(0));
    for (auto _ : state) {
        quint16 port = 0;
        auto proxy = startedProxy(QStringLiteral("/tone.mp3?burst=12&rate=1"), std::nullopt, &port);
        if (!proxy) {
            state.SkipWithError("start failed");
            break;
        }
        SpeakerClient speaker(port);
        if (!speaker.waitForCushion()) {
            state.SkipWithError("no cushion");
            break;
        }

        const QByteArray requests[] = {kStranger, "", "GET /stream HTTP/1.1\r\n",
                                       "\x16\x03\x01\x00\xa5garbage\r\n\r\n"};
        const qint64 startBytes = speaker.received;
        const qint64 startTime = speaker.clock.nsecsElapsed();
        speaker.startMeasuring();
        int opened = 0;
        std::vector<int> wave;
        while (speaker.clock.nsecsElapsed() - startTime < 10'000'000'000LL) {
            for (int i = 0; i < perWave; ++i) {
                wave.push_back(connectFrom("127.0.0.2", port, requests[i % 4]));
                ++opened;
                QCoreApplication::processEvents();
            }
            spin(500ms);
            for (const int fd : std::exchange(wave, {}))
                if (fd >= 0) ::close(fd);
            spin(100ms);
        }
        const double seconds = double(speaker.clock.nsecsElapsed() - startTime) / 1e9;
        state.counters["speaker_bytes_per_s"] = double(speaker.received - startBytes) / seconds;
        state.counters["speaker_longest_gap_ms"] = double(speaker.longestGap) / 1e6;
        state.counters["hostile_connections"] = opened;
        speaker.socket.abort();
        proxy->stop();
        spin(300ms);
    }
}
BENCHMARK(BM_SpeakerUnderHostileConnections)->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// Three waves of three connections from another host that send a speaker's User-Agent and never read,
// each wave held until the server closed it, with the server's default limits. Reports how often the
// server told the speaker manager that the speaker stopped reading (it must not: the host is no speaker),
// and the real speaker's bytes per second and longest wait meanwhile.
void BM_SpeakerAmongSpoofedSpeakers(benchmark::State &state) {
    for (auto _ : state) {
        quint16 port = 0;
        auto proxy = startedProxy(QStringLiteral("/tone.mp3?burst=12&rate=1"), std::nullopt, &port);
        if (!proxy) {
            state.SkipWithError("start failed");
            break;
        }
        proxy->setSpeakerHost(QStringLiteral("127.0.0.1"));
        int reports = 0;
        proxy->setOnStreamWedged([&](const QString &) { ++reports; });
        SpeakerClient speaker(port);
        if (!speaker.waitForCushion()) {
            state.SkipWithError("no cushion");
            break;
        }
        const qint64 startBytes = speaker.received;
        const qint64 startTime = speaker.clock.nsecsElapsed();
        speaker.startMeasuring();
        // The server's own count tells when it closed them: the client would have to read to see it.
        const QHostAddress stranger(QStringLiteral("127.0.0.2"));
        int closed = 0;
        for (int wave = 0; wave < 3; ++wave) {
            std::vector<int> fds;
            for (int i = 0; i < 3; ++i)
                fds.push_back(connectFrom("127.0.0.2", port, kSpoofedSpeaker));
            spinUntil([&] { return proxy->openConnectionsFrom(stranger) == 3; }, 10s);
            if (spinUntil([&] { return proxy->openConnectionsFrom(stranger) == 0; }, 60s)) closed += 3;
            for (const int fd : fds)
                if (fd >= 0) ::close(fd);
        }
        const double seconds = double(speaker.clock.nsecsElapsed() - startTime) / 1e9;
        state.counters["wedge_reports"] = reports;
        state.counters["spoofed_closed_by_server"] = closed;
        state.counters["seconds"] = seconds;
        state.counters["speaker_bytes_per_s"] = double(speaker.received - startBytes) / seconds;
        state.counters["speaker_longest_gap_ms"] = double(speaker.longestGap) / 1e6;
        speaker.socket.abort();
        proxy->stop();
        spin(300ms);
    }
}
BENCHMARK(BM_SpeakerAmongSpoofedSpeakers)->Iterations(1)->Unit(benchmark::kMillisecond);

// Eight hosts (127.0.0.2 to .9) with eight streams each that read 1 KB a second fill the default table of
// 64 connections beside the speaker; the speaker then reconnects (its old connection gone, another host's
// connection taking its place first). Reports the speaker's bytes per second while the table is full, the
// time from its new request to its first audio byte, its bytes per second after that, and how many of the
// slow streams the server closed within 70 s of the table filling.
void BM_SpeakerReconnectsIntoAFullTable(benchmark::State &state) {
    for (auto _ : state) {
        quint16 port = 0;
        auto proxy = startedProxy(QStringLiteral("/tone.mp3?burst=12&rate=1"), std::nullopt, &port);
        if (!proxy) {
            state.SkipWithError("start failed");
            break;
        }
        proxy->setSpeakerHost(QStringLiteral("127.0.0.1"));
        auto speaker = std::make_unique<SpeakerClient>(port);
        if (!speaker->waitForCushion()) {
            state.SkipWithError("no cushion");
            break;
        }
        // Slow readers: every tenth of a second each takes 100 bytes.
        std::vector<int> slow;
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            for (const int fd : slow)
                readSome(fd, 100);
        });
        reader.start(100);
        const auto host = [](int i) {
            return QByteArray(QByteArray("127.0.0.") + QByteArray::number(2 + i / 8));
        };
        for (int i = 0; i < 64; ++i) {
            const int fd = connectFrom(host(i).constData(), port, kStranger);
            if (fd >= 0) slow.push_back(fd);
            spin(10ms);
        }
        QElapsedTimer sinceFull;
        sinceFull.start();
        const bool full = spinUntil([&] { return proxy->openConnections() == 64; }, 20s);
        const auto openSlow = [&] {
            int open = 0;
            for (int i = 0; i < 9; ++i)
                open += proxy->openConnectionsFrom(QHostAddress(QString::fromLatin1(host(i * 8))));
            return open;
        };
        const int slowAdmitted = openSlow();

        qint64 before = speaker->received;
        speaker->startMeasuring();
        spin(10s);
        state.counters["full_table_speaker_bytes_per_s"] = double(speaker->received - before) / 10.0;
        state.counters["full_table_speaker_longest_gap_ms"] = double(speaker->longestGap) / 1e6;

        // The speaker's connection drops; another host takes the free place before the speaker is back.
        speaker.reset();
        spinUntil([&] { return proxy->openConnections() == 63; }, 20s);
        const int filler = connectFrom("127.0.0.10", port, kStranger);
        if (filler >= 0) slow.push_back(filler);
        spinUntil([&] { return proxy->openConnections() == 64; }, 20s);
        QElapsedTimer reconnect;
        reconnect.start();
        speaker = std::make_unique<SpeakerClient>(port);
        const bool admitted = spinUntil([&] { return speaker->received > wavReplyHead().size() + 44; }, 30s);
        state.counters["reconnect_to_first_audio_ms"] =
            admitted ? double(reconnect.nsecsElapsed()) / 1e6 : -1;
        speaker->waitForCushion();
        spin(2s); // past the cushion burst
        before = speaker->received;
        speaker->startMeasuring();
        spin(10s);
        state.counters["after_reconnect_speaker_bytes_per_s"] = double(speaker->received - before) / 10.0;
        state.counters["after_reconnect_speaker_longest_gap_ms"] = double(speaker->longestGap) / 1e6;

        spinUntil([&] { return sinceFull.elapsed() >= 70000; }, 80s);
        state.counters["table_filled"] = full ? 1 : 0;
        state.counters["slow_streams_admitted"] = slowAdmitted;
        state.counters["slow_streams_open_after_70s"] = openSlow();
        for (const int fd : slow)
            ::close(fd);
        speaker->socket.abort();
        proxy->stop();
        spin(300ms);
    }
}
BENCHMARK(BM_SpeakerReconnectsIntoAFullTable)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    tempDirectory = temp.filePath(QStringLiteral("stream-server"));

    QProcess upstream;
    upstream.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(MARLUNE_UPSTREAM_FIXTURE), QStringLiteral("--hls"),
                    QStringLiteral("--hls-rate"), QStringLiteral("1"), QStringLiteral("--work"),
                    temp.filePath(QStringLiteral("upstream"))});
    if (!upstream.waitForReadyRead(15000)) return 1;
    upstreamBase =
        QStringLiteral("http://127.0.0.1:%1").arg(QString::fromUtf8(upstream.readLine().trimmed()));
    // The live HLS channel needs some history for a start eight segments behind its edge.
    spin(9s);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    upstream.kill();
    upstream.waitForFinished();
    return 0;
}
