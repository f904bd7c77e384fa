// Sending the error log to a fixture feedback endpoint: headers, body and every outcome.
#include "StreamFixture.h"

#include "Marlune/model/ErrorLog.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/playback/ErrorLogUpload.h"
#include "TestEnvironment.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString kKey = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;

// An empty argument leaves its variable out, so the setting is absent and not merely blank. The
// environment starts empty and the path names no file, which keeps the settings of the machine
// running the tests out.
RuntimeConfig configWith(const QString &base, const QString &key) {
    QProcessEnvironment env;
    if (!base.isEmpty()) env.insert(RuntimeConfig::environmentName(u"feedbackBaseURL"_s), base);
    if (!key.isEmpty()) env.insert(RuntimeConfig::environmentName(u"feedbackKey"_s), key);
    return RuntimeConfig(u"/nonexistent/marlune.conf"_s, env);
}

ErrorLog::Entry entry(const QString &message, const QDateTime &date) {
    return ErrorLog::Entry{QUuid::createUuid(), date, u"error"_s, u"playback"_s, message};
}

class ErrorLogUploadTest : public ::testing::Test {
protected:
    // The log is shared by the whole process, so it is emptied before and after each test. If the
    // fixture isn't ready, the fatal failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(fixture().ready());
        ErrorLog::shared().setEntries({});
    }
    void TearDown() override { ErrorLog::shared().setEntries({}); }
    static StreamFixture &fixture() { return StreamFixture::shared(); }
    ErrorLogUploadResult upload(const RuntimeConfig &config) {
        // A new uploader for each call, while `http` is shared by the calls of one test. The
        // version is built with an empty second argument, which shows as "2.4 (?)" in the body
        // sent.
        ErrorLogUploader uploader(ErrorLog::shared(), http, config, u"install-1"_s,
                                  appVersionString(u"2.4"_s, {}));
        return runTask(uploader.upload());
    }
    // The URL is taken by value because a coroutine may outlive the caller's temporary; a
    // reference could dangle after the first suspension. A failed request gives an empty body, on
    // which the JSON parser in lastPost() throws.
    static QCoro::Task<QByteArray> body(QUrl url) {
        HttpClient client;
        const HttpResult reply = co_await client.get(url);
        co_return reply ? reply->body : QByteArray();
    }
    nlohmann::json lastPost() {
        // The server is shared by the tests of this program, so its list can hold older requests.
        // Walking it from the end finds the newest POST and passes over GETs such as the one that
        // fetches the list. Null means there was no POST.
        const auto all = nlohmann::json::parse(runTask(body(fixture().url(u"/_requests"_s))).toStdString());
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if ((*it)["method"] == "POST") return *it;
        return {};
    }
    HttpClient http;
};

TEST_F(ErrorLogUploadTest, SendsEveryLineWithKeyAndAcceptsAnyTwoHundredStatus) {
    QList<ErrorLog::Entry> entries;
    // 15:05:09.750 at an offset of 3600 s, one hour ahead of UTC, must be sent as 14:05:09Z:
    // converted to UTC, with the milliseconds dropped.
    const QDateTime local(QDate(2025, 3, 1), QTime(15, 5, 9, 750), QTimeZone(3600));
    for (int i = 0; i < 300; ++i)
        entries.append(entry(u"line %1"_s.arg(i), local));
    ErrorLog::shared().setEntries(entries);

    // The base ends with a slash on purpose; the path checked below has a single slash before
    // "api". The status is 201, so success can't depend on an exact 200.
    const auto result = upload(configWith(fixture().url(u"/status/201/"_s).toString(), kKey));
    ASSERT_TRUE(result.ok()) << (result.error ? result.error->description.toStdString() : "");
    EXPECT_EQ(result.sent, 300);
    EXPECT_EQ(ErrorLog::shared().entries().size(), 300) << "the log is left as it was";

    const auto post = lastPost();
    EXPECT_EQ(post["path"], "/status/201/api/error-logs");
    EXPECT_EQ(post["headers"]["Content-Type"], "application/json");
    EXPECT_EQ(post["headers"]["X-Api-Key"], kKey.toStdString());
    // The recorded body is itself a JSON text held in a string, so it takes a second parse.
    const auto body = nlohmann::json::parse(post["body"].get<std::string>());
    EXPECT_EQ(body["device_id"], "install-1");
    EXPECT_EQ(body["platform"], "ios");
    EXPECT_EQ(body["app_version"], "2.4 (?)");
    ASSERT_EQ(body["logs"].size(), 300u);
    EXPECT_EQ(
        body["logs"][0],
        (nlohmann::json{
            {"level", "error"}, {"tag", "playback"}, {"message", "line 0"}, {"ts", "2025-03-01T14:05:09Z"}}));
}

TEST(ErrorLogEndpoint, TheKeyGoesInTheClearOnlyToThisMachine) {
    HttpClient http;
    const struct {
        QString base;
        bool accepted;
    } cases[] = {
        {u"https://feedback.example.com"_s, true},
        {u"http://feedback.example.com"_s, false},
        {u"http://10.0.0.2:8080"_s, false},
        {u"http://127.0.0.1:8080"_s, true},
        {u"http://127.1.2.3"_s, true},
        {u"http://[::1]:8080"_s, true},
        {u"http://localhost:8080"_s, true},
        {u"http://localhost.example.com"_s, false},
        {u"ftp://127.0.0.1"_s, false},
    };
    for (const auto &c : cases) {
        const ErrorLogUploader uploader(ErrorLog::shared(), http, configWith(c.base, kKey), u"install-1"_s,
                                        u"1"_s);
        EXPECT_EQ(uploader.endpoint().has_value(), c.accepted) << c.base.toStdString();
    }
}

TEST_F(ErrorLogUploadTest, TheKeyAndTheLogFollowARedirectOnlyOnTheirOwnServer) {
    // Another port of this machine stands for another host.
    QTemporaryDir dir;
    // Echoes whatever reaches it and keeps a list of requests, so an empty list later proves that
    // the redirect was not followed. It starts first because its URL goes into the routes of
    // `origin`. Status 307 keeps the method and the body, so following it would hand over the
    // whole log.
    FixtureServer elsewhere(
        FixtureServer::recordedServerScript(),
        FixtureServer::recordedServerArgs(dir.path(), R"({"/api/error-logs": {"echo": true}})"));
    ASSERT_TRUE(elsewhere.start());
    // The followed redirect closes its connection: on a kept-alive one, Qt 6.4 at times sends the
    // redirected POST a second time and then fails the followed request (network error 99).
    const QByteArray routes = QStringLiteral(R"({
      "/away/api/error-logs": {"status": 307, "headers": {"Location": "%1"}},
      "/home/api/error-logs": {"status": 307, "headers": {"Location": "/moved", "Connection": "close"}},
      "/moved": {"echo": true}
    })")
                                  .arg(elsewhere.url(u"/api/error-logs"_s).toString())
                                  .toUtf8();
    QTemporaryDir originDir;
    FixtureServer origin(FixtureServer::recordedServerScript(),
                         FixtureServer::recordedServerArgs(originDir.path(), routes));
    ASSERT_TRUE(origin.start());
    ErrorLog::shared().setEntries({entry(u"private detail"_s, QDateTime::currentDateTimeUtc())});

    const auto away = upload(configWith(origin.url(u"/away"_s).toString(), kKey));
    ASSERT_FALSE(away.ok());
    // No HTTP status is reported for a refused redirect; it counts as a network error with a
    // description of its own.
    EXPECT_EQ(away.error->domain, u"Network"_s);
    EXPECT_EQ(away.error->description, u"redirected to another server"_s);
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << "the key and the log went to another server";

    // A client of its own: Qt may hand the connection the refusal cut to the next request, which
    // then goes out twice.
    HttpClient fresh;
    ErrorLogUploader uploader(ErrorLog::shared(), fresh, configWith(origin.url(u"/home"_s).toString(), kKey),
                              u"install-1"_s, u"1"_s);
    const auto home = runTask(uploader.upload());
    ASSERT_TRUE(home.ok()) << home.error->description.toStdString();
    // The exact list shows that the refused upload made one request, and that the redirect within
    // the server was followed once, still as a POST.
    EXPECT_EQ(origin.requests(), (QStringList{u"POST /away/api/error-logs"_s, u"POST /home/api/error-logs"_s,
                                              u"POST /moved"_s}));
}

TEST_F(ErrorLogUploadTest, FailuresSayWhatWentWrong) {
    // Listening on a port the system picks and then closing it gives an address where a connection
    // should be refused, without relying on a fixed port being free.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString unreachable = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
    closed.close();

    // The code is the HTTP status when the server answered with a failure, 0 when there is nothing
    // to send and -2 when the address or the key is missing. An empty description here means the
    // wording is left open; it must still not be blank. The case without entries uses an address
    // that would answer 201, so its failure can come from the empty log alone.
    const struct {
        QString base;
        QString key;
        bool withEntries;
        QString domain;
        int code;
        QString description;
    } cases[] = {
        {fixture().url(u"/status/201"_s).toString(), kKey, false, u"ErrorLog"_s, 0,
         u"No logs to share yet."_s},
        {fixture().url(u"/status/404"_s).toString(), kKey, true, u"ErrorLog"_s, 404,
         u"Server returned HTTP 404"_s},
        {fixture().url(u"/status/500"_s).toString(), kKey, true, u"ErrorLog"_s, 500,
         u"Server returned HTTP 500"_s},
        {{}, kKey, true, u"ErrorLog"_s, -2, {}},
        {fixture().url(u"/status/201"_s).toString(), {}, true, u"ErrorLog"_s, -2, {}},
    };
    for (const auto &c : cases) {
        // Set anew for each case, since the log is shared and would otherwise carry over from the
        // case before.
        ErrorLog::shared().setEntries(c.withEntries ? QList{entry(u"x"_s, QDateTime::currentDateTimeUtc())}
                                                    : QList<ErrorLog::Entry>{});
        const auto result = upload(configWith(c.base, c.key));
        ASSERT_FALSE(result.ok()) << c.base.toStdString();
        EXPECT_EQ(result.error->domain, c.domain);
        EXPECT_EQ(result.error->code, c.code) << c.base.toStdString();
        if (!c.description.isEmpty()) {
            EXPECT_EQ(result.error->description, c.description);
        }
        EXPECT_FALSE(result.error->description.isEmpty());
    }

    // Checked apart from the table because the wording comes from the network layer: the test
    // fixes the domain and requires that the address stays out of the text.
    ErrorLog::shared().setEntries({entry(u"x"_s, QDateTime::currentDateTimeUtc())});
    const auto result = upload(configWith(unreachable, kKey));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->domain, u"Network"_s);
    EXPECT_FALSE(result.error->description.contains(u"127.0.0.1"_s)) << "no URL in the message";
}

} // namespace
