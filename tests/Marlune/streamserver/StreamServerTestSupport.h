// Helpers of the stream-server tests: log capture, HTTP clients that read (or stop reading), tools run
// beside the event loop, and the tone check.
#pragma once

#include "TestEnvironment.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QTcpSocket;

namespace marlune::app {
class FakeClock;
}

namespace marlune::test {

// Collects the "[SonosProxy] ..." lines written while it lives.
class StreamLog {
public:
    StreamLog();
    ~StreamLog();
    QStringList lines() const;
    int count(const QString &part) const;
    bool contains(const QString &part) const { return count(part) > 0; }
};

// A port that was free a moment ago.
quint16 freePort();

// A client that keeps reading everything the server sends.
class ReadingClient {
public:
    ReadingClient(quint16 port, const QByteArray &request, const char *fromAddress = nullptr);
    ~ReadingClient();
    QByteArray received() const;
    bool isClosed() const; // the server closed the connection
    // Waits (spinning the event loop) until at least `bytes` arrived or the connection closed.
    bool waitFor(qsizetype bytes, std::chrono::milliseconds timeout = kEventTimeout);

private:
    std::unique_ptr<QTcpSocket> socket_;
    QByteArray received_;
    bool closed_ = false;
};

// A client that sends its request and then reads only when told: a speaker that has stopped, or a slow
// reader. It may connect from another loopback address (such as 127.0.0.2) to stand for another host.
// Its receive buffer is small unless `receiveBuffer` says otherwise (0: the system's own).
class StalledClient {
public:
    StalledClient(quint16 port, const QByteArray &request, const char *fromAddress = nullptr,
                  int receiveBuffer = 4096);
    ~StalledClient();
    void send(const QByteArray &bytes);
    // Reads what has arrived, at most `bytes`; returns how many it read.
    qsizetype read(qsizetype bytes);
    // True once the server has closed or reset the connection.
    bool serverClosed();

private:
    int fd_ = -1;
};

// Sends `pieces` as separate writes (a short pause between them) and returns the whole reply, once the
// server has closed the connection.
QByteArray exchange(quint16 port, const QList<QByteArray> &pieces,
                    std::chrono::milliseconds timeout = kEventTimeout);
// The status line of a reply ("HTTP/1.1 404 Not Found"), or what came instead.
QByteArray statusLine(const QByteArray &reply);

// Descriptors this process has open.
int openDescriptorCount();

QByteArray streamRequest(bool fromSpeaker, const QByteArray &method = "GET",
                         const QByteArray &path = "/stream");

struct ToolResult {
    int exitCode = -1;
    QByteArray output;
};
// Runs a program while the event loop keeps serving (the server under test lives in this process).
ToolResult runTool(const QString &program, const QStringList &arguments,
                   std::chrono::milliseconds timeout = kEventTimeout);

// Frequency of the left channel of interleaved s16le stereo, from its rising crossings of zero.
double toneFrequency(const QByteArray &pcm, int sampleRate = 44100);

// Advances the fake clock in steps, letting real events through, until `done` or `maxSteps`.
bool driveClock(app::FakeClock &clock, const std::function<bool()> &done, std::chrono::milliseconds step,
                int maxSteps);

bool processExists(qint64 pid);

} // namespace marlune::test
