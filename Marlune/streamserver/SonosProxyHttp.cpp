// The HTTP side of the stream server: one request per connection, the cast files and the speaker WAV stream.
#include "SonosProxy.h"

#include "StreamProtocol.h"
#include "StreamServerLog.h"

#include "Marlune/platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <coroutine>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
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

// Bytes the kernel still holds for the peer: not sent yet, or sent and not acknowledged.
qint64 unacknowledgedBytes(const QTcpSocket *socket) {
    int queued = 0;
    if (!socket || ::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &queued) != 0) return 0;
    return queued;
}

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

QCoro::Task<> SonosProxy::replyAndClose(QByteArray reply, QPointer<QTcpSocket> socket) {
    co_await writeData(std::move(reply), socket);
    closeConnection(socket);
}

void SonosProxy::closeConnection(QTcpSocket *socket) {
    if (!socket) return;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->deleteLater();
        return;
    }
    if (socket->bytesToWrite() == 0) {
        // Only the sending side is closed: closing both while request bytes lie unread would reset the
        // connection and could destroy the reply before the client has read it. The client's close (or
        // the grace period below) ends the connection.
        ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    } else {
        socket->disconnectFromHost();
    }
    // A client that never takes the rest of its reply, or never closes, must not hold the socket open.
    QTimer::singleShot(kCloseGrace, socket, [socket] { abortConnection(socket); });
}

void SonosProxy::abortConnection(QTcpSocket *socket) {
    if (!socket) return;
    socket->abort();
    socket->deleteLater();
}

bool SonosProxy::ConnectionCounts::admit(quint32 address, const Limits &limits, bool always) {
    const auto found = perAddress.find(address);
    const int fromAddress = found == perAddress.end() ? 0 : found->second;
    if (!always && (total >= limits.maxConnections || fromAddress >= limits.maxConnectionsPerAddress))
        return false;
    ++total;
    perAddress[address] = fromAddress + 1;
    return true;
}

void SonosProxy::ConnectionCounts::release(quint32 address) {
    --total;
    const auto found = perAddress.find(address);
    if (found != perAddress.end() && --found->second <= 0) perAddress.erase(found);
}

bool SonosProxy::isGroupHost(const QHostAddress &address) const {
    const auto matches = [&](const QString &host) {
        return !host.isEmpty() && QHostAddress(host).isEqual(address, QHostAddress::TolerantConversion);
    };
    return matches(speakerHost_) || std::any_of(groupHosts_.begin(), groupHosts_.end(), matches);
}

int SonosProxy::openConnectionsFrom(const QHostAddress &address) const {
    const auto found = connections_->perAddress.find(address.toIPv4Address());
    return found == connections_->perAddress.end() ? 0 : found->second;
}

void SonosProxy::acceptConnections() {
    while (listener_ && listener_->hasPendingConnections()) {
        QTcpSocket *socket = listener_->nextPendingConnection();
        if (!socket) break;
        // Every open connection costs the whole app a descriptor (a stream two): one host on the network
        // must not be able to take them all.
        const QHostAddress peer = socket->peerAddress();
        const quint32 address = peer.toIPv4Address();
        // The playing group's hosts are never refused: a speaker that reconnects (after a recovery or a
        // Wi-Fi drop) must get its stream back, even when strangers fill the table.
        const bool fromGroup = isGroupHost(peer);
        if (fromGroup && connections_->total >= limits_.maxConnections) closeOldestStrangerStream();
        if (!connections_->admit(address, limits_, fromGroup)) {
            noteRefusedConnection(socket->peerAddress());
            socket->abort();
            delete socket;
            continue;
        }
        connect(socket, &QObject::destroyed, [counts = connections_, address] { counts->release(address); });
        // Connections outlive the listener of their session: a stop ends them through the session counter.
        socket->setParent(this);
        socket->setReadBufferSize(kMaxRequestHeadBytes + 1);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        readRequest(socket);
    }
}

void SonosProxy::noteRefusedConnection(const QHostAddress &address) {
    // At most one line every ten seconds: a flood of connections must not become a flood of log lines.
    const auto now = clock_.elapsed();
    if (lastRefusalLogAt_ && now - *lastRefusalLogAt_ < 10s) return;
    lastRefusalLogAt_ = now;
    logLine(QStringLiteral("[SonosProxy] refused a connection from %1: %2 open, %3 from that address")
                .arg(address.toString())
                .arg(connections_->total)
                .arg(openConnectionsFrom(address)));
}

void SonosProxy::closeOldestStrangerStream() {
    for (const StreamEntry &stream : streamSockets_) {
        if (stream.fromGroup || !isOpen(stream.socket)) continue;
        logLine(
            QStringLiteral("[SonosProxy] connections full: closing the oldest stream of %1 for the playing "
                           "group")
                .arg(stream.socket->peerAddress().toString()));
        abortConnection(stream.socket);
        return;
    }
}

void SonosProxy::readRequest(QTcpSocket *socket) {
    auto reader = std::make_shared<RequestHeadReader>();
    // The whole head must arrive in time, so that a client sending a byte now and then can't hold the socket.
    auto deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] { abortConnection(socket); });
    deadline->start(limits_.requestTimeout);
    auto reading = std::make_shared<QMetaObject::Connection>();
    const auto take = [this, socket, reader, reading, deadline] {
        const RequestHeadReader::State state = reader->feed(socket->read(reader->room()));
        if (state == RequestHeadReader::State::Incomplete) return;
        disconnect(*reading);
        deadline->stop();
        // What follows the head (a body, more requests) is read and dropped, so that a client that goes
        // away is always noticed.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
        socket->skip(socket->bytesAvailable());
        if (state == RequestHeadReader::State::TooLarge)
            refuse(431, QStringLiteral("request head over %1 bytes").arg(kMaxRequestHeadBytes), socket);
        else if (state == RequestHeadReader::State::Malformed)
            refuse(400, QStringLiteral("malformed request"), socket);
        else
            route(reader->request(), socket);
    };
    *reading = connect(socket, &QTcpSocket::readyRead, this, take);
    if (socket->bytesAvailable() > 0) take();
}

void SonosProxy::refuse(int status, const QString &what, QTcpSocket *socket) {
    logLine(QStringLiteral("[SonosProxy] %1 -> %2").arg(what).arg(status));
    replyAndClose(emptyReply(status), socket);
}

void SonosProxy::route(const HttpRequest &request, QTcpSocket *socket) {
    const QString what = loggableText(request.method.toLatin1()) + u' ' + loggableText(request.target);
    const bool headOnly = request.method == u"HEAD";
    if (!headOnly && request.method != u"GET") {
        refuse(405, what, socket);
        return;
    }
    if (request.path == u"/stream") {
        if (headOnly) {
            replyAndClose(wavReplyHead(), socket);
            return;
        }
        // Any host can send a speaker's User-Agent: only a host of the playing group speaks for the speaker.
        const QHostAddress peer = socket->peerAddress();
        const bool fromGroup = isGroupHost(peer);
        const bool fromSpeaker = request.fromSpeaker && fromGroup;
        if (request.fromSpeaker && !fromGroup)
            logLine(QStringLiteral("[SonosProxy] %1 names a speaker but is no host of the playing group")
                        .arg(peer.toString()));
        logLine(QStringLiteral("[SonosProxy] incoming GET /stream (sonos=") + flagText(fromSpeaker) + u')');
        streamPCM(socket, fromSpeaker, fromGroup, peer.toString());
        return;
    }
    if (request.path.startsWith(u"/cast/")) {
        serveCastFile(request.path.mid(6), socket, headOnly);
        return;
    }
    refuse(404, what, socket);
}

QCoro::Task<> SonosProxy::serveCastFile(QString name, QPointer<QTcpSocket> socket, bool headOnly) {
    if (!hlsDir_) {
        co_await replyAndClose(emptyReply(503), socket);
        co_return;
    }
    // Checked before anything is opened: a name can reach neither another folder nor Qt's resources.
    const std::optional<QString> fileName = castFileName(name);
    if (!fileName) {
        logLine(QStringLiteral("[SonosProxy] cast name %1 -> 400").arg(loggableText(name.toUtf8())));
        co_await replyAndClose(emptyReply(400), socket);
        co_return;
    }
    const QString logged = loggableText(fileName->toUtf8());
    const QString method = headOnly ? QStringLiteral("HEAD") : QStringLiteral("GET");
    QByteArray body;
    qint64 length = 0;
    if (*fileName == u"master.m3u8") {
        body = castMasterPlaylist();
        length = body.size();
    } else {
        QFile file(QDir(*hlsDir_).filePath(*fileName));
        if (!file.open(QIODevice::ReadOnly)) {
            logLine(QStringLiteral("[SonosProxy] cast %1 %2 -> 404").arg(method, logged));
            co_await replyAndClose(emptyReply(404), socket);
            co_return;
        }
        if (headOnly) {
            length = file.size();
        } else {
            body = file.readAll();
            length = body.size();
        }
    }
    logLine(QStringLiteral("[SonosProxy] cast %1 %2 -> 200 (%3 bytes)").arg(method, logged).arg(length));
    co_await writeData(castFileReplyHead(castContentType(*fileName), length), socket);
    if (!headOnly) co_await writeData(body, socket);
    closeConnection(socket);
}

QCoro::Task<> SonosProxy::streamPCM(QPointer<QTcpSocket> socket, bool fromSpeaker, bool fromGroup,
                                    QString peer) {
    const QPointer<SonosProxy> self(this);
    app::Clock &clock = clock_;
    const qint64 sessionAtStart = session_;
    // The stream belongs to the session it began in, and to a client that is still there.
    const auto current = [&] { return self && session_ == sessionAtStart && isOpen(socket); };
    // Kept so that stop() can end it even while it waits on a client that stopped reading.
    std::erase_if(streamSockets_, [](const StreamEntry &s) { return !s.socket; });
    streamSockets_.push_back({socket, fromGroup});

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
    watchWrites(state, watcherCancelled, socket, fromSpeaker, peer);

    QByteArray buffer(kReadBlock, Qt::Uninitialized);
    int silentPolls = 0;
    bool reported = false;
    while (!state->connClosed && current()) {
        const ssize_t got = ::read(file.fd, buffer.data(), size_t(kReadBlock));
        if (got > 0) {
            state->writing = true;
            co_await writeData(QByteArray(buffer.constData(), got), socket);
            state->writing = false;
            if (!self) break;
            state->delivered += got;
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
                                      QPointer<QTcpSocket> socket, bool fromSpeaker, QString peer) {
    const QPointer<SonosProxy> self(this);
    app::Clock &clock = clock_;
    const double idleLimit = double(limits_.streamIdleLimit.count()) / 1000.0;
    const double rateWindow = double(limits_.minStreamRateWindow.count()) / 1000.0;
    const qint64 minRate = limits_.minStreamBytesPerSecond;
    // What the client took: the kernel's send buffer can hold a megabyte the client never read.
    const auto taken = [&] { return state->delivered - unacknowledgedBytes(socket); };
    double windowStart = double(clock.now().toMSecsSinceEpoch()) / 1000.0;
    qint64 takenAtWindowStart = taken();
    while (!*cancelled) {
        co_await clock.sleepFor(2s);
        if (*cancelled || state->connClosed) co_return;
        const double now = double(clock.now().toMSecsSinceEpoch()) / 1000.0;
        const double idle = now - state->lastAdvance;
        // No client that stopped reading is kept for longer than the idle limit, whatever it calls itself;
        // a speaker is let go sooner, a cushion and five seconds after it stopped.
        const double speakerLimit = self ? double(std::max(0, cushionSeconds_) + 5) : 15.0;
        const double limit = fromSpeaker ? std::min(speakerLimit, idleLimit) : idleLimit;
        QString why;
        if (idle > limit) {
            why = (fromSpeaker ? QStringLiteral("write wedged for %1s")
                               : QStringLiteral("took nothing for %1s"))
                      .arg(QString::number(idle, 'f', 1));
        } else if (now - windowStart >= rateWindow) {
            // Only a client the server waits on is judged: a quiet upstream is not the client's doing.
            const double rate = double(taken() - takenAtWindowStart) / (now - windowStart);
            if (state->writing && rate < double(minRate))
                why = QStringLiteral("%1took %2 bytes/s over %3s")
                          .arg(fromSpeaker ? QStringLiteral("speaker ") : QString())
                          .arg(qint64(rate))
                          .arg(QString::number(now - windowStart, 'f', 1));
            windowStart = now;
            takenAtWindowStart = taken();
        }
        if (why.isEmpty()) continue;
        state->connClosed = true;
        if (!fromSpeaker) {
            logLine(QStringLiteral("[SonosProxy] stream client %1 - closing it.").arg(why));
            abortConnection(socket);
            co_return;
        }
        logLine(
            QStringLiteral("[SonosProxy] %1 - Sonos disconnected. Closing socket and signaling reconnect.")
                .arg(why));
        abortConnection(socket);
        if (self && onStreamWedged_) onStreamWedged_(peer);
        co_return;
    }
}

} // namespace marlune::streamserver
