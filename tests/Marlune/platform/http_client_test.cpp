#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/LoginQuery.h"

#include "FixtureServer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

using namespace marlune::app;
using marlune::test::FixtureServer;
using marlune::test::runTask;
using namespace std::chrono_literals;

namespace {

const QByteArray kRoutes = R"({
  "/ok": {"status": 200, "body": "hello", "headers": {"X-Test": "yes", "Content-Type": "text/plain"}},
  "/missing": {"status": 404, "body": "nope"},
  "/denied": {"status": 401, "body": ""},
  "/bad": {"status": 400, "body": "bad request body"},
  "/teapot": {"status": 418, "body": "short and stout"},
  "/proxy": {"status": 407, "body": "proxy says no"},
  "/slow": {"status": 200, "body": "late", "delay": 30},
  "/echo": {"echo": true},
  "/big": {"status": 200, "body": "0123456789012345678901234567890123456789"},
  "/drip": {"status": 200, "body": "0123456789012345678901234567890123456789012345678901234567890123456789", "drip": 0.2}
})";

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<FixtureServer>(FixtureServer::recordedServerScript(),
                                                  FixtureServer::recordedServerArgs(dir_.path(), kRoutes));
        ASSERT_TRUE(server_->start());
    }
    QTemporaryDir dir_;
    std::unique_ptr<FixtureServer> server_;
    HttpClient http_;
};

} // namespace

TEST_F(HttpClientTest, AnswersStatusHeadersAndBody) {
    const HttpResult r = runTask(http_.get(server_->url(QStringLiteral("/ok"))));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "hello");
    EXPECT_EQ(r->header("x-test"), "yes");
}

TEST_F(HttpClientTest, StatusOutsideTwoHundredsIsAnHttpStatusErrorWithItsBody) {
    const HttpResult r = runTask(http_.get(server_->url(QStringLiteral("/missing"))));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HttpError::Kind::HttpStatus);
    EXPECT_EQ(r.error().status, 404);
    EXPECT_EQ(r.error().body, "nope");
    EXPECT_EQ(r.error().message(), QStringLiteral("HTTP 404"));

    const HttpResult denied = runTask(http_.get(server_->url(QStringLiteral("/denied"))));
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().status, 401);
}

TEST_F(HttpClientTest, AcceptAnyStatusAnswersErrorPagesAsResponses) {
    HttpRequest request(server_->url(QStringLiteral("/missing")));
    request.acceptAnyStatus = true;
    const HttpResult r = runTask(http_.send(request));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->body, "nope");
}

TEST_F(HttpClientTest, StatusesQtReportsAsProtocolOrProxyErrorsAreStillHttpAnswers) {
    const struct {
        const char *path;
        int status;
        QByteArray body;
    } cases[] = {{"/bad", 400, "bad request body"},
                 {"/teapot", 418, "short and stout"},
                 {"/proxy", 407, "proxy says no"}};
    for (const auto &c : cases) {
        const QUrl url = server_->url(QLatin1String(c.path));
        const HttpResult r = runTask(http_.get(url));
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error().kind, HttpError::Kind::HttpStatus) << c.path;
        EXPECT_EQ(r.error().status, c.status) << c.path;
        EXPECT_EQ(r.error().body, c.body) << c.path;

        HttpRequest request(url);
        request.acceptAnyStatus = true;
        const HttpResult any = runTask(http_.send(request));
        ASSERT_TRUE(any) << c.path;
        EXPECT_EQ(any->status, c.status) << c.path;
        EXPECT_EQ(any->body, c.body) << c.path;
    }
}

TEST_F(HttpClientTest, PostSendsMethodHeadersAndBody) {
    HttpRequest request(server_->url(QStringLiteral("/echo")));
    request.method = "POST";
    request.body = R"({"a":1})";
    request.setHeader("Content-Type", "application/json");
    request.setHeader("X-Api-Key", "old");
    request.setHeader("X-API-Key", "new");
    const HttpResult r = runTask(http_.send(request));
    ASSERT_TRUE(r);
    const auto echo = nlohmann::json::parse(r->body.toStdString());
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["body"], R"({"a":1})");
    EXPECT_EQ(echo["headers"]["x-api-key"], "new");
    EXPECT_EQ(echo["headers"]["content-type"], "application/json");
}

TEST_F(HttpClientTest, TimeoutIsATransportFailureNotACancellation) {
    HttpRequest request(server_->url(QStringLiteral("/slow")));
    request.timeout = 300ms;
    const HttpResult r = runTask(http_.send(request));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HttpError::Kind::Transport);
    EXPECT_TRUE(r.error().timedOut);
    EXPECT_EQ(r.error().message(), QStringLiteral("timed out"));
}

TEST_F(HttpClientTest, CancelTokenEndsTheRequestAsCancelled) {
    CancelToken cancel;
    QTimer::singleShot(100, [cancel] { cancel.cancel(); });
    const HttpResult r = runTask(http_.send(HttpRequest(server_->url(QStringLiteral("/slow"))), cancel));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HttpError::Kind::Cancelled);

    // An already cancelled token sends nothing.
    server_->clearRequests();
    const HttpResult again = runTask(http_.get(server_->url(QStringLiteral("/ok")), {}, 5s, cancel));
    EXPECT_EQ(again.error().kind, HttpError::Kind::Cancelled);
    EXPECT_TRUE(server_->requests().isEmpty());
}

TEST_F(HttpClientTest, AbortAllCancelsEveryRequestInFlight) {
    QTimer::singleShot(100, &http_, [this] { http_.abortAll(); });
    const HttpResult r = runTask(http_.get(server_->url(QStringLiteral("/slow"))));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HttpError::Kind::Cancelled);
}

TEST_F(HttpClientTest, BodyOverTheLimitFails) {
    HttpRequest request(server_->url(QStringLiteral("/big")));
    request.maxBodyBytes = 10;
    const HttpResult r = runTask(http_.send(request));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().tooLarge);
}

TEST_F(HttpClientTest, BodiesPastTheirKindsLimitFailAsTooLarge) {
    const auto write = [&](const QString &name, qint64 size) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    };
    write(QStringLiteral("standard_full"), HttpRequest::kStandardBodyBytes);
    write(QStringLiteral("standard_over"), HttpRequest::kStandardBodyBytes + 1);
    write(QStringLiteral("list_over"), HttpRequest::kListBodyBytes + 1);
    const struct {
        const char *path;
        HttpRequest::BodyLimit limit;
        qint64 maxBodyBytes;
        qint64 answered; // -1: too large
    } cases[] = {
        {"/standard_full", HttpRequest::BodyLimit::Standard, 0, HttpRequest::kStandardBodyBytes},
        {"/standard_over", HttpRequest::BodyLimit::Standard, 0, -1},
        {"/standard_over", HttpRequest::BodyLimit::List, 0, HttpRequest::kStandardBodyBytes + 1},
        {"/list_over", HttpRequest::BodyLimit::List, 0, -1},
        {"/big", HttpRequest::BodyLimit::List, 10, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest request(server_->url(QLatin1String(c.path)));
        request.bodyLimit = c.limit;
        request.maxBodyBytes = c.maxBodyBytes;
        const HttpResult r = runTask(http_.send(request));
        if (c.answered >= 0) {
            ASSERT_TRUE(r) << r.error().message().toStdString();
            EXPECT_EQ(r->body.size(), c.answered);
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, HttpError::Kind::Transport);
        EXPECT_TRUE(r.error().tooLarge);
        EXPECT_EQ(r.error().message(), QStringLiteral("response too large"));
    }
}

TEST_F(HttpClientTest, ABodyTricklingInEndsAtTheDeadline) {
    // A byte every 0.2 s never trips the inactivity timeout; only a total deadline ends it.
    const struct {
        std::chrono::milliseconds timeout;
        std::chrono::milliseconds deadline;
    } cases[] = {{2s, 0ms}, {120s, 1s}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.deadline.count());
        HttpRequest request(server_->url(QStringLiteral("/drip")));
        request.timeout = c.timeout;
        request.deadline = c.deadline;
        const HttpResult r = runTask(http_.send(request));
        ASSERT_FALSE(r) << "the whole body arrived: " << r->body.toStdString();
        EXPECT_EQ(r.error().kind, HttpError::Kind::Transport);
        EXPECT_TRUE(r.error().timedOut);
        EXPECT_EQ(r.error().message(), QStringLiteral("timed out"));
    }
}

namespace {

// An https server (whose certificate this process trusts) that redirects to the plain http one.
class RedirectTest : public HttpClientTest {
protected:
    void SetUp() override {
        HttpClientTest::SetUp();
        ASSERT_TRUE(FixtureServer::makeSelfSignedCertificate(tls_.path()));
        ASSERT_TRUE(FixtureServer::trustCertificate(tls_.filePath(QStringLiteral("cert.pem"))));
        const QByteArray routes = QStringLiteral(R"({
          "/down": {"status": 302, "headers": {"Location": "%1"}},
          "/up": {"status": 301, "headers": {"Location": "/final"}},
          "/final": {"status": 200, "body": "secure"},
          "/file": {"status": 302, "headers": {"Location": "file:///etc/hostname"}},
          "/away": {"status": 302, "headers": {"Location": "%2"}},
          "/home": {"status": 307, "headers": {"Location": "/echo"}},
          "/echo": {"echo": true}
        })")
                                      .arg(server_->url(QStringLiteral("/ok")).toString(),
                                           server_->url(QStringLiteral("/echo")).toString())
                                      .toUtf8();
        secure_ = std::make_unique<FixtureServer>(FixtureServer::recordedServerScript(),
                                                  FixtureServer::recordedServerArgs(tls_.path(), routes)
                                                      << QStringLiteral("--tls")
                                                      << tls_.filePath(QStringLiteral("cert.pem"))
                                                      << tls_.filePath(QStringLiteral("key.pem")));
        ASSERT_TRUE(secure_->start());
    }
    QUrl secure(const char *path) const {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(secure_->port()).arg(QLatin1String(path)));
    }
    HttpResult send(const char *path, HttpRequest::Redirects redirects) {
        HttpRequest request(secure(path));
        request.redirects = redirects;
        return runTask(http_.send(request));
    }
    QTemporaryDir tls_;
    std::unique_ptr<FixtureServer> secure_;
};

} // namespace

TEST_F(RedirectTest, ARedirectToPlainHttpIsRefusedUnlessTheRequestAllowsIt) {
    const HttpResult refused = send("/down", HttpRequest::Redirects::NoDowngrade);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpError::Kind::Transport);
    EXPECT_TRUE(refused.error().insecureRedirect);
    EXPECT_EQ(refused.error().message(), QStringLiteral("redirected to an insecure address"));
    EXPECT_TRUE(server_->requests().isEmpty()) << "nothing was sent to the http address";

    const HttpResult followed = send("/down", HttpRequest::Redirects::Any);
    ASSERT_TRUE(followed) << followed.error().message().toStdString();
    EXPECT_EQ(followed->body, "hello");
    EXPECT_EQ(server_->requests(), QStringList{QStringLiteral("GET /ok")});
}

TEST_F(RedirectTest, SecureRedirectsAreFollowedAndOtherSchemesNever) {
    for (const auto redirects : {HttpRequest::Redirects::NoDowngrade, HttpRequest::Redirects::Any}) {
        const HttpResult up = send("/up", redirects);
        ASSERT_TRUE(up) << up.error().message().toStdString();
        EXPECT_EQ(up->body, "secure");

        const HttpResult file = send("/file", redirects);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().kind, HttpError::Kind::Transport);
        EXPECT_FALSE(file.error().timedOut);
    }
}

TEST_F(RedirectTest, ALoginHeaderFollowsNoRedirectToAnotherServer) {
    const struct {
        const char *path;
        QByteArray header; // empty: none
        bool followed;
    } cases[] = {
        {"/away", "X-Plex-Token", false},    {"/away", "Authorization", false},
        {"/away", "Cookie", false},          {"/away", "", true},
        {"/away", "X-API-Key", false},       {"/away", "X-Api-Key", false},
        {"/away", "x-session-TOKEN", false}, {"/home", "X-Plex-Token", true},
        {"/home", "Authorization", true},    {"/home", "X-API-Key", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.header.toStdString());
        server_->clearRequests();
        HttpRequest request(secure(c.path));
        request.redirects = HttpRequest::Redirects::Any; // plain http alone would be followed
        request.setHeader("Accept", "application/json");
        if (!c.header.isEmpty()) request.setHeader(c.header, "secret-login");
        const HttpResult r = runTask(http_.send(request));
        if (!c.followed) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, HttpError::Kind::Transport);
            EXPECT_TRUE(r.error().otherServerRedirect);
            EXPECT_FALSE(r.error().insecureRedirect);
            EXPECT_EQ(r.error().message(), QStringLiteral("redirected to another server"));
            EXPECT_TRUE(server_->requests().isEmpty()) << "the login never reached the other server";
            continue;
        }
        ASSERT_TRUE(r) << r.error().message().toStdString();
        const auto echo = nlohmann::json::parse(r->body.toStdString());
        if (!c.header.isEmpty()) {
            EXPECT_EQ(echo["headers"][c.header.toLower().toStdString()], "secret-login");
        }
        EXPECT_EQ(echo["headers"]["accept"], "application/json");
    }
}

TEST(OutsideUrl, SpacesAndBarsAreEncodedInsteadOfRefused) {
    const struct {
        const char *text;
        const char *encoded;
    } cases[] = {
        {"http://host/My Logo.png", "http://host/My%20Logo.png"},
        {"http://host/a|b.png?size=1 2", "http://host/a%7Cb.png?size=1%202"},
        {"  https://host/list.m3u  ", "https://host/list.m3u"},
        {"http://host/100%.png", "http://host/100%25.png"},
    };
    for (const auto &c : cases) {
        const QUrl url = outsideUrl(QString::fromUtf8(c.text));
        EXPECT_TRUE(url.isValid()) << c.text;
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromUtf8(c.encoded)) << c.text;
    }
    for (const char *text : {"not a url", "/relative/logo.png", "http://host:99999/x", ""})
        EXPECT_TRUE(outsideUrl(QString::fromUtf8(text)).isEmpty()) << text;
}

TEST(CarriesLogin, KnowsTheLoginsOfOurPeers) {
    const std::pair<const char *, bool> cases[] = {
        {"http://user:pw@host/list.m3u", true},
        {"http://host/get.php?username=a&password=b&type=m3u", true},
        {"https://plex.test/photo?X-Plex-Token=t", true},
        {"https://music.test/rest/getCoverArt?id=1&u=me&t=abc&s=salt", true},
        {"https://cdn.test/logo.png?t=1700000000", false},
        {"https://cdn.test/logo.png", false},
    };
    for (const auto &[address, login] : cases)
        EXPECT_EQ(carriesLogin(QUrl(QString::fromUtf8(address))), login) << address;
}

TEST(HttpClient, RefusedConnectionIsATransportFailureWhoseMessageHasNoURL) {
    // A port that was free a moment ago: nothing listens there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    HttpClient http;
    const QUrl url(QStringLiteral("http://user:secret@127.0.0.1:%1/path?token=secret").arg(port));
    const HttpResult r = runTask(http.get(url));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HttpError::Kind::Transport);
    EXPECT_EQ(r.error().networkError, QNetworkReply::ConnectionRefusedError);
    EXPECT_EQ(r.error().message(), QStringLiteral("connection refused"));
    EXPECT_FALSE(r.error().message().contains(QStringLiteral("secret")));
}

// The connection deadline covers connecting only: a TLS handshake the server never answers ends
// at it, long before the inactivity timeout, while an answer slower than it still arrives.
TEST(HttpClient, AConnectionDeadlineEndsAnUnansweredHandshakeButNotASlowAnswer) {
    QTemporaryDir dir;
    FixtureServer server(
        FixtureServer::recordedServerScript(),
        FixtureServer::recordedServerArgs(dir.path(), R"({"/late": {"body": "late", "delay": 1}})")
            << QStringLiteral("--hold-tls"));
    ASSERT_TRUE(server.start());
    HttpClient http;
    QUrl secure = server.url(QStringLiteral("/late"));
    secure.setScheme(QStringLiteral("https"));
    HttpRequest handshake(secure);
    handshake.connectTimeout = 300ms;
    std::optional<HttpResult> failed;
    auto task = http.send(handshake).then([&](HttpResult r) { failed = std::move(r); });
    // Well inside the 60 s inactivity timeout the request would otherwise wait.
    ASSERT_TRUE(marlune::test::waitUntil([&] { return failed.has_value(); }, 30s));
    ASSERT_FALSE(*failed);
    EXPECT_EQ(failed->error().kind, HttpError::Kind::Transport);
    EXPECT_TRUE(failed->error().timedOut);
    EXPECT_EQ(server.requests(), QStringList{QStringLiteral("TLS handshake")});

    HttpRequest slow(server.url(QStringLiteral("/late")));
    slow.connectTimeout = 300ms;
    const HttpResult answered = runTask(http.send(slow));
    ASSERT_TRUE(answered) << answered.error().message().toStdString();
    EXPECT_EQ(answered->body, "late");
}

TEST(LoginQuery, LoginItemsLeaveTheAddressAndEverythingElseStaysAsItWas) {
    const struct {
        const char *address;
        const char *stripped;
        const char *values; // the values taken out, joined with ","
    } cases[] = {
        {"http://h/rest/getCoverArt.view?u=dj&t=abc&s=123&v=1.16.1&c=x&f=json&id=al%201",
         "http://h/rest/getCoverArt.view?v=1.16.1&c=x&f=json&id=al%201", "dj,abc,123"},
        {"http://h/rest/stream.view?u=dj&p=enc%3A7077&id=1", "http://h/rest/stream.view?id=1", "dj,enc:7077"},
        {"https://plex/thumb?X-Plex-Token=tok&w=2", "https://plex/thumb?w=2", "tok"},
        {"https://cdn/a.png?access_token=k1&API_KEY=k2&apikey=k3", "https://cdn/a.png", "k1,k2,k3"},
        // Short names without a login beside them are ordinary parameters.
        {"https://cdn/logo.png?s=large&t=5&p=2", "https://cdn/logo.png?s=large&t=5&p=2", ""},
        {"https://cdn/logo.png", "https://cdn/logo.png", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        QStringList values;
        const QUrl url(QString::fromLatin1(c.address));
        EXPECT_EQ(withoutLoginItems(url, &values).toString(QUrl::FullyEncoded), QLatin1String(c.stripped));
        EXPECT_EQ(values.join(u','), QLatin1String(c.values));
        EXPECT_EQ(withoutLoginItems(QString::fromLatin1(c.address)), QLatin1String(c.stripped));
    }
    EXPECT_EQ(withoutLoginItems(QStringLiteral("not an address ?u=a&p=b")),
              QStringLiteral("not an address ?u=a&p=b"));
    EXPECT_EQ(withoutLoginItems(QString()), QString());
}

TEST(HttpClient, OnlyHttpAndHttpsAreSent) {
    HttpClient http;
    for (const char *address :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "data:text/plain,hi", "not a url"}) {
        const HttpResult r = runTask(http.get(QUrl(QLatin1String(address))));
        ASSERT_FALSE(r) << address;
        EXPECT_EQ(r.error().kind, HttpError::Kind::Transport) << address;
        EXPECT_EQ(r.error().networkError, QNetworkReply::ProtocolUnknownError) << address;
    }
}

namespace {

QCoro::Task<> load(HttpClient &http, QString path, CancelToken cancel, QStringList &log) {
    const HttpResult r = co_await http.get(QUrl(u"http://fake.test" + path), {}, 5s, cancel);
    log << path + u' ' + (r ? QString::fromUtf8(r->body) : r.error().message());
}

} // namespace

TEST(FakeHttpClient, AnswersOnCommandInAnyOrderAndEndsCancelledRequests) {
    FakeHttpClient http;
    QStringList log;
    CancelToken third;
    auto a = load(http, QStringLiteral("/a"), {}, log);
    auto b = load(http, QStringLiteral("/b"), {}, log);
    auto c = load(http, QStringLiteral("/c"), third, log);
    ASSERT_EQ(http.pendingCount(), 3);
    EXPECT_EQ(http.pending(1).url.path(), QStringLiteral("/b"));
    http.respond(1, HttpResponse{200, {}, "bee"});
    EXPECT_EQ(log, QStringList{QStringLiteral("/b bee")});
    third.cancel();
    EXPECT_EQ(log.last(), QStringLiteral("/c cancelled"));
    http.respond(0, HttpError::cancelled());
    EXPECT_EQ(log.last(), QStringLiteral("/a cancelled"));
    EXPECT_EQ(http.pendingCount(), 0);
    EXPECT_EQ(http.sent().size(), 3);
    EXPECT_TRUE(a.isReady() && b.isReady() && c.isReady());
}

TEST(CancelToken, ACallbackThatUnsubscribesAnotherDuringCancelKeepsItFromRunning) {
    CancelToken token;
    QStringList ran;
    int second = 0;
    token.subscribe([&] {
        ran << QStringLiteral("first");
        token.unsubscribe(second);
    });
    second = token.subscribe([&] { ran << QStringLiteral("second"); });
    token.cancel();
    EXPECT_EQ(ran, QStringList{QStringLiteral("first")});
    // Subscribing after cancel() runs at once.
    token.subscribe([&] { ran << QStringLiteral("late"); });
    EXPECT_EQ(ran.last(), QStringLiteral("late"));
}

namespace {

// Sends again once after seeing its request cancelled.
QCoro::Task<> loadAndRetry(HttpClient &http, QStringList &log) {
    const HttpResult r = co_await http.get(QUrl(QStringLiteral("http://fake.test/first")));
    log << r.error().message();
    const HttpResult again = co_await http.get(QUrl(QStringLiteral("http://fake.test/retry")));
    log << (again ? QString::fromUtf8(again->body) : again.error().message());
}

} // namespace

TEST(FakeHttpClient, AbortAllEndsOnlyTheRequestsInFlightAtTheCall) {
    FakeHttpClient http;
    QStringList log;
    auto task = loadAndRetry(http, log);
    ASSERT_EQ(http.pendingCount(), 1);
    http.abortAll();
    EXPECT_EQ(log, QStringList{QStringLiteral("cancelled")});
    ASSERT_EQ(http.pendingCount(), 1);
    EXPECT_EQ(http.pending(0).url.path(), QStringLiteral("/retry"));
    http.respond(0, HttpResponse{200, {}, "ok"});
    EXPECT_EQ(log.last(), QStringLiteral("ok"));
    EXPECT_TRUE(task.isReady());
}
