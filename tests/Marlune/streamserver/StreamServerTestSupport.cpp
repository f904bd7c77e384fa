/*
 * Drives a stream server that runs in the test's own process, so waiting must not block the event
 * loop the server needs. The reading client, the raw exchange and the tool runner therefore wait
 * by spinning that loop, while the stalled client uses a bare socket outside it, whose kernel
 * buffer fills up when nobody reads. Log lines are gathered through Qt's process-wide message
 * handler into storage shared by the whole file. The remaining helpers inspect results: status
 * lines, descriptors, processes and the pitch of decoded audio.
 */
#include "StreamServerTestSupport.h"

#include "Marlune/platform/FakeClock.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace marlune::test {

namespace {

QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

// Qt may call this from any thread, hence the mutex around the list. Messages are passed on
// whether or not they were kept, so normal test output is unchanged.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (message.startsWith(QLatin1String("[SonosProxy]"))) {
        const QMutexLocker lock(&logMutex);
        logLines.append(message);
    }
    if (previousHandler) previousHandler(type, context, message);
}

} // namespace

// One StreamLog may live at a time: a second would clear the first one's lines and make
// captureMessage its own previous handler, which would then call itself without end.
StreamLog::StreamLog() {
    {
        const QMutexLocker lock(&logMutex);
        logLines.clear();
    }
    previousHandler = qInstallMessageHandler(captureMessage);
}

StreamLog::~StreamLog() {
    qInstallMessageHandler(previousHandler);
}

QStringList StreamLog::lines() const {
    const QMutexLocker lock(&logMutex);
    return logLines;
}

int StreamLog::count(const QString &part) const {
    const QMutexLocker lock(&logMutex);
    int n = 0;
    for (const QString &line : std::as_const(logLines))
        n += line.contains(part) ? 1 : 0;
    return n;
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

ReadingClient::ReadingClient(quint16 port, const QByteArray &request, const char *fromAddress)
    : socket_(std::make_unique<QTcpSocket>()) {
    if (fromAddress) socket_->bind(QHostAddress(QString::fromLatin1(fromAddress)));
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { received_ += socket_->readAll(); });
    // Bytes may still be unread when the connection ends. They are taken before closed_ is set, so
    // whoever sees the flag also sees the full reply.
    QObject::connect(socket_.get(), &QTcpSocket::disconnected, [this] {
        received_ += socket_->readAll();
        closed_ = true;
    });
    socket_->connectToHost(QHostAddress::LocalHost, port);
    socket_->write(request);
}

ReadingClient::~ReadingClient() {
    // The handlers capture this object, and abort() can emit disconnected, so they are detached
    // first.
    socket_->disconnect();
    socket_->abort();
}

QByteArray ReadingClient::received() const {
    return received_;
}
bool ReadingClient::isClosed() const {
    return closed_;
}

// A close also ends the wait, so the size is checked again: a connection that closes early with
// too few bytes gives false.
bool ReadingClient::waitFor(qsizetype bytes, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return received_.size() >= bytes || closed_; }, timeout) &&
           received_.size() >= bytes;
}

StalledClient::StalledClient(quint16 port, const QByteArray &request, const char *fromAddress,
                             int receiveBuffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The size must be set before connecting, since the TCP window is agreed during the handshake.
    // A small buffer makes the server's writes back up after little data.
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (fromAddress) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, fromAddress, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&local), sizeof local);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::send(fd_, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
}

StalledClient::~StalledClient() {
    if (fd_ >= 0) ::close(fd_);
}

// Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and end
// the test process.
void StalledClient::send(const QByteArray &bytes) {
    ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
}

qsizetype StalledClient::read(qsizetype bytes) {
    qsizetype total = 0;
    char buffer[65536];
    while (total < bytes) {
        const ssize_t got =
            ::recv(fd_, buffer, size_t(std::min<qsizetype>(bytes - total, sizeof buffer)), MSG_DONTWAIT);
        if (got <= 0) break;
        total += got;
    }
    return total;
}

// This is not a passive check: pending bytes are discarded, and draining them makes room for a
// waiting server to send more. EAGAIN means the connection is open with nothing to read.
bool StalledClient::serverClosed() {
    // Reading now drains the buffers; a closed or reset connection ends in 0 or an error.
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0) return true;
        if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

QByteArray exchange(quint16 port, const QList<QByteArray> &pieces, std::chrono::milliseconds timeout) {
    QTcpSocket socket;
    QByteArray reply;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeout)) return {};
    // Turns off Nagle's algorithm, which could hold back a small piece and join it to the next
    // one.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) runEventLoopFor(std::chrono::milliseconds(50)); // apart, in their own segments
        socket.write(pieces[i]);
        waitUntil([&] { return socket.bytesToWrite() == 0 || closed; }, timeout);
    }
    waitUntil([&] { return closed; }, timeout);
    reply += socket.readAll();
    return reply;
}

QByteArray statusLine(const QByteArray &reply) {
    const qsizetype end = reply.indexOf("\r\n");
    return end < 0 ? reply.left(40) : reply.left(end);
}

// The links of sockets and pipes point to no real file, and QDir lists such entries only with the
// System filter. Listing the directory may itself hold a descriptor, so compare two counts rather
// than rely on one.
int openDescriptorCount() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

QByteArray streamRequest(bool fromSpeaker, const QByteArray &method, const QByteArray &path) {
    return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: " +
           (fromSpeaker ? QByteArray("Linux UPnP/1.0 Sonos/80.1-55014") : QByteArray("test-client/1.0")) +
           "\r\n\r\n";
}

// A program that does not start or overruns its time gives the default result, exit code -1 and no
// output. Standard error is kept apart so that messages cannot mix into binary output.
ToolResult runTool(const QString &program, const QStringList &arguments, std::chrono::milliseconds timeout) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(int(kEventTimeout.count()))) return {};
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeout);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput()};
}

// A crossing counts only when a sample above 1000 follows one below -1000, so a quieter tone gives
// 0. A frame is four bytes, left sample first: 220 crossings in 22050 frames at 44100 Hz give 220
// * 44100 / 22050 = 440 Hz.
double toneFrequency(const QByteArray &pcm, int sampleRate) {
    // Rising crossings with hysteresis, so that coding noise around zero is not counted.
    constexpr qint16 kThreshold = 1000;
    const qsizetype frames = pcm.size() / 4;
    if (frames < 2) return 0;
    int crossings = 0;
    bool below = false;
    for (qsizetype i = 0; i < frames; ++i) {
        const qint16 sample = qFromLittleEndian<qint16>(pcm.constData() + i * 4);
        if (sample < -kThreshold) {
            below = true;
        } else if (sample > kThreshold && below) {
            below = false;
            ++crossings;
        }
    }
    return crossings * double(sampleRate) / double(frames);
}

bool driveClock(app::FakeClock &clock, const std::function<bool()> &done, std::chrono::milliseconds step,
                int maxSteps) {
    for (int i = 0; i < maxSteps; ++i) {
        QCoreApplication::processEvents();
        if (done()) return true;
        clock.advance(step);
    }
    QCoreApplication::processEvents();
    return done();
}

// Signal 0 only probes. Any error but ESRCH, such as missing permission, still means the process
// exists, and so does a child that has exited but was not reaped. Zero and negative values would
// address process groups, so they are ruled out first.
bool processExists(qint64 pid) {
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

} // namespace marlune::test
