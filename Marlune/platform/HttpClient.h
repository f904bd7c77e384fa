#pragma once
// Awaitable HTTP for every store. A request either answers (HttpResponse: status, headers, body)
// or fails with an HttpError that says which of three things went wrong:
//   Transport  - no HTTP answer: refused, DNS, TLS, timeout or deadline (timedOut), a body
//                over the request's limit (tooLarge), a redirect to plain http
//                (insecureRedirect) or, with a login header, to another server
//                (otherServerRedirect), broken connection, or a URL that is not http/https;
//   Cancelled  - the caller's CancelToken (or abortAll()) stopped it;
//   HttpStatus - the server answered with a status outside 200..299 (status and body kept),
//                unless the request sets acceptAnyStatus.
// HttpError::message() is a fixed text that never holds the URL (QNetworkReply::errorString()
// does, and may carry credentials), so it is safe to log and show.
//
//   HttpClient http;                                       // main thread; own QNetworkAccessManager
//   HttpRequest req{QUrl(u"https://..."_s)};  req.timeout = 10s;  req.setHeader("Accept", "...");
//   HttpResult r = co_await http.send(req);                // never throws
//   if (!r) { if (r.error().kind == HttpError::Kind::Cancelled) co_return; ... }
//   use(r->status, r->body);
// FakeHttpClient.h answers requests on a test's command.

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QNetworkAccessManager;

namespace marlune::app {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One query value or path segment with every reserved character encoded: "&", "=", "+", "?",
// "/" and "#" in a name or an id cannot end the value or add a parameter.
QString percentEncoded(const QString &value);

// An address found in outside data (a logo, artwork, a thumbnail, a playlist): read tolerantly, so
// spaces, "|" and the like are percent-encoded instead of making the address invalid. Anything
// but an absolute address gives an invalid (empty) QUrl.
QUrl outsideUrl(const QString &text);

// Whether an address carries a login itself: a user name or password before the host, or the
// query items our peers sign in with ("username"/"password" of a provider, "X-Plex-Token", and a
// personal server's "u" with "p" or "t").
bool carriesLogin(const QUrl &url);

struct HttpRequest {
    HttpRequest(QUrl u = {}) : url(std::move(u)) {}
    QUrl url;
    QByteArray method = QByteArrayLiteral("GET");
    HttpHeaders headers;
    QByteArray body;
    // Inactivity timeout: the request fails when no data moves for this long.
    std::chrono::milliseconds timeout{60000};
    // Total time the request may take however steadily data trickles in; 0: `timeout` again.
    // Past it the request fails as Transport with timedOut.
    std::chrono::milliseconds deadline{0};
    // Connection deadline (0 = none): the request fails as timed out unless it has been sent
    // within this long, that is, once the connection (with its TLS handshake for https) is up.
    std::chrono::milliseconds connectTimeout{0};
    // Answer every HTTP status as a response instead of an HttpStatus error.
    bool acceptAnyStatus = false;

    // How large the answer's body may grow: past the limit the request stops and fails as
    // Transport with tooLarge, so a hostile or broken server cannot fill the memory.
    //   Standard - 4 MiB: every answer that is not a list of many items;
    //   List     - 64 MiB: channel lists and playlists, the personal library's and Plex's lists.
    enum class BodyLimit { Standard, List };
    BodyLimit bodyLimit = BodyLimit::Standard;
    static constexpr qint64 kStandardBodyBytes = qint64(4) << 20;
    static constexpr qint64 kListBodyBytes = qint64(64) << 20;
    // An exact limit for this request instead of bodyLimit's (0: bodyLimit's).
    qint64 maxBodyBytes = 0;
    qint64 bodyLimitBytes() const {
        if (maxBodyBytes > 0) return maxBodyBytes;
        return bodyLimit == BodyLimit::List ? kListBodyBytes : kStandardBodyBytes;
    }

    // Which redirects are followed. NoDowngrade: any but one from https to plain http, which fails
    // with insecureRedirect, as a login in the address or a key in a header would then travel in
    // the clear. Any: also to http, for public data (images, the radio directory, feeds). Either
    // way only http and https addresses are followed, and a request with a login header
    // (Authorization, Cookie, any header whose name holds "key" or "token") follows no redirect to
    // another server: it fails with otherServerRedirect instead of handing the login over.
    enum class Redirects { NoDowngrade, Any };
    Redirects redirects = Redirects::NoDowngrade;

    // Sets a header, replacing every earlier value of it (names compare case-insensitively).
    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};

struct HttpError {
    enum class Kind { Transport, Cancelled, HttpStatus };
    Kind kind = Kind::Transport;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError; // Transport
    bool timedOut = false;                                             // Transport
    bool tooLarge = false;                                             // Transport
    bool insecureRedirect = false;    // Transport: an https address redirected to plain http
    bool otherServerRedirect = false; // Transport: a request with a login header sent elsewhere
    int status = 0;                   // HttpStatus
    QByteArray body;                  // HttpStatus

    static HttpError cancelled() {
        HttpError e;
        e.kind = Kind::Cancelled;
        return e;
    }
    // A short fixed description without URL or host ("connection refused", "HTTP 404").
    QString message() const;
};

// Either a response or an error. Only http and https URLs are sent; any other scheme fails as
// Transport (ProtocolUnknownError) without a request.
class HttpResult {
public:
    HttpResult() : value_(HttpError{}) {} // a transport failure
    HttpResult(HttpResponse response) : value_(std::move(response)) {}
    HttpResult(HttpError error) : value_(std::move(error)) {}
    explicit operator bool() const { return std::holds_alternative<HttpResponse>(value_); }
    bool ok() const { return bool(*this); }
    const HttpResponse &response() const { return std::get<HttpResponse>(value_); }
    const HttpResponse *operator->() const { return &response(); }
    const HttpResponse &operator*() const { return response(); }
    const HttpError &error() const { return std::get<HttpError>(value_); }

private:
    std::variant<HttpResponse, HttpError> value_;
};

// Shared cancel flag: copies see the same state. cancel() aborts every request sent with it.
// Main thread only.
class CancelToken {
public:
    CancelToken();
    void cancel() const;
    bool isCancelled() const;
    // Internal: runs `onCancel` at cancel() (or now if already cancelled); returns an id for
    // unsubscribe().
    int subscribe(std::function<void()> onCancel) const;
    void unsubscribe(int id) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

class HttpClient : public QObject {
    Q_OBJECT
public:
    // Uses `nam` when given (not owned; it must outlive the client), else makes its own.
    explicit HttpClient(QNetworkAccessManager *nam = nullptr, QObject *parent = nullptr);
    ~HttpClient() override;

    // Virtual so that tests can answer on command (FakeHttpClient.h).
    virtual QCoro::Task<HttpResult> send(HttpRequest request, CancelToken cancel = {});
    QCoro::Task<HttpResult> get(QUrl url, HttpHeaders headers = {},
                                std::chrono::milliseconds timeout = std::chrono::milliseconds{60000},
                                CancelToken cancel = {});
    QCoro::Task<HttpResult> post(QUrl url, QByteArray body, HttpHeaders headers = {},
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds{60000},
                                 CancelToken cancel = {});
    // Cancels every request in flight (each ends with Kind::Cancelled).
    virtual void abortAll();

    // Opens a long-lived request whose body the caller reads as it arrives (an event stream),
    // under the same redirect rule as send(); `timeout` is its inactivity limit and there is no
    // deadline or body limit (the caller bounds what it keeps). A refused redirect aborts the reply
    // and marks it (refusedRedirect()). nullptr for an address that is not http/https. The caller
    // owns the reply (deleteLater once finished).
    QNetworkReply *openStream(const HttpRequest &request);
    // Whether the stream's reply was aborted because it was redirected where it may not go.
    static bool refusedRedirect(const QNetworkReply *reply);
    // The HTTP status of the stream's answer: nullopt before it arrived, and while the reply is a
    // redirect on its way (its own 3xx status is no answer).
    static std::optional<int> answerStatus(const QNetworkReply *reply);

    QNetworkAccessManager *networkAccessManager() const { return nam_; }
    // Called with the QNetworkRequest just before it is sent (e.g. to set a cache policy).
    void setRequestHook(std::function<void(QNetworkRequest &)> hook) { hook_ = std::move(hook); }

private:
    // Sends the request under the redirect rule; null for an address that is not http/https.
    QNetworkReply *start(const HttpRequest &request);

    QNetworkAccessManager *nam_;
    std::unique_ptr<QNetworkAccessManager> ownedNam_;
    std::function<void(QNetworkRequest &)> hook_;
    std::vector<QPointer<QNetworkReply>> inFlight_;
};

} // namespace marlune::app
