#pragma once
// The scriptable metadata fixture server (tests/fixtures/metadata/metadata_server.py) for one test:
// set answers per path, script event-stream connections, and read back what it was asked.

#include "Marlune/model/JsonCoding.h"
#include "Marlune/platform/RuntimeConfig.h"

#include "FixtureServer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace marlune::test {

struct SeenRequest {
    QString method;
    QString path;                    // with its query, as sent
    QHash<QString, QString> headers; // names lower-cased
    double t = 0;                    // server's monotonic seconds
};

class MetadataServer {
public:
    MetadataServer();
    bool start();
    QString base() const;

    // One answer for `path` (a path with a query must match exactly); `times` > 0 queues it for
    // that many requests; with `waitFor` it is held back until release(waitFor).
    void route(const QString &path, int status, const QByteArray &body, double delay = 0, int times = 0,
               const QString &waitFor = {});
    void routeFile(const QString &path, const QString &fixtureFile, int status = 200);
    // A redirect of `path` to `location` with that status.
    void redirect(const QString &path, const QString &location, int status = 307);
    // A route answering every path under `prefix`.
    void routePrefix(const QString &prefix, int status, const QByteArray &body);
    // One script per coming event-stream connection (see the server's description); with
    // `otherwise`, every connection after them runs that script instead of answering 503.
    void sse(const app::Json &scripts, const app::Json &otherwise = nullptr);
    // Lets the script steps {"waitFor": name} go on.
    void release(const QString &name);

    QList<SeenRequest> requests();
    QList<SeenRequest> requestsTo(const QString &pathPrefix);
    // A runtime configuration pointing every metadata endpoint at this server.
    app::RuntimeConfig config(const QList<std::pair<QString, QString>> &extra = {}) const;

private:
    void post(const QString &path, const app::Json &body);
    FixtureServer server_;
};

} // namespace marlune::test
