/*
 * Drives a scripted HTTP server from a test: it sets answers, releases held ones and reads back
 * the log of what was asked. These control calls are themselves HTTP requests, to paths starting
 * with /__ on the server that the code under test talks to. Each blocks until its reply has
 * finished, so an answer is in place when the next test line runs. start() comes first, since the
 * control calls, base() and config() build on the server's URL.
 */
#include "MetadataServer.h"

#include "Marlune/metadata/LyricsStore.h"
#include "Marlune/metadata/SXMLookaroundStore.h"
#include "Marlune/metadata/TrackDurationLookup.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>

using namespace Qt::StringLiterals;

namespace marlune::test {

namespace {

// Runs a local event loop until the reply finishes, be it with an error. Other events of this
// thread are handled meanwhile, so the code under test may go on during a call.
QByteArray blockingRequest(const QUrl &url, const QByteArray &postBody, bool post) {
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    QNetworkReply *reply = post ? nam.post(request, postBody) : nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Read before returning: the reply is a child of nam and goes away with it.
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

} // namespace

MetadataServer::MetadataServer()
    : server_(QStringLiteral(METADATA_FIXTURES_DIR "/metadata/metadata_server.py")) {}

bool MetadataServer::start() {
    return server_.start();
}

QString MetadataServer::base() const {
    // Paths starting with a slash are appended to this, such as /genius in config(), so a trailing
    // one would be doubled.
    return server_.url().toString(QUrl::StripTrailingSlash);
}

void MetadataServer::post(const QString &path, const app::Json &body) {
    blockingRequest(server_.url(path), QByteArray::fromStdString(body.dump()), true);
}

void MetadataServer::route(const QString &path, int status, const QByteArray &body, double delay, int times,
                           const QString &waitFor) {
    app::Json answer{{"path", path.toStdString()}, {"status", status}, {"body", body.toStdString()}};
    // Optional settings are sent only when given; the defaults 0 and empty leave their keys out.
    if (delay > 0) answer["delay"] = delay;
    if (times > 0) answer["times"] = times;
    if (!waitFor.isEmpty()) answer["waitFor"] = waitFor.toStdString();
    post(u"/__route"_s, answer);
}

void MetadataServer::routeFile(const QString &path, const QString &fixtureFile, int status) {
    post(
        u"/__route"_s,
        app::Json{{"path", path.toStdString()}, {"status", status}, {"bodyFile", fixtureFile.toStdString()}});
}

void MetadataServer::redirect(const QString &path, const QString &location, int status) {
    post(u"/__route"_s, app::Json{{"path", path.toStdString()},
                                  {"status", status},
                                  {"headers", {{"Location", location.toStdString()}}}});
}

void MetadataServer::routePrefix(const QString &prefix, int status, const QByteArray &body) {
    post(u"/__route"_s, app::Json{{"path", prefix.toStdString()},
                                  {"status", status},
                                  {"body", body.toStdString()},
                                  {"prefix", true}});
}

void MetadataServer::sse(const app::Json &scripts, const app::Json &otherwise) {
    app::Json body{{"scripts", scripts}};
    if (!otherwise.is_null()) body["otherwise"] = otherwise;
    post(u"/__sse"_s, body);
}

void MetadataServer::release(const QString &name) {
    post(u"/__release"_s, app::Json{{"name", name.toStdString()}});
}

QList<SeenRequest> MetadataServer::requests() {
    const auto parsed = app::json::parse(blockingRequest(server_.url(u"/__log"_s), {}, false));
    QList<SeenRequest> seen;
    if (!parsed || !parsed->is_array()) return seen;
    for (const app::Json &entry : *parsed) {
        SeenRequest request{
            entry["method"].get<QString>(), entry["path"].get<QString>(), {}, entry["t"].get<double>()};
        for (auto it = entry["headers"].begin(); it != entry["headers"].end(); ++it) {
            // Lower-cased so that a test can look up x-api-key however the client wrote it.
            request.headers.insert(QString::fromStdString(it.key()).toLower(), it.value().get<QString>());
        }
        seen.append(request);
    }
    return seen;
}

// Asks for the log anew on each call. A path keeps its query, so the prefix /lyrics also finds
// /lyrics?title=A.
QList<SeenRequest> MetadataServer::requestsTo(const QString &pathPrefix) {
    QList<SeenRequest> matching;
    for (const SeenRequest &r : requests()) {
        if (r.path.startsWith(pathPrefix)) matching.append(r);
    }
    return matching;
}

app::RuntimeConfig MetadataServer::config(const QList<std::pair<QString, QString>> &extra) const {
    using app::RuntimeConfig;
    // Starts empty instead of copying the system environment, so variables set on the machine
    // don't get into this one.
    QProcessEnvironment env;
    const auto set = [&](const char *key, const QString &value) {
        env.insert(RuntimeConfig::environmentName(QLatin1String(key)), value);
    };
    set(RuntimeConfig::kApiBaseURL, base());
    set(RuntimeConfig::kServiceAPIKey, u"k3y"_s);
    set(app::SXMLookaroundStore::kLookAroundBaseURL, base());
    set(app::TrackDurationLookup::kMusicSearchBaseURL, base());
    set(app::LyricsStore::kGeniusAPIBaseURL, base() + u"/genius"_s);
    set(app::LyricsStore::kLyricsOvhBaseURL, base() + u"/ovh"_s);
    set(RuntimeConfig::kLyricsToken, u"tok"_s);
    // Comes after the defaults, because insert replaces an existing value: a test can blank the
    // lyrics token by passing an empty one.
    for (const auto &[key, value] : extra)
        env.insert(RuntimeConfig::environmentName(key), value);
    return RuntimeConfig(QString(), env);
}

} // namespace marlune::test
