/*
 * Runs HTTP requests on QNetworkAccessManager and turns each finished reply into an HttpResponse
 * or an HttpError. start() builds the Qt request and judges its redirects; send() adds the body
 * limit, the timers and cancellation, waits for the reply and sorts out how it ended, while
 * openStream() hands out the reply of start() as it is. Code here that aborts a reply marks it
 * with a property first, because abort() leaves the same Qt error whatever the reason, and send()
 * reads those marks before Qt's error. get() and post() go through the virtual send(), so a
 * subclass that overrides it answers them too.
 */
#include "Marlune/platform/HttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>

#include <algorithm>
#include <map>

namespace marlune::app {

QString percentEncoded(const QString &value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QUrl outsideUrl(const QString &text) {
    QUrl url(text.trimmed(), QUrl::TolerantMode);
    // "logo.png" parses as a valid but relative URL, so validity alone would let it through;
    // "//host/a.png" has no scheme and is refused as well.
    return url.isValid() && !url.isRelative() ? url : QUrl();
}

bool carriesLogin(const QUrl &url) {
    if (!url.userName().isEmpty() || !url.password().isEmpty()) return true;
    const QUrlQuery query(url);
    const auto has = [&](const char *name) {
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
            if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    // "u" counts only together with "p" or "t", since a lone "u" may be any parameter: "?u=3" is
    // no login, "?u=bob&t=1f" is one.
    return has("username") || has("password") || has("X-Plex-Token") || (has("u") && (has("p") || has("t")));
}

namespace {

bool sameName(const QByteArray &a, const QByteArray &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray findHeader(const HttpHeaders &headers, const QByteArray &name) {
    for (const auto &[key, value] : headers)
        if (sameName(key, name)) return value;
    // A missing header gives a null array, which compares equal to the value of a header that is
    // present but empty.
    return {};
}

// A header that signs the request in (a bearer key, a session cookie, an API key, a Plex token).
bool isLoginHeader(const QByteArray &name) {
    // The last two tests match anywhere in the name, so "X-Api-Key" and "X-Plex-Token" are found
    // without being listed.
    const QByteArray lower = name.toLower();
    return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
           lower.contains("key") || lower.contains("token");
}

// The same server, or its https address: a login may follow a redirect there.
bool sameServer(const QUrl &from, const QUrl &to) {
    if (from.host().compare(to.host(), Qt::CaseInsensitive) != 0) return false;
    const int fromPort = from.port(from.scheme().toLower() == u"https" ? 443 : 80);
    const int toPort = to.port(to.scheme().toLower() == u"https" ? 443 : 80);
    return fromPort == toPort || (fromPort == 80 && toPort == 443 && to.scheme().toLower() == u"https");
}

enum class RefusedRedirect { None, Scheme, Insecure, OtherServer };

// Why a redirect from `from` to `to` is not followed, if it is not.
RefusedRedirect judgeRedirect(const QUrl &from, const QUrl &to, HttpRequest::Redirects allowed,
                              bool loginHeaders) {
    // The order decides which reason is reported: under NoDowngrade, a redirect from https to http
    // on another host gives Insecure even when the request has login headers.
    const QString scheme = to.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") return RefusedRedirect::Scheme;
    if (allowed == HttpRequest::Redirects::NoDowngrade && scheme == u"http" &&
        from.scheme().toLower() == u"https")
        return RefusedRedirect::Insecure;
    if (loginHeaders && !sameServer(from, to)) return RefusedRedirect::OtherServer;
    return RefusedRedirect::None;
}

// Reply properties: why the client itself ended a reply.
constexpr const char *kCancelled = "marluneCancelled";
constexpr const char *kRefusedRedirect = "marluneRefusedRedirect"; // a RefusedRedirect
constexpr const char *kTooLarge = "marluneTooLarge";
constexpr const char *kDeadline = "marluneDeadline";

RefusedRedirect refusalOf(const QNetworkReply *reply) {
    // A reply without the property yields an invalid QVariant, whose toInt() is 0, so None must
    // stay the first enumerator.
    return RefusedRedirect(reply->property(kRefusedRedirect).toInt());
}

// Errors that still come with a complete HTTP answer (status line, headers, body) when the reply
// has a status code. Qt also reports 400 and 418 as ProtocolInvalidOperationError and 407 as
// ProxyAuthenticationRequiredError.
bool isHttpLevelError(QNetworkReply::NetworkError e) {
    // The two ranges rely on Qt numbering its content errors and its server errors in consecutive
    // blocks.
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
           (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError) ||
           e == QNetworkReply::ProtocolInvalidOperationError ||
           e == QNetworkReply::ProxyAuthenticationRequiredError;
}

} // namespace

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value) {
    headers.removeIf([&](const auto &pair) { return sameName(pair.first, name); });
    headers.append({name, value});
}

QByteArray HttpRequest::header(const QByteArray &name) const {
    return findHeader(headers, name);
}

QByteArray HttpResponse::header(const QByteArray &name) const {
    return findHeader(headers, name);
}

QString HttpError::message() const {
    switch (kind) {
    case Kind::Cancelled:
        return QStringLiteral("cancelled");
    case Kind::HttpStatus:
        return QStringLiteral("HTTP %1").arg(status);
    case Kind::Transport:
        break;
    }
    // The flags are tested before networkError because send() pairs them with codes that say less:
    // a body over the limit carries UnknownContentError and would otherwise read "network error
    // 299".
    if (timedOut) return QStringLiteral("timed out");
    if (tooLarge) return QStringLiteral("response too large");
    if (otherServerRedirect) return QStringLiteral("redirected to another server");
    switch (networkError) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("connection closed by the server");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host not found");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("timed out");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("secure connection failed");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("network unavailable");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("redirected to an insecure address");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("bad redirect");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("proxy failure");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return QStringLiteral("unsupported address");
    default:
        return QStringLiteral("network error %1").arg(int(networkError));
    }
}

struct CancelToken::State {
    bool cancelled = false;
    int nextId = 0;
    // Keyed by rising id, so cancel(), which takes the first entry each time, runs callbacks in
    // the order they subscribed.
    std::map<int, std::function<void()>> callbacks;
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() const {
    if (state_->cancelled) return;
    // Kept alive here: a callback may destroy the token this was called on.
    const auto state = state_;
    // Set before any callback runs: a nested cancel() then returns at once, and a subscribe() from
    // a callback runs directly instead of growing the map being emptied.
    state->cancelled = true;
    // One at a time, so that a callback that unsubscribes another keeps that one from running
    // (subscribing now runs at once).
    while (!state->callbacks.empty()) {
        // The entry leaves the map before its call, so the callback may lead to unsubscribe() with
        // its own id without destroying the function that is running.
        auto node = state->callbacks.extract(state->callbacks.begin());
        node.mapped()();
    }
}

bool CancelToken::isCancelled() const {
    return state_->cancelled;
}

int CancelToken::subscribe(std::function<void()> onCancel) const {
    if (state_->cancelled) {
        onCancel();
        // Real ids start at 1, so a later unsubscribe(-1) erases nothing.
        return -1;
    }
    const int id = ++state_->nextId;
    state_->callbacks.emplace(id, std::move(onCancel));
    return id;
}

void CancelToken::unsubscribe(int id) const {
    state_->callbacks.erase(id);
}

HttpClient::HttpClient(QNetworkAccessManager *nam, QObject *parent) : QObject(parent), nam_(nam) {
    if (!nam_) {
        ownedNam_ = std::make_unique<QNetworkAccessManager>();
        nam_ = ownedNam_.get();
    }
}

HttpClient::~HttpClient() {
    // Inside a destructor this virtual call reaches HttpClient's own version, not that of a
    // subclass.
    abortAll();
}

void HttpClient::abortAll() {
    // The list is emptied first because abort() emits finished() and may resume send(), which
    // erases from inFlight_; looping over the member itself could then use invalid iterators.
    const auto replies = std::exchange(inFlight_, {});
    for (const auto &reply : replies)
        if (reply) {
            reply->setProperty(kCancelled, true);
            reply->abort();
        }
}

QNetworkReply *HttpClient::start(const HttpRequest &request) {
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() || (scheme != u"http" && scheme != u"https") || request.url.host().isEmpty())
        return nullptr;

    QNetworkRequest nr(request.url);
    for (const auto &[name, value] : request.headers)
        nr.setRawHeader(name, value);
    // Qt reads 0 as "no timeout", so a zero or negative value becomes 1 ms, and one too large for
    // an int is capped rather than wrapped.
    nr.setTransferTimeout(int(std::clamp<qint64>(request.timeout.count(), 1, INT_MAX)));
    // Every redirect is judged here: Qt would send the request's own headers, a login among them,
    // to whichever host the redirect names.
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Runs after everything above is set, so the hook can override any of it. It must leave the
    // redirect policy alone, or the judging below no longer decides.
    if (hook_) hook_(nr);

    QNetworkReply *reply = nullptr;
    // deleteResource() takes no body, so a DELETE with one goes out as a custom request. A body
    // given with GET or HEAD is not sent.
    const QByteArray method = request.method.toUpper();
    if (method == "GET")
        reply = nam_->get(nr);
    else if (method == "HEAD")
        reply = nam_->head(nr);
    else if (method == "POST")
        reply = nam_->post(nr, request.body);
    else if (method == "PUT")
        reply = nam_->put(nr, request.body);
    else if (method == "DELETE" && request.body.isEmpty())
        reply = nam_->deleteResource(nr);
    else
        reply = nam_->sendCustomRequest(nr, method, request.body);

    const bool loginHeaders = std::any_of(request.headers.cbegin(), request.headers.cend(),
                                          [](const auto &header) { return isLoginHeader(header.first); });
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, from = std::make_shared<QUrl>(request.url), allowed = request.redirects,
                      loginHeaders](const QUrl &to) {
                         const RefusedRedirect refused = judgeRedirect(*from, to, allowed, loginHeaders);
                         if (refused != RefusedRedirect::None) {
                             // Marked before abort(), which emits finished() and may let the
                             // reader of the mark run at once.
                             reply->setProperty(kRefusedRedirect, int(refused));
                             reply->abort();
                             return;
                         }
                         *from = to;
                         Q_EMIT reply->redirectAllowed();
                     });
    return reply;
}

QNetworkReply *HttpClient::openStream(const HttpRequest &request) {
    // The reply is not entered in inFlight_, so abortAll() does not reach it; the caller has to
    // abort it.
    return start(request);
}

bool HttpClient::refusedRedirect(const QNetworkReply *reply) {
    return refusalOf(reply) != RefusedRedirect::None;
}

std::optional<int> HttpClient::answerStatus(const QNetworkReply *reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return std::nullopt;
    // The statuses Qt follows; the redirect is judged (and followed or refused) after this.
    static constexpr int kFollowed[] = {301, 302, 303, 305, 307, 308};
    // A 302 with a Location header gives nullopt, as another answer may follow; a 304, or a 302
    // without Location, is returned as the final status.
    const int code = status.toInt();
    if (std::find(std::begin(kFollowed), std::end(kFollowed), code) != std::end(kFollowed) &&
        reply->hasRawHeader("Location"))
        return std::nullopt;
    return code;
}

QCoro::Task<HttpResult> HttpClient::send(HttpRequest request, CancelToken cancel) {
    if (cancel.isCancelled()) co_return HttpError::cancelled();
    QNetworkReply *reply = start(request);
    if (!reply) {
        HttpError error;
        error.networkError = QNetworkReply::ProtocolUnknownError;
        co_return error;
    }
    inFlight_.emplace_back(reply);

    const qint64 limit = request.bodyLimitBytes();
    // A body of exactly the limit passes; with the standard 4194304 bytes, one byte more aborts.
    // The property check keeps further progress signals from aborting again.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 got, qint64) {
        if (got > limit && !reply->property(kTooLarge).toBool()) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    });
    // The inactivity timeout alone lets a server that sends a byte now and then hold a request open
    // for ever.
    const auto deadline = request.deadline.count() > 0 ? request.deadline : request.timeout;
    // The timer is not stopped when the reply ends, and the reply lives on until deleteLater()
    // takes effect, hence the isFinished() check. With the reply as context, it cannot fire after
    // the reply is gone.
    QTimer::singleShot(deadline, reply, [reply] {
        if (reply->isFinished()) return;
        reply->setProperty(kDeadline, true);
        reply->abort();
    });
    if (request.connectTimeout.count() > 0) {
        auto *connecting = new QTimer(reply);
        connecting->setSingleShot(true);
        QObject::connect(connecting, &QTimer::timeout, reply, [reply] {
            reply->setProperty(kDeadline, true);
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::requestSent, connecting, &QTimer::stop);
        QObject::connect(reply, &QNetworkReply::finished, connecting, &QTimer::stop);
        connecting->start(request.connectTimeout);
    }
    // The token may be shared by many requests and outlive this reply, so the callback holds a
    // QPointer and does nothing once the reply is deleted.
    const int subscription = cancel.subscribe([reply = QPointer<QNetworkReply>(reply)] {
        if (!reply) return;
        reply->setProperty(kCancelled, true);
        reply->abort();
    });

    // The reply may already be finished, for instance when subscribe() ran its callback at once;
    // finished() would not come again and the wait would never end. -1 means no limit here, as the
    // timers above end the reply.
    if (!reply->isFinished()) co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));

    cancel.unsubscribe(subscription);
    std::erase_if(inFlight_, [reply](const auto &p) { return p == reply || p.isNull(); });
    // Deferred, because this code may be running inside one of the reply's own signals; the reply
    // also stays readable for the rest of the function, which does not suspend again.
    reply->deleteLater();

    const auto error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    HttpError failure;
    // Cancellation is tested first, so it wins when a reply carries several marks, such as a
    // deadline that passed as well.
    if (reply->property(kCancelled).toBool()) {
        failure.kind = HttpError::Kind::Cancelled;
        co_return failure;
    }
    switch (refusalOf(reply)) {
    case RefusedRedirect::None:
        break;
    case RefusedRedirect::Scheme:
        failure.networkError = QNetworkReply::ProtocolUnknownError;
        co_return failure;
    case RefusedRedirect::Insecure:
        failure.networkError = QNetworkReply::InsecureRedirectError;
        failure.insecureRedirect = true;
        co_return failure;
    case RefusedRedirect::OtherServer:
        failure.networkError = QNetworkReply::UnknownNetworkError;
        failure.otherServerRedirect = true;
        co_return failure;
    }
    if (reply->property(kTooLarge).toBool()) {
        failure.tooLarge = true;
        failure.networkError = QNetworkReply::UnknownContentError;
        co_return failure;
    }
    if (reply->property(kDeadline).toBool()) {
        failure.timedOut = true;
        failure.networkError = QNetworkReply::TimeoutError;
        co_return failure;
    }
    // A 404 arrives as ContentNotFoundError with status 404 and is treated as an answer; the same
    // kind of error without a status falls through to Transport.
    if (error == QNetworkReply::NoError || (status > 0 && isHttpLevelError(error))) {
        HttpResponse response;
        response.status = status;
        response.body = reply->readAll();
        // Checked on the bytes really read, so the limit holds whatever the progress signals
        // reported.
        if (response.body.size() > limit) {
            failure.tooLarge = true;
            failure.networkError = QNetworkReply::UnknownContentError;
            co_return failure;
        }
        for (const auto &[name, value] : reply->rawHeaderPairs())
            response.headers.append({name, value});
        // Anything outside 200 to 299 counts, so a 304 fails too. The error takes over status and
        // body, but the response headers are dropped.
        if (!request.acceptAnyStatus && (status < 200 || status > 299)) {
            failure.kind = HttpError::Kind::HttpStatus;
            failure.status = status;
            failure.body = std::move(response.body);
            co_return failure;
        }
        co_return response;
    }
    // Aborts made by this client have returned above, which is why a cancellation left over here
    // can be read as a timeout.
    failure.networkError = error;
    // Qt reports an expired transfer timeout as a cancellation nobody asked for.
    failure.timedOut = error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
    co_return failure;
}

QCoro::Task<HttpResult> HttpClient::get(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout,
                                        CancelToken cancel) {
    // No deadline is set, so send() also uses `timeout` as the total time: with 10 s, the request
    // ends after 10 s even while data still arrives.
    HttpRequest request{std::move(url)};
    request.headers = std::move(headers);
    request.timeout = timeout;
    co_return co_await send(std::move(request), std::move(cancel));
}

QCoro::Task<HttpResult> HttpClient::post(QUrl url, QByteArray body, HttpHeaders headers,
                                         std::chrono::milliseconds timeout, CancelToken cancel) {
    // No Content-Type is added here; it has to come in `headers`.
    HttpRequest request{std::move(url)};
    request.method = QByteArrayLiteral("POST");
    request.body = std::move(body);
    request.headers = std::move(headers);
    request.timeout = timeout;
    co_return co_await send(std::move(request), std::move(cancel));
}

} // namespace marlune::app

#include "moc_HttpClient.cpp"
