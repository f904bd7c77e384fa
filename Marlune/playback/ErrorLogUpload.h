#pragma once

#include "Marlune/model/ErrorLog.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace marlune::app {

class HttpClient;
class RuntimeConfig;

struct ErrorLogUploadError {
    QString domain; // "ErrorLog" for our own failures, "Network" for a failed transfer
    int code = 0;   // the HTTP status for a refused upload
    QString description;
    bool operator==(const ErrorLogUploadError &) const = default;
};

// Either the number of lines sent or why nothing was accepted.
struct ErrorLogUploadResult {
    std::optional<int> sent;
    std::optional<ErrorLogUploadError> error;
    bool ok() const { return sent.has_value(); }
};

// The version text sent with a log: "2.4 (118)", each part "?" when unknown.
QString appVersionString(const QString &shortVersion, const QString &buildVersion);

// The upload's JSON body for these entries (compact; "ts" in UTC without fraction).
QByteArray errorLogUploadBody(const QList<ErrorLog::Entry> &entries, const QString &deviceId,
                              const QString &appVersion);

// Sends the error log's lines to the feedback service ("<base>/api/error-logs"). The service's
// base address and key are runtime settings ("feedbackBaseURL", "feedbackKey"); without them
// the upload fails with a clear message and sends nothing. The log itself is left unchanged.
class ErrorLogUploader {
public:
    static constexpr auto kBaseUrlKey = "feedbackBaseURL";
    static constexpr auto kPath = "/api/error-logs";

    ErrorLogUploader(ErrorLog &log, HttpClient &http, const RuntimeConfig &config, QString deviceId,
                     QString appVersion);

    // Main thread. No retry: the caller may call again.
    QCoro::Task<ErrorLogUploadResult> upload();

    // The endpoint, or nullopt when the base address is missing or no https URL (plain http only
    // for a loopback host).
    std::optional<QUrl> endpoint() const;

private:
    ErrorLog &log_;
    HttpClient &http_;
    QString baseUrl_;
    QString feedbackKey_;
    QString deviceId_;
    QString appVersion_;
};

} // namespace marlune::app
