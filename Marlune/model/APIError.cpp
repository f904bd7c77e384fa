/*
 * Builds two texts for a provider failure: a technical one that keeps the details, and a short one
 * for users that shows at most the HTTP status. Both visit the variant in case_, so the kind of
 * failure picks the wording. The other userMessage overloads choose a text for transport errors
 * and for arbitrary exceptions. addressProblem works ahead of a request and names the Reason that
 * invalidURLText puts into words.
 */
#include "Marlune/model/APIError.h"

#include "Marlune/model/CoreBridge.h"
#include "Marlune/platform/HttpClient.h"

using namespace Qt::StringLiterals;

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

// Sent back to the settings from the main window; said without it inside them.
const QString kCheckInSettings = QStringLiteral("\nCheck it in Settings.");

// Only the window form ends with kCheckInSettings. For noHost it starts "That server URL has no
// server name.", while the settings show "That address has no server name." and nothing more.
QString invalidURLText(APIError::InvalidURL::Reason reason, APIError::Place place) {
    using Reason = APIError::InvalidURL::Reason;
    const bool inWindow = place == APIError::Place::window;
    const QString subject = inWindow ? u"That server URL"_s : u"That address"_s;
    QString text;
    switch (reason) {
    case Reason::noScheme:
        text = subject + u" does not begin with http:// or https://."_s;
        break;
    case Reason::unsupportedScheme:
        text = subject + u" must begin with http:// or https://."_s;
        break;
    case Reason::noHost:
        text = subject + u" has no server name."_s;
        break;
    case Reason::unknown:
        text = subject + u" looks invalid."_s;
        break;
    }
    return inWindow ? text + kCheckInSettings : text;
}

QString rejectedLoginText(APIError::Place place) {
    return place == APIError::Place::window
               ? u"Your provider rejected the login.\nCheck your credentials in Settings."_s
               : u"Your provider rejected the login.\nCheck the username and password."_s;
}

// Joins the lambdas into one callable for std::visit. Both visits below need a lambda for every
// alternative of Case, so a new alternative does not compile until both texts handle it.
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

// case_ is declared before what_ and so is set first, which errorDescription() relies on. The text
// is built here because what() is noexcept and returns a pointer into what_, valid only while this
// error lives unchanged.
APIError::APIError(Case c) : case_(std::move(c)), what_(errorDescription().toStdString()) {}

QString APIError::errorDescription() const {
    return std::visit(
        Overloaded{
            [](const HttpStatus &e) -> QString {
                QString text = u"Server returned HTTP " + QString::number(e.status) + u'.';
                // With status 503 and the body "busy" the text is "Server returned HTTP 503.
                // Response: busy"; an empty body ends it after the first sentence.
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

QString APIError::userMessage(Place place) const {
    return std::visit(
        Overloaded{
            [place](const HttpStatus &e) -> QString {
                // Must come before the general answer, which would only advise trying again. A
                // playlist's 401 or 403 falls through to the login text, and a 404 without the
                // playlist flag gets the general one.
                if (e.playlist && (e.status == 404 || e.status == 410))
                    return u"No playlist was found at that address (HTTP "_s + QString::number(e.status) +
                           (place == Place::window ? u").\nCheck the playlist URL in Settings."_s
                                                   : u").\nCheck the playlist URL."_s);
                if (e.status == 401 || e.status == 403) return rejectedLoginText(place);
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
            [place](const InvalidURL &e) -> QString { return invalidURLText(e.reason, place); },
        },
        case_);
}

QString APIError::userMessage(const std::exception &error) {
    // Only an APIError brings its own text, in the window form. Code that holds an HttpError must
    // call the overload for that type to get the transport texts.
    if (const auto *api = dynamic_cast<const APIError *>(&error)) return api->userMessage();
    return kGeneric;
}

// Every failure of the URL loader, a cancelled request included, is a "can't reach" failure, but
// for a refused redirect to plain http, which says so; an HTTP status reads like the provider
// client's httpError.
QString APIError::userMessage(const HttpError &error, Place place) {
    if (error.kind == HttpError::Kind::HttpStatus)
        return APIError::httpError(error.status, QString::fromUtf8(error.body)).userMessage(place);
    if (error.insecureRedirect) return kInsecureRedirect;
    if (error.otherServerRedirect) return kOtherServerRedirect;
    if (error.tooLarge) return kTooLarge;
    return kUnreachable;
}

QString APIError::userMessage(std::exception_ptr error) {
    try {
        // std::rethrow_exception must not get a null pointer. Null therefore ends at kGeneric, as
        // does a thrown value that is not a std::exception.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return userMessage(e);
    } catch (...) {
    }
    return kGeneric;
}

QString APIError::noAnswerMessage(std::chrono::milliseconds timeout) {
    // Whole seconds, cut and not rounded: 2500 ms reads as 2.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    return u"The server did not answer within %1 seconds.\nCheck your connection and try again."_s.arg(
        seconds);
}

std::optional<APIError::InvalidURL::Reason> APIError::addressProblem(const QString &address, bool allowFile) {
    using Reason = InvalidURL::Reason;
    const QString text = address.trimmed();
    const qsizetype separator = text.indexOf(u"://");
    const bool fileForm = text.startsWith(u"file:"_s, Qt::CaseInsensitive);
    // Something must stand before the separator: "example.com:8080" gives -1 and "://host" gives
    // 0, both noScheme. The file form is exempt because "file:/music/list.m3u" has no "://".
    if (separator <= 0 && !fileForm) return Reason::noScheme;
    const QString scheme = fileForm ? u"file"_s : text.first(separator).toLower();
    if (scheme == u"file") {
        if (!allowFile) return Reason::unsupportedScheme;
        const QUrl url(text);
        if (url.isValid() && url.isLocalFile()) return std::nullopt;
        return Reason::unknown;
    }
    if (scheme != u"http" && scheme != u"https") return Reason::unsupportedScheme;
    const QStringView rest = QStringView(text).sliced(separator + 3);
    if (rest.isEmpty() || u"/?#:@"_s.contains(rest.front())) return Reason::noHost;
    const QUrl url = outsideUrl(text);
    if (!url.isValid()) return Reason::unknown;
    if (url.host().isEmpty()) return Reason::noHost;
    return std::nullopt;
}

QString redactURL(const QString &url) {
    try {
        return CoreBridge::typedCall<QString>("redact.url", StringMap{{"url", url}});
    } catch (...) {
        // Any failure gives the placeholder, so the raw address never reaches the caller this way.
        return QStringLiteral("<redacted-url>");
    }
}

} // namespace marlune::app
