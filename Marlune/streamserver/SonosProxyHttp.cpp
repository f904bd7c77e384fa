// The HTTP side of the stream server: one request per connection, the cast files and the speaker WAV stream.
#include "SonosProxy.h"

#include "StreamProtocol.h"
#include "StreamServerLog.h"

#include "Marlune/platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <coroutine>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marlune::streamserver {

using namespace std::chrono_literals;

namespace {

constexpr qint64 kReadBlock = 8192;
constexpr qint64 kPreRollBytes = 881999; // a stream starts once the capture holds more than 5 s
constexpr int kSilentPollsBeforeReconnect = 1200;
constexpr int kSilentPollsBeforeEnd = 2401;
constexpr auto kCloseGrace = 5s;

bool isOpen(const QPointer<QTcpSocket> &socket) {
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

QString flagText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Resumes the awaiting coroutine (from the event loop) once the socket made progress or went away.
// Holds a plain pointer, checked by the caller right before it awaits: GCC 12 destroys a QPointer member
// of this temporary awaiter twice.
struct SocketProgress {
    QTcpSocket *socket;

    bool await_ready() const noexcept {
        return socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() == 0;
    }

    void await_suspend(std::coroutine_handle<> handle) const {
        struct Wait {
            bool fired = false;
            std::vector<QMetaObject::Connection> connections;
        };
        auto wait = std::make_shared<Wait>();
        auto resume = [wait, handle] {
            if (wait->fired) return;
            wait->fired = true;
            for (const auto &connection : wait->connections)
                QObject::disconnect(connection);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        QTcpSocket *s = socket;
        wait->connections.push_back(QObject::connect(s, &QTcpSocket::bytesWritten, resume));
        wait->connections.push_back(QObject::connect(s, &QTcpSocket::disconnected, resume));
        wait->connections.push_back(QObject::connect(s, &QTcpSocket::errorOccurred, resume));
        wait->connections.push_back(QObject::connect(s, &QObject::destroyed, resume));
    }

    void await_resume() const noexcept {}
};

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    std::optional<qint64> size() const {
        struct stat info {};
        if (::fstat(fd, &info) != 0) return std::nullopt;
        return qint64(info.st_size);
    }
};

} // namespace

QCoro::Task<> SonosProxy::writeData(QByteArray data, QPointer<QTcpSocket> socket) {
    if (!isOpen(socket)) co_return;
    socket->write(data);
    while (isOpen(socket) && socket->bytesToWrite() > 0)
        co_await SocketProgress{socket.data()};
}

void SonosProxy::closeConnection(QTcpSocket *socket) {
    if (!socket) return;
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    socket->disconnectFromHost();
    // A client that never takes the rest of its reply must not hold the socket open.
    QTimer::singleShot(kCloseGrace, socket, [socket] { abortConnection(socket); });
}

void SonosProxy::abortConnection(QTcpSocket *socket) {
    if (!socket) return;
    socket->abort();
    socket->deleteLater();
}

void SonosProxy::acceptConnections() {
    while (listener_ && listener_->hasPendingConnections()) {
        QTcpSocket *socket = listener_->nextPendingConnection();
        // Connections outlive the listener of their session: a stop ends them through the session counter.
        socket->setParent(this);
        socket->setReadBufferSize(kReadBlock);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A client that connects and never asks for anything must not hold a socket for good.
        auto requestTimer = new QTimer(socket);
        requestTimer->setSingleShot(true);
        connect(requestTimer, &QTimer::timeout, socket, [socket] { abortConnection(socket); });
        requestTimer->start(requestTimeout_);
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(socket, &QTcpSocket::readyRead, this, [this, socket, once, requestTimer] {
            disconnect(*once);
            requestTimer->stop();
            handleRequest(socket->read(kReadBlock), socket);
        });
    }
}

void SonosProxy::handleRequest(const QByteArray &bytes, QTcpSocket *socket) {
    const HttpRequestHead head = parseRequestHead(bytes);
    if (head.method == u"HEAD") {
        socket->write(wavReplyHead());
        closeConnection(socket);
        return;
    }
    if (head.path.startsWith(u"/cast/")) {
        serveCastFile(head.path.mid(6), socket);
        return;
    }
    logLine(QStringLiteral("[SonosProxy] incoming GET /stream (sonos=") + flagText(head.fromSpeaker) + u')');
    streamPCM(socket, head.fromSpeaker);
}

QCoro::Task<> SonosProxy::serveCastFile(QString name, QPointer<QTcpSocket> socket) {
    if (!hlsDir_) {
        co_await writeData(castUnavailableReply(), socket);
        closeConnection(socket);
        co_return;
    }
    const std::optional<QString> fileName = castFileName(name);
    if (!fileName) {
        co_await writeData(castBadNameReply(), socket);
        closeConnection(socket);
        co_return;
    }
    QByteArray body;
    if (*fileName == u"master.m3u8") {
        body = castMasterPlaylist();
    } else {
        QFile file(QDir(*hlsDir_).filePath(*fileName));
        if (!file.open(QIODevice::ReadOnly)) {
            logLine(QStringLiteral("[SonosProxy] cast GET %1 -> 404").arg(*fileName));
            co_await writeData(castNotFoundReply(), socket);
            closeConnection(socket);
            co_return;
        }
        body = file.readAll();
    }
    logLine(QStringLiteral("[SonosProxy] cast GET %1 -> 200 (%2 bytes)").arg(*fileName).arg(body.size()));
    co_await writeData(castFileReplyHead(castContentType(*fileName), body.size()), socket);
    co_await writeData(body, socket);
    closeConnection(socket);
}

QCoro::Task<> SonosProxy::streamPCM(QPointer<QTcpSocket> socket, bool fromSpeaker) {
    const QPointer<SonosProxy> self(this);
    app::Clock &clock = clock_;
    const qint64 sessionAtStart = session_;
    // The stream belongs to the session it began in, and to a client that is still there.
    const auto current = [&] { return self && session_ == sessionAtStart && isOpen(socket); };
    // Kept so that stop() can end it even while it waits on a client that stopped reading.
    std::erase_if(streamSockets_, [](const QPointer<QTcpSocket> &s) { return !s; });
    streamSockets_.push_back(socket);

    co_await writeData(wavReplyHead(), socket);
    co_await writeData(*wavHeader(kSampleRate, kChannelCount), socket);
    if (!current() || !pcmFile_) {
        closeConnection(socket);
        co_return;
    }
    FileDescriptor file{::open(QFile::encodeName(*pcmFile_).constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        closeConnection(socket);
        co_return;
    }

    // Pre-roll: wait for more than 5 s of audio, or for the session or the client to end.
    while (file.size().value_or(0) <= kPreRollBytes) {
        co_await clock.sleepFor(100ms);
        if (!current()) {
            closeConnection(socket);
            co_return;
        }
    }

    const qint64 back = qint64(std::max(cushionSeconds_, 10)) * kBytesPerSecond;
    const qint64 size = file.size().value_or(0);
    const StreamStart start = streamStartPosition(size, cushionSeconds_);
    ::lseek(file.fd, start.aligned, SEEK_SET);
    logLine(QStringLiteral("[SonosProxy] client connected, stream from pos=%1 / %2 (sonos=%3)")
                .arg(start.position)
                .arg(size)
                .arg(flagText(fromSpeaker)));

    auto state = std::make_shared<WriteState>();
    state->lastAdvance = nowSeconds();
    auto watcherCancelled = std::make_shared<bool>(false);
    if (fromSpeaker) watchWrites(state, watcherCancelled, socket);

    QByteArray buffer(kReadBlock, Qt::Uninitialized);
    int silentPolls = 0;
    bool reported = false;
    while (!state->connClosed && current()) {
        const ssize_t got = ::read(file.fd, buffer.data(), size_t(kReadBlock));
        if (got > 0) {
            co_await writeData(QByteArray(buffer.constData(), got), socket);
            if (!self) break;
            state->lastAdvance = nowSeconds();
            silentPolls = 0;
            continue;
        }
        if (got < 0) break;
        const auto fileSize = file.size();
        const qint64 position = ::lseek(file.fd, 0, SEEK_CUR);
        if (fileSize && *fileSize < position) {
            // ffmpeg restarted and wrote the capture anew: start again a cushion behind its new end.
            const qint64 restart = std::max<qint64>(0, *fileSize - back);
            ::lseek(file.fd, restart - restart % kBytesPerFrame, SEEK_SET);
            continue;
        }
        if (silentPolls == 0) reported = false;
        ++silentPolls;
        state->lastAdvance = nowSeconds();
        if (silentPolls == kSilentPollsBeforeReconnect && !reported) {
            scheduleUpstreamReconnect(QStringLiteral("30s silent EOF in serve()"));
            reported = true;
        } else if (silentPolls >= kSilentPollsBeforeEnd) {
            break;
        }
        co_await clock.sleepFor(25ms);
    }

    *watcherCancelled = true;
    if (state->connClosed) co_return;
    closeConnection(socket);
}

QCoro::Task<> SonosProxy::watchWrites(std::shared_ptr<WriteState> state, std::shared_ptr<bool> cancelled,
                                      QPointer<QTcpSocket> socket) {
    const QPointer<SonosProxy> self(this);
    app::Clock &clock = clock_;
    while (!*cancelled) {
        co_await clock.sleepFor(2s);
        if (*cancelled || state->connClosed) co_return;
        const double now = double(clock.now().toMSecsSinceEpoch()) / 1000.0;
        const double idle = now - state->lastAdvance;
        const double limit = self ? double(std::max(0, cushionSeconds_) + 5) : 15.0;
        if (idle > limit) {
            logLine(
                QStringLiteral("[SonosProxy] write wedged for %1s - Sonos disconnected. Closing socket and "
                               "signaling reconnect.")
                    .arg(QString::number(idle, 'f', 1)));
            state->connClosed = true;
            abortConnection(socket);
            if (self && onStreamWedged_) onStreamWedged_();
            co_return;
        }
    }
}

} // namespace marlune::streamserver
