/*
 * Serves scripted HTTP answers on a loopback port and records what was asked. Bytes gather per
 * socket until a request is whole; it is then noted and answered with the audio, a matching route
 * or a 404. A route can hold a list of answers, stepped through by a counter kept per route.
 * Everything runs on the sockets' signals, so the test needs a running event loop, and start()
 * must come before the base addresses are used. Two smaller helpers stand for a port that does not
 * listen and one that accepts but stays silent.
 */
#include "PlexFixture.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <QFile>

using namespace Qt::StringLiterals;

namespace marlune::test {

namespace {

QString origin(const char *host, quint16 port) {
    return u"http://"_s + QLatin1String(host) + u':' + QString::number(port);
}

} // namespace

PlexFixture::PlexFixture(app::Json routes, QByteArray audio)
    : routes_(std::move(routes)), audio_(std::move(audio)) {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, &server_, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The pointer serves only as a key here. Without the removal, a later socket at the
            // same address would inherit old bytes.
            QObject::connect(socket, &QObject::destroyed, &server_,
                             [this, socket] { pending_.remove(socket); });
        }
    });
}

bool PlexFixture::start() {
    // Port 0 lets the system pick a free one, so fixtures can run side by side.
    return server_.listen(QHostAddress::LocalHost, 0);
}

QString PlexFixture::base() const {
    return origin("127.0.0.1", server_.serverPort());
}

// Reaches the same port as base() under another host name, which makes it a different origin to a
// client.
QString PlexFixture::localhostBase() const {
    return origin("localhost", server_.serverPort());
}

// Gives copies in order of arrival. The prefix is compared with the whole request target, query
// included.
QList<PlexRequest> PlexFixture::requestsTo(const QString &pathPrefix) const {
    QList<PlexRequest> matching;
    for (const PlexRequest &r : seen_)
        if (r.path.startsWith(pathPrefix)) matching.append(r);
    return matching;
}

// Requests arrive in pieces and, on a kept-alive connection, one after another.
void PlexFixture::read(QTcpSocket *socket) {
    // A reference into the map, so an unfinished request stays there for the next call. Nothing in
    // the loop below may remove this entry.
    QByteArray &buffer = pending_[socket];
    buffer += socket->readAll();
    // A TLS handshake (an image loader tries https first): refuse it at once, as a plain server does.
    if (buffer.startsWith('\x16')) {
        // This destroys what buffer refers to, hence the return right after.
        pending_.remove(socket);
        socket->abort();
        return;
    }
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        PlexRequest request;
        // value() gives an empty string for a missing part, so a malformed request line does not
        // go out of range.
        request.method = QString::fromLatin1(requestLine.value(0));
        request.path = QString::fromLatin1(requestLine.value(1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0) continue;
            // Names are stored in lower case for lookup. Only the first colon splits, so "Host:
            // localhost:80" keeps its port.
            request.headers.insert(QString::fromLatin1(lines[i].left(colon).trimmed()).toLower(),
                                   QString::fromUtf8(lines[i].mid(colon + 1).trimmed()));
        }
        const qsizetype length = request.headers.value(u"content-length"_s).toLongLong();
        // With a head of 100 bytes and a length of 20, 124 bytes must be there; until then the
        // head stays and is parsed again. No length header counts as 0.
        if (buffer.size() < headEnd + 4 + length) return;
        buffer.remove(0, headEnd + 4 + length);
        // Recorded before answering, so a request that is held unanswered can still be found.
        seen_.append(request);
        respond(socket, request);
    }
}

const app::Json *PlexFixture::answerFor(const QString &path) {
    std::string key = path.toStdString();
    // A route that names the full query wins; otherwise the path alone is tried, and all queries
    // falling back to it share one counter.
    if (!routes_.contains(key)) key = path.section(u'?', 0, 0).toStdString();
    if (!routes_.contains(key)) return nullptr;
    const app::Json &route = routes_[key];
    if (!route.is_array()) return &route;
    const int n = served_[QString::fromStdString(key)]++;
    // The last answer repeats: with two in the list, requests get 0, 1, 1 and so on.
    return &route[std::min<std::size_t>(std::size_t(n), route.size() - 1)];
}

void PlexFixture::respond(QTcpSocket *socket, const PlexRequest &request) {
    int status = 404;
    QByteArray body = R"({"error":"not found"})";
    QByteArray type = "application/json";
    QByteArray location;
    // When audio was given, it takes precedence over any route under this prefix.
    if (!audio_.isEmpty() && request.path.startsWith(u"/library/parts/"_s)) {
        status = 200;
        body = audio_;
        type = "audio/mpeg";
    } else if (const app::Json *answer = answerFor(request.path)) {
        if (answer->value("hold", false)) return; // a server that never answers this one
        status = answer->value("status", 200);
        location = QByteArray::fromStdString(answer->value("location", std::string()));
        if (answer->contains("json")) {
            body = app::json::dump((*answer)["json"]);
        } else if (answer->contains("image")) {
            QImage image(64, 64, QImage::Format_RGB32);
            image.fill(QColor(QString::fromStdString((*answer)["image"].get<std::string>())));
            QBuffer buffer(&body);
            // Drops the default error text before the PNG is written.
            body.clear();
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            type = "image/png";
        } else {
            body = QByteArray::fromStdString(answer->value("text", std::string()));
            type = "text/plain";
        }
    }
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + (status < 400 ? " OK" : " Error") +
                       "\r\nContent-Type: " + type +
                       "\r\nContent-Length: " + QByteArray::number(body.size()) +
                       (location.isEmpty() ? QByteArray() : "\r\nLocation: " + location) + "\r\n\r\n";
    // A HEAD reply keeps the length of the body it leaves out, as HTTP allows.
    if (request.method != u"HEAD") reply += body;
    socket->write(reply);
}

// A file that can't be opened or parsed gives a null Json instead of an error.
app::Json PlexFixture::file(const QString &name) {
    QFile in(QStringLiteral(MARLUNE_FIXTURES_DIR "/plex/") + name);
    if (!in.open(QIODevice::ReadOnly)) return nullptr;
    return app::json::parse(in.readAll()).value_or(nullptr);
}

// Builds a route entry in the form respond() reads.
app::Json PlexFixture::answer(app::Json body, int status) {
    return app::Json{{"status", status}, {"json", std::move(body)}};
}

RefusedPort::RefusedPort() {
    // Bound but not listening: the port number stays taken while connections to it find no server.
    socket_.bind(QHostAddress::LocalHost, 0);
}

QString RefusedPort::base() const {
    return origin("127.0.0.1", socket_.localPort());
}

SilentPort::SilentPort() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        // The sockets stay children of the server, open and never written to.
        while (server_.nextPendingConnection())
            ++connections_;
    });
}

QString SilentPort::base() const {
    return origin("127.0.0.1", server_.serverPort());
}

} // namespace marlune::test
