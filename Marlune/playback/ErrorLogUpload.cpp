/*
 * Posts the error log as one JSON request and reports the outcome as a value. upload() takes a
 * snapshot of the entries, asks endpoint() for a usable address, builds the body and waits for the
 * HTTP client. An empty log or missing setup ends it before a request is made. The log and the
 * client are held by reference, so both must outlive the uploader.
 */
#include "ErrorLogUpload.h"

#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"

#include <QHostAddress>

#include <nlohmann/json.hpp>

namespace marlune::app {

namespace {
using namespace std::chrono_literals;

// Leaves sent empty, which is what makes ok() false.
ErrorLogUploadResult failure(QString domain, int code, QString description) {
    return {std::nullopt, ErrorLogUploadError{std::move(domain), code, std::move(description)}};
}
} // namespace

// A missing part still keeps its place: "2.4" with no build gives "2.4 (?)".
QString appVersionString(const QString &shortVersion, const QString &buildVersion) {
    const auto part = [](const QString &text) { return text.isEmpty() ? QStringLiteral("?") : text; };
    return part(shortVersion) + u" (" + part(buildVersion) + u')';
}

// Entries keep their order. Each braced list holds only pairs that start with a string, which the
// JSON library turns into an object rather than an array.
QByteArray errorLogUploadBody(const QList<ErrorLog::Entry> &entries, const QString &deviceId,
                              const QString &appVersion) {
    auto logs = nlohmann::json::array();
    for (const auto &entry : entries) {
        logs.push_back({
            {"level", entry.level.toStdString()},
            {"tag", entry.tag.toStdString()},
            {"message", entry.message.toStdString()},
            {"ts", entry.date.toUTC().toString(Qt::ISODate).toStdString()},
        });
    }
    // The service reads "platform" as "ios" for every desktop client.
    const nlohmann::json body{
        {"device_id", deviceId.toStdString()},
        {"platform", "ios"},
        {"app_version", appVersion.toStdString()},
        {"logs", std::move(logs)},
    };
    return QByteArray::fromStdString(body.dump());
}

// The address and key are copied here, so a configuration replaced later reaches only uploaders
// made after it.
ErrorLogUploader::ErrorLogUploader(ErrorLog &log, HttpClient &http, const RuntimeConfig &config,
                                   QString deviceId, QString appVersion)
    : log_(log), http_(http), baseUrl_(config.value(QLatin1String(kBaseUrlKey))),
      feedbackKey_(config.value(QLatin1String(RuntimeConfig::kFeedbackKey))), deviceId_(std::move(deviceId)),
      appVersion_(std::move(appVersion)) {}

std::optional<QUrl> ErrorLogUploader::endpoint() const {
    QString base = baseUrl_.trimmed();
    // kPath brings its own leading slash, so all trailing ones go; a base of only slashes becomes
    // empty and is refused below.
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl url(base + QLatin1String(kPath), QUrl::StrictMode);
    // An address typed without a scheme parses as a bare path with no host, so the host test
    // refuses it.
    if (base.isEmpty() || !url.isValid() || url.host().isEmpty()) return std::nullopt;
    // The feedback key travels in a header: plain http only where nothing leaves the machine.
    const bool loopback =
        url.host().compare(u"localhost", Qt::CaseInsensitive) == 0 || QHostAddress(url.host()).isLoopback();
    // QUrl lowercases the scheme, so plain comparison is enough. A host name that is not an IP
    // address gives a null QHostAddress, which is not loopback.
    if (url.scheme() != u"https" && !(url.scheme() == u"http" && loopback)) return std::nullopt;
    return url;
}

QCoro::Task<ErrorLogUploadResult> ErrorLogUploader::upload() {
    // A copy taken before the wait, so the count returned at the end matches the body even if
    // lines are added meanwhile.
    const QList<ErrorLog::Entry> entries = log_.entries();
    if (entries.isEmpty())
        co_return failure(QStringLiteral("ErrorLog"), 0, QStringLiteral("No logs to share yet."));
    const auto url = endpoint();
    // Code -2 tells missing setup apart from the empty log's 0 and from HTTP statuses.
    if (!url || feedbackKey_.isEmpty())
        co_return failure(QStringLiteral("ErrorLog"), -2,
                          QStringLiteral("Sharing the error log is not set up in this build "
                                         "(feedback service address or key missing)."));
    HttpRequest request{*url};
    request.method = QByteArrayLiteral("POST");
    request.timeout = 60s;
    request.acceptAnyStatus = true;
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    request.setHeader(QByteArrayLiteral("X-Api-Key"), feedbackKey_.toUtf8());
    request.body = errorLogUploadBody(entries, deviceId_, appVersion_);
    const HttpResult result = co_await http_.send(std::move(request));
    // This branch passes on the client's own error; an answer with a refusing status is handled
    // below.
    if (!result) {
        const HttpError &error = result.error();
        co_return failure(QStringLiteral("Network"), int(error.networkError), error.message());
    }
    // The whole 2xx range counts as accepted, so 204 succeeds, while 401 fails with 401 as its
    // code.
    if (result->status < 200 || result->status > 299)
        co_return failure(QStringLiteral("ErrorLog"), result->status,
                          u"Server returned HTTP " + QString::number(result->status));
    co_return ErrorLogUploadResult{int(entries.size()), std::nullopt};
}

} // namespace marlune::app
