#include "Marlune/metadata/XMPlaylistStore.h"
#include "Marlune/metadata/XMRealtime.h"
#include "Marlune/platform/FakeClock.h"

#include "MetadataServer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QMutex logMutex;
QStringList realtimeLog;
QtMessageHandler previousHandler = nullptr;

void captureRealtime(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (context.category && QByteArrayView(context.category) == "Realtime") {
        QMutexLocker lock(&logMutex);
        realtimeLog.append(message);
        return;
    }
    if (previousHandler) previousHandler(type, context, message);
}

const std::string kFeedA = R"({"results":[{"channelId":"a","track":{"title":"A1","artists":["X"]}}]})";
const std::string kFeedB = R"({"results":[{"channelId":"b","track":{"title":"B1","artists":[]}}]})";

Json send(const std::string &text) {
    return Json{{"send", text}};
}
Json sleepFor(double seconds) {
    return Json{{"sleep", seconds}};
}

class XMRealtimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        config = server.config();
        realtime = std::make_unique<XMRealtime>(http, clock, config, [this] { return unit; });
        {
            QMutexLocker lock(&logMutex);
            realtimeLog.clear();
        }
        QLoggingCategory::setFilterRules(u"Realtime.info=true"_s);
        previousHandler = qInstallMessageHandler(captureRealtime);
    }
    void TearDown() override { qInstallMessageHandler(previousHandler); }

    std::unique_ptr<XMPlaylistStore> makeStore() {
        return std::make_unique<XMPlaylistStore>(http, clock, config, *realtime, [] { return 0.5; });
    }
    int connections() { return int(server.requestsTo(u"/v1/events"_s).size()); }
    int requestsTo(const QString &path) {
        int n = 0;
        for (const auto &r : server.requests())
            n += (r.path == path);
        return n;
    }
    // For checks that nothing more happens.
    static void settle(std::chrono::milliseconds time = 300ms) { runEventLoopFor(time); }
    static QStringList log() {
        QMutexLocker lock(&logMutex);
        return realtimeLog;
    }
    // Connection attempts, counted from the client's own log: it logs each one before sending it.
    // The server's count is no measure: after a dropped stream Qt sometimes resends the request
    // on its own, an extra connection whose answer nobody reads.
    static int attempts() { return int(log().filter(QRegularExpression(u"^SSE connecting to "_s)).size()); }
    // Attempts the server answered (any status).
    static int answered() {
        return int(log().filter(QRegularExpression(u"^SSE (connected \\(200\\)|non-200 status)"_s)).size());
    }
    // The loop is asleep in its back-off: nothing happens until the clock reaches `wait`. A due
    // sleep resumes inside advance(), so the attempt count is exact right after it.
    void expectNextConnectionAfter(std::chrono::milliseconds wait) {
        ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
        const int before = attempts();
        clock.advance(wait - 1ms);
        EXPECT_EQ(clock.pendingCount(), 1) << "reconnected before " << wait.count() << " ms";
        EXPECT_EQ(attempts(), before) << "reconnected before " << wait.count() << " ms";
        clock.advance(1ms);
        EXPECT_EQ(attempts(), before + 1) << "no reconnection at " << wait.count() << " ms";
        EXPECT_TRUE(waitUntil([&] { return answered() == before + 1; }))
            << "the server never answered the reconnection at " << wait.count() << " ms";
    }

    MetadataServer server;
    RuntimeConfig config;
    HttpClient http;
    FakeClock clock;
    double unit = 0.5;
    std::unique_ptr<XMRealtime> realtime;
};

} // namespace

TEST(XMRealtimeBackoff, WaitsGrowWithFailuresAndResetAfterACleanEnd) {
    struct Case {
        int failures;
        bool clean;
        double low, high; // seconds, [low, high)
    };
    const QList<Case> cases = {
        {1, false, 1, 3},   {2, false, 2, 6},   {3, false, 4, 12},   {4, false, 8, 24},    {5, false, 16, 48},
        {6, false, 30, 90}, {7, false, 30, 90}, {40, false, 30, 90}, {0, true, 0.25, 2.0},
    };
    for (const Case &c : cases) {
        const auto low = XMRealtime::backoffWait(c.failures, c.clean, 0.0);
        const auto high = XMRealtime::backoffWait(c.failures, c.clean, std::nextafter(1.0, 0.0));
        EXPECT_EQ(low.count(), qint64(c.low * 1000)) << c.failures;
        EXPECT_LT(high.count(), qint64(c.high * 1000)) << c.failures;
        EXPECT_GE(high.count(), qint64(c.high * 1000) - 1) << c.failures;
    }
}

TEST_F(XMRealtimeTest, RequestCarriesTheStreamHeaders) {
    server.sse(Json::array({Json::array({send("event: bye\n\n"), Json{{"end", true}}})}));
    realtime->run();
    ASSERT_TRUE(waitUntil([&] { return connections() == 1; }));
    const auto seen = server.requestsTo(u"/v1/events"_s);
    EXPECT_EQ(seen[0].path, u"/v1/events?mc=0&sxm=1"_s);
    EXPECT_EQ(seen[0].headers.value(u"accept"_s), u"text/event-stream"_s);
    EXPECT_EQ(seen[0].headers.value(u"x-api-key"_s), u"k3y"_s);
    ASSERT_TRUE(waitUntil([&] { return log().contains(u"SSE bye - reconnecting"_s); }));
    EXPECT_TRUE(log().contains(u"SSE connected (200)"_s));
    EXPECT_FALSE(log().join(u'\n').contains(u"k3y"_s));
}

TEST_F(XMRealtimeTest, StreamReplacesPollsAndDropCatchesUpOnce) {
    auto store = makeStore();
    server.route(u"/sxm/now-playing"_s, 200, QByteArray::fromStdString(kFeedB));
    server.route(u"/sxm/now-playing/a"_s, 200, R"({"channelId":"a","track":{"title":"A2","artists":[]}})");
    server.sse(Json::array({Json::array({
        send("event: hello\ndata: {}\n\n"),
        send("event: sxm_snapshot\ndata: " + kFeedA + "\n\n"),
        Json{{"waitFor", "update"}}, // the test runs both polls' schedules meanwhile
        send("event: sxm_update\ndata: " + kFeedB + "\n\n"),
        sleepFor(0.5),
        Json{{"end", true}},
    })}));
    store->setActiveChannel(u"a"_s); // one close-poll fetch before the stream is up
    ASSERT_TRUE(waitUntil([&] { return requestsTo(u"/sxm/now-playing/a"_s) == 1; }));
    store->startBrowsePolling();
    ASSERT_TRUE(waitUntil([&] { return realtime->connected(); }));
    const int browseBefore = requestsTo(u"/sxm/now-playing"_s);
    ASSERT_TRUE(waitUntil([&] { return store->nowPlaying().contains(u"a"_s); }));

    // While connected, neither loop sends anything however long it runs.
    for (int i = 0; i < 8; ++i) {
        clock.advance(5s);
        settle(100ms);
    }
    EXPECT_EQ(requestsTo(u"/sxm/now-playing"_s), browseBefore);
    EXPECT_EQ(requestsTo(u"/sxm/now-playing/a"_s), 1);
    server.release(u"update"_s);

    ASSERT_TRUE(waitUntil([&] { return store->nowPlaying().contains(u"b"_s); }));
    ASSERT_TRUE(waitUntil([&] { return !realtime->connected(); }));
    // One catch-up fetch of each kind, at once.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(u"/sxm/now-playing/a"_s) == 2; }));
    ASSERT_TRUE(waitUntil([&] { return requestsTo(u"/sxm/now-playing"_s) == browseBefore + 1; }));
    settle();
    EXPECT_EQ(requestsTo(u"/sxm/now-playing/a"_s), 2);
    EXPECT_EQ(requestsTo(u"/sxm/now-playing"_s), browseBefore + 1);
    EXPECT_EQ(store->nowPlaying().value(u"a"_s).track.title, u"A2"_s);
    EXPECT_TRUE(log().contains(u"SSE hello - realtime is primary, pollers stand down"_s));
}

TEST_F(XMRealtimeTest, EventsAppliedToEveryLiveStoreAndUnnamedDataIgnored) {
    auto first = makeStore();
    auto second = makeStore();
    auto gone = makeStore();
    server.sse(Json::array({Json::array({
        send("data: " + kFeedB + "\n\n"),
        send("event: sxm_update\ndata: " + kFeedA + "\n\n"),
        send("event: sxm_update\ndata: not a feed\n\n"),
        send("event: something_else\ndata: " + kFeedB + "\n\n"),
        Json{{"hold", true}},
    })}));
    realtime->registerStore(first.get());
    realtime->registerStore(second.get());
    realtime->registerStore(gone.get());
    gone.reset();
    ASSERT_TRUE(waitUntil([&] { return first->nowPlaying().contains(u"a"_s); }));
    ASSERT_TRUE(waitUntil([&] { return second->nowPlaying().contains(u"a"_s); }));
    settle();
    EXPECT_EQ(first->nowPlaying().keys(), QList<QString>{u"a"_s});
    EXPECT_EQ(second->nowPlaying().keys(), QList<QString>{u"a"_s});
    EXPECT_FALSE(realtime->connected()); // no "hello" yet
}

TEST_F(XMRealtimeTest, LineEndsSplitAcrossReadsStillFrameEvents) {
    auto store = makeStore();
    server.sse(Json::array({Json::array({
        send("event:\t hello \t\r"),
        sleepFor(0.2),
        send("\n\r\n"),
        send("event: sxm_update\rdata: " + kFeedA.substr(0, 20)),
        sleepFor(0.2),
        send(kFeedA.substr(20) + "\r"),
        sleepFor(0.2),
        send("\n\r"),
        Json{{"hold", true}},
    })}));
    realtime->registerStore(store.get());
    ASSERT_TRUE(waitUntil([&] { return realtime->connected(); }));
    ASSERT_TRUE(waitUntil([&] { return store->nowPlaying().contains(u"a"_s); }));
}

TEST_F(XMRealtimeTest, FailedConnectionsBackOffAndACleanEndResets) {
    server.sse(Json::array({
        Json::array({Json{{"status", 401}}}),
        Json::array({Json{{"status", 401}}}),
        Json::array({Json{{"status", 401}}}),
        Json::array({send("event: hello\n\n"), Json{{"end", true}}}),
        Json::array({Json{{"hold", true}}}),
    }));
    realtime->run();
    ASSERT_TRUE(waitUntil([&] { return connections() == 1; }));
    expectNextConnectionAfter(2000ms); // [1, 3) s with the jitter at its middle
    expectNextConnectionAfter(4000ms); // [2, 6)
    expectNextConnectionAfter(8000ms); // [4, 12)
    expectNextConnectionAfter(1125ms); // clean end: [0.25, 2)
    EXPECT_EQ(log().count(u"SSE non-200 status: 401"_s), 3);
}

TEST_F(XMRealtimeTest, ReadErrorAfterByeIsACleanEnd) {
    // Every connection after the first stays silent after "hello": an extra connection that Qt
    // makes on its own after the drop must not take a script meant for the loop's next attempt.
    server.sse(Json::array({
                   // Time to read "bye" before the reset, which drops whatever is still unread on a busy
                   // machine.
                   Json::array({send("event: hello\n\n"), send("event: bye\n\n"), sleepFor(2),
                                Json{{"abort", true}}}),
               }),
               Json::array({send("event: hello\n\n"), Json{{"hold", true}}}));
    realtime->run();
    ASSERT_TRUE(waitUntil([&] { return connections() >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    // The error without "bye" is the idle timeout: when the server cuts a stream off, a loaded
    // Qt may read the cut as a clean end of the body.
    realtime->setIdleTimeout(400ms);
    expectNextConnectionAfter(1125ms); // bye, then the connection drops: short wait
    expectNextConnectionAfter(2000ms); // an error without bye: a failure
}

TEST_F(XMRealtimeTest, SilentStreamTimesOutAsAFailure) {
    realtime->setIdleTimeout(400ms);
    server.sse(Json::array({
        Json::array({send("event: hello\n\n"), Json{{"hold", true}}}),
        Json::array({Json{{"hold", true}}}),
    }));
    realtime->run();
    ASSERT_TRUE(waitUntil([&] { return realtime->connected(); }));
    ASSERT_TRUE(waitUntil([&] { return !realtime->connected(); }));
    expectNextConnectionAfter(2000ms);
}

TEST_F(XMRealtimeTest, TheServiceKeyFollowsAStreamRedirectOnlyOnItsOwnServer) {
    // Another port of this machine stands for another host.
    QTemporaryDir dir;
    FixtureServer elsewhere(
        FixtureServer::recordedServerScript(),
        FixtureServer::recordedServerArgs(dir.path(), R"({"/v1/events": {"echo": true}})"));
    ASSERT_TRUE(elsewhere.start());
    const auto redirect = [](const QString &location) {
        return Json::array({Json{{"status", 307}, {"headers", {{"Location", location.toStdString()}}}}});
    };
    // The stream is whatever comes after the two redirects: when Qt follows a redirect on a busy
    // machine it sometimes sends the redirected request once more on its own, and that extra copy
    // must not take the stream meant for the followed one.
    server.sse(Json::array({
                   redirect(elsewhere.url(u"/v1/events"_s).toString()),
                   redirect(u"/v1/events?moved=1"_s),
               }),
               Json::array({send("event: hello\n\n"), send("event: sxm_update\ndata: " + kFeedA + "\n\n"),
                            Json{{"hold", true}}}));
    EXPECT_TRUE(runTask(realtime->connectOnce())) << "a refused redirect is a failed connection";
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << "the key went to another server";
    EXPECT_TRUE(log().contains(u"SSE redirect refused: the key goes to the service's own server only"_s))
        << log().join(u'\n').toStdString();

    auto store = makeStore();
    realtime->registerStore(store.get());
    ASSERT_TRUE(waitUntil([&] { return store->nowPlaying().contains(u"a"_s); })) << [&] {
        QStringList seen; // what the server was asked, then what the client logged
        for (const auto &r : server.requests())
            seen << r.path;
        return (seen + log()).join(u'\n').toStdString();
    }();
    EXPECT_TRUE(realtime->connected());
    const auto moved = server.requestsTo(u"/v1/events?moved=1"_s);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0].headers.value(u"x-api-key"_s), u"k3y"_s);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(XMRealtimeTest, ALineOverTheLimitDropsTheStreamAsAFailure) {
    auto store = makeStore();
    // An event whose data line never ends, sent in 64 KiB pieces past 1 MiB.
    Json script = Json::array({send("event: hello\n\nevent: sxm_update\ndata: ")});
    const std::string piece(64 * 1024, 'x');
    for (int i = 0; i < 20; ++i)
        script.push_back(send(piece));
    script.push_back(Json{{"hold", true}});
    server.sse(Json::array({script, Json::array({Json{{"hold", true}}})}));
    realtime->registerStore(store.get());
    ASSERT_TRUE(waitUntil(
        [&] { return log().contains(u"SSE line longer than 1048576 bytes - dropping the stream"_s); }));
    ASSERT_TRUE(waitUntil([&] { return !realtime->connected(); }));
    expectNextConnectionAfter(2000ms); // a failure: [1, 3) s with the jitter at its middle
}
