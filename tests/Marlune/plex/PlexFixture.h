#pragma once
// Fixture peers for the Plex tests: the stand-in account service or media server
// (tests/fixtures/plex/plex_fixture.py) with its answers given as JSON routes, plus a port that
// refuses connections and one that accepts them and never answers.

#include "Marlune/model/JsonCoding.h"

#include "FixtureServer.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace marlune::test {

struct PlexRequest {
    QString method;
    QString path;                    // with its query, as sent
    QHash<QString, QString> headers; // names lower-cased
    bool hasHeader(const QString &name) const { return headers.contains(name); }
};

class PlexFixture {
public:
    // `routes`: path -> answer or list of answers (see the script); `audioFile`: served under
    // /library/parts/.
    explicit PlexFixture(const app::Json &routes, const QString &audioFile = {});
    bool start();
    // http://127.0.0.1:<port>, the form media servers are listed in.
    QString base() const;
    // http://localhost:<port>: the account service is told from media servers by its host name.
    QString localhostBase() const;
    QList<PlexRequest> requests();
    QList<PlexRequest> requestsTo(const QString &pathPrefix);

    // A file of tests/fixtures/plex/ as JSON.
    static app::Json file(const QString &name);
    static app::Json answer(app::Json body, int status = 200);

private:
    QTemporaryDir dir_;
    std::unique_ptr<FixtureServer> server_;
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
    QList<QTcpSocket *> held_;
    int connections_ = 0;
};

} // namespace marlune::test
