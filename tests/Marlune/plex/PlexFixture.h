#pragma once
// Fixture peers for the Plex tests, served over real TCP on 127.0.0.1 from inside the test
// process (no interpreter to start): the stand-in account service or media server, with answers
// given as JSON routes; a port that refuses connections; one that accepts them and never answers.
// Requests are answered while the test's event loop runs (runTask, waitUntil).
//
// Routes: request path (with its query) -> answer, or a list of answers given in turn (the last
// one again for every later request). A route without a query also matches requests carrying
// one. An answer is {"status": 200, "json": <value>}, {"status": 200, "text": "..."} or
// {"image": "#rrggbb"} (a 64 x 64 PNG of that colour), with "location": "<address>" for a
// redirect; {"hold": true} is never answered. Paths
// without a route answer 404; with an audio file, every path under /library/parts/ answers it.

#include "Marlune/model/JsonCoding.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace marlune::test {

struct PlexRequest {
    QString method;
    QString path;                    // with its query, as sent
    QHash<QString, QString> headers; // names lower-cased
    bool hasHeader(const QString &name) const { return headers.contains(name); }
};

// What the browser shows when the media server does not answer.
inline const QString kBrowseError =
    QStringLiteral("Can't reach your Plex server.\nCheck that it's on and try again.");

class PlexFixture {
public:
    explicit PlexFixture(app::Json routes, QByteArray audio = {});
    bool start();
    // http://127.0.0.1:<port>, the form media servers are listed in.
    QString base() const;
    // http://localhost:<port>: the account service is told from media servers by its host name.
    QString localhostBase() const;
    const QList<PlexRequest> &requests() const { return seen_; }
    QList<PlexRequest> requestsTo(const QString &pathPrefix) const;

    // A file of tests/fixtures/plex/ as JSON.
    static app::Json file(const QString &name);
    static app::Json answer(app::Json body, int status = 200);
    // That file as a 200 answer.
    static app::Json fileAnswer(const QString &name) { return answer(file(name)); }

private:
    void read(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const PlexRequest &request);
    const app::Json *answerFor(const QString &path);

    app::Json routes_;
    QByteArray audio_;
    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> pending_;
    QHash<QString, int> served_;
    QList<PlexRequest> seen_;
};

// Connections to it are refused: the socket holds the port without listening.
class RefusedPort {
public:
    RefusedPort();
    QString base() const;

private:
    QTcpSocket socket_;
};

// Accepts connections and never answers a byte.
class SilentPort {
public:
    SilentPort();
    QString base() const;
    int connections() const { return connections_; }

private:
    QTcpServer server_;
    int connections_ = 0;
};

} // namespace marlune::test
