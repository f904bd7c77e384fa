/*
 * Drives the Python service of one test over HTTP. Set-up calls post JSON to control paths that
 * begin with "/__", and the state and the request log are read back the same way. Each goes
 * through control(), which waits for the answer, so a call has finished when it returns. start()
 * has to come first, because config() and control() build their addresses from the running server.
 */
#include "FriendsServer.h"

#include "TestEnvironment.h"

#include <QProcessEnvironment>

using namespace Qt::StringLiterals;

namespace marlune::test {

app::Json FriendsRequest::json() const {
    return app::json::parse(body).value_or(app::Json());
}

FriendsServer::FriendsServer() : server_(QStringLiteral(MARLUNE_FIXTURES_DIR "/friends/friends_server.py")) {}

bool FriendsServer::start() {
    return server_.start();
}

app::RuntimeConfig FriendsServer::config() const {
    // This environment starts empty, so the configuration gets just the two values inserted here
    // and nothing from the machine running the test.
    QProcessEnvironment env;
    env.insert(app::RuntimeConfig::environmentName(QLatin1String(app::RuntimeConfig::kApiBaseURL)),
               server_.url(QLatin1String(kPrefix)).toString());
    env.insert(app::RuntimeConfig::environmentName(QLatin1String(app::RuntimeConfig::kServiceAPIKey)),
               u"k3y"_s);
    return app::RuntimeConfig(QString(), env);
}

// A failed request gives an empty body, which state() turns into null and requests() into an empty
// list.
QByteArray FriendsServer::control(const QByteArray &method, const QString &path, const app::Json &body) {
    app::HttpRequest request{server_.url(path)};
    request.method = method;
    if (!body.is_null()) request.body = app::json::dump(body);
    if (method == "POST") request.setHeader("Content-Type", "application/json");
    const app::HttpResult result = runTask(http_.send(request));
    return result ? result->body : QByteArray();
}

void FriendsServer::route(const QString &method, const QString &path, int status, const QByteArray &body,
                          int times, double delay) {
    app::Json answer{{"method", method}, {"path", path}, {"status", status}, {"body", body.toStdString()}};
    if (times > 0) answer["times"] = times;
    if (delay > 0) answer["delay"] = delay;
    control("POST", u"/__route"_s, answer);
}

void FriendsServer::sse(const app::Json &scripts) {
    control("POST", u"/__sse"_s, app::Json{{"scripts", scripts}});
}

void FriendsServer::seed(const app::Json &devices, const app::Json &follows) {
    control("POST", u"/__seed"_s, app::Json{{"devices", devices}, {"follows", follows}});
}

void FriendsServer::configure(const app::Json &settings) {
    control("POST", u"/__config"_s, settings);
}

app::Json FriendsServer::state() {
    return app::json::parse(control("GET", u"/__state"_s)).value_or(app::Json());
}

QList<FriendsRequest> FriendsServer::requests(const QString &pathPrefix) {
    QList<FriendsRequest> seen;
    const auto log = app::json::parse(control("GET", u"/__log"_s));
    if (!log || !log->is_array()) return seen;
    // The service prefix also keeps the "/__" control calls out of the result. Paths are compared
    // with their query, so a prefix match still finds "/friends/following?device_id=D1".
    const QString prefix = QLatin1String(kPrefix) + pathPrefix;
    for (const app::Json &entry : *log) {
        FriendsRequest request{entry["method"].get<QString>(),
                               entry["path"].get<QString>(),
                               {},
                               entry["body"].get<QString>().toUtf8()};
        if (!request.path.startsWith(prefix)) continue;
        for (auto it = entry["headers"].begin(); it != entry["headers"].end(); ++it)
            request.headers.insert(QString::fromStdString(it.key()).toLower(), it.value().get<QString>());
        seen.append(request);
    }
    return seen;
}

// The method must match exactly but the path is a prefix: "/friends/follow" would count requests
// to "/friends/following" too.
int FriendsServer::count(const QString &method, const QString &pathPrefix) {
    int n = 0;
    for (const FriendsRequest &r : requests(pathPrefix))
        n += r.method == method;
    return n;
}

} // namespace marlune::test
