#include "Marlune/model/APIError.h"

#include "Marlune/model/CoreBridge.h"
#include "Marlune/platform/HttpClient.h"

namespace marlune::app {

namespace {

const QString kGeneric = QStringLiteral("Couldn't load channels right now.\nPlease try again in a moment.");
const QString kUnreachable =
    QStringLiteral("Can't reach your provider.\nCheck your connection and try again.");
// Following would send the login over plain http, so the request stops instead.
const QString kInsecureRedirect = QStringLiteral("The server redirected to an insecure (http) address.\nYour "
                                                 "login was not sent; check the server address.");
const QString kOtherServerRedirect = QStringLiteral(
    "The server redirected to another server.\nYour login was not sent; check the server address.");
const QString kTooLarge = QStringLiteral("The server's answer is too large to load.\nCheck the server address.");

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

APIError::APIError(Case c) : case_(std::move(c)), what_(errorDescription().toStdString()) {}

QString APIError::errorDescription() const {
    return std::visit(
        Overloaded{
            [](const HttpStatus &e) -> QString {
                QString text = u"Server returned HTTP " + QString::number(e.status) + u'.';
                if (!e.body.isEmpty()) text += u" Response: " + e.body;
                return text;
            },
            [](const Decoding &e) -> QString { return u"Unexpected server response: " + e.message; },
            [](const Network &e) -> QString { return e.message; },
            [](const NoCategories &e) -> QString {
                return u"No " + e.service + u" categories found. Available: " +
                       e.available.join(QStringLiteral(", "));
            },
            [](const InvalidURL &) -> QString { return QStringLiteral("Invalid server URL."); },
        },
        case_);
}

QString APIError::userMessage() const {
    return std::visit(
        Overloaded{
            [](const HttpStatus &e) -> QString {
                if (e.status == 401 || e.status == 403)
                    return QStringLiteral(
                        "Your provider rejected the login.\nCheck your credentials in Settings.");
                return u"Your provider returned an error (HTTP " + QString::number(e.status) +
                       u").\nPlease try again in a moment.";
            },
            [](const Decoding &) -> QString { return kGeneric; },
            [](const Network &) -> QString { return kGeneric; },
            [](const NoCategories &) -> QString {
                return QStringLiteral(
                    "These channels are temporarily unavailable.\nYour provider may be having "
                    "issues - please try again in a moment.");
            },
            [](const InvalidURL &) -> QString {
                return QStringLiteral("That server URL looks invalid.\nCheck it in Settings.");
            },
        },
        case_);
}

QString APIError::userMessage(const std::exception &error) {
    if (const auto *api = dynamic_cast<const APIError *>(&error)) return api->userMessage();
    return kGeneric;
}

// Every failure of the URL loader, a cancelled request included, is a "can't reach" failure, but
// for a refused redirect to plain http, which says so; an HTTP status reads like the provider
// client's httpError.
QString APIError::userMessage(const HttpError &error) {
    if (error.kind == HttpError::Kind::HttpStatus)
        return APIError::httpError(error.status, QString::fromUtf8(error.body)).userMessage();
    if (error.insecureRedirect) return kInsecureRedirect;
    if (error.otherServerRedirect) return kOtherServerRedirect;
    if (error.tooLarge) return kTooLarge;
    return kUnreachable;
}

QString APIError::userMessage(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return userMessage(e);
    } catch (...) {
    }
    return kGeneric;
}

QString redactURL(const QString &url) {
    try {
        return CoreBridge::typedCall<QString>("redact.url", StringMap{{"url", url}});
    } catch (...) {
        return QStringLiteral("<redacted-url>");
    }
}

} // namespace marlune::app
