#include "PlexFixture.h"

#include "Marlune/platform/HttpClient.h"

#include "TestEnvironment.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace marlune::test {

PlexFixture::PlexFixture(const app::Json &routes, const QString &audioFile) {
    const QString routesFile = dir_.path() + u"/routes.json"_s;
    QFile out(routesFile);
    if (out.open(QIODevice::WriteOnly)) out.write(app::json::dump(routes));
    out.close();
    QStringList args{u"--routes"_s, routesFile};
    if (!audioFile.isEmpty()) args << u"--audio"_s << audioFile;
    server_ =
        std::make_unique<FixtureServer>(QStringLiteral(MARLUNE_FIXTURES_DIR "/plex/plex_fixture.py"), args);
}

bool PlexFixture::start() {
    return server_->start();
}

QString PlexFixture::base() const {
    return u"http://127.0.0.1:"_s + QString::number(server_->port());
}

QString PlexFixture::localhostBase() const {
    return u"http://localhost:"_s + QString::number(server_->port());
}

QList<PlexRequest> PlexFixture::requests() {
    app::HttpClient http;
    const auto reply = runTask(http.get(QUrl(base() + u"/__log"_s)));
    QList<PlexRequest> seen;
    if (!reply) return seen;
    const auto parsed = app::json::parse(reply->body);
    if (!parsed || !parsed->is_array()) return seen;
    for (const app::Json &entry : *parsed) {
        PlexRequest request{entry["method"].get<QString>(), entry["path"].get<QString>(), {}};
        for (auto it = entry["headers"].begin(); it != entry["headers"].end(); ++it)
            request.headers.insert(QString::fromStdString(it.key()), it.value().get<QString>());
        seen.append(request);
    }
    return seen;
}

QList<PlexRequest> PlexFixture::requestsTo(const QString &pathPrefix) {
    QList<PlexRequest> matching;
    for (const PlexRequest &r : requests())
        if (r.path.startsWith(pathPrefix)) matching.append(r);
    return matching;
}

app::Json PlexFixture::file(const QString &name) {
    QFile in(QStringLiteral(MARLUNE_FIXTURES_DIR "/plex/") + name);
    if (!in.open(QIODevice::ReadOnly)) return nullptr;
    return app::json::parse(in.readAll()).value_or(nullptr);
}

app::Json PlexFixture::answer(app::Json body, int status) {
    return app::Json{{"status", status}, {"json", std::move(body)}};
}

RefusedPort::RefusedPort() {
    socket_.bind(QHostAddress::LocalHost, 0);
}

QString RefusedPort::base() const {
    return u"http://127.0.0.1:"_s + QString::number(socket_.localPort());
}

SilentPort::SilentPort() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            held_.append(socket); // owned by the server; kept open and never written to
            ++connections_;
        }
    });
}

QString SilentPort::base() const {
    return u"http://127.0.0.1:"_s + QString::number(server_.serverPort());
}

} // namespace marlune::test
