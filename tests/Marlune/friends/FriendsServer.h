#pragma once
// The friends service fixture (tests/fixtures/friends/friends_server.py) for one test: a real,
// stateful service on 127.0.0.1 with canned answers and scripted event streams on demand, and a
// record of every request it served.

#include "Marlune/model/JsonCoding.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"

#include "FixtureServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace marlune::test {

struct FriendsRequest {
    QString method;
    QString path;                    // with its query, as sent
    QHash<QString, QString> headers; // names lower-cased
    QByteArray body;
    app::Json json() const; // the body as JSON (null when it is none)
};

class FriendsServer {
public:
    // The service runs under this prefix of the configured base URL.
    static constexpr auto kPrefix = "/api/v1";

    FriendsServer();
    bool start();
    // A runtime configuration whose apiBaseURL is this server plus kPrefix, with the key "k3y".
    app::RuntimeConfig config() const;

    // A canned answer for `path` (a service path without prefix and query) and `method`; `times`
    // > 0 answers that many requests only.
    void route(const QString &method, const QString &path, int status, const QByteArray &body, int times = 0,
               double delay = 0);
    // One script per coming event-stream connection (see the server's description).
    void sse(const app::Json &scripts);
    void seed(const app::Json &devices, const app::Json &follows = app::Json::array());
    void configure(const app::Json &settings);
    app::Json state();

    // Requests whose path (without prefix) starts with `pathPrefix`, oldest first.
    QList<FriendsRequest> requests(const QString &pathPrefix = {});
    int count(const QString &method, const QString &pathPrefix);

private:
    QByteArray control(const QByteArray &method, const QString &path, const app::Json &body = {});
    app::HttpClient http_;
    FixtureServer server_;
};

} // namespace marlune::test
