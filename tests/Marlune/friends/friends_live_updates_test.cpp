#include "FriendsFixture.h"

#include "Marlune/metadata/SseLineReader.h"
#include "Marlune/model/CoreBridge.h"

#include <QTemporaryDir>

#include <random>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const std::string kAnn =
    R"({"device_id":"D1","share_code":"AAA111","display_name":"Ann","presence_opt_in":true,)"
    R"("presence":{"channel":"Lounge","song_title":"Song A","song_artist":"X","last_presence_at":1}})";
const std::string kAnnStopped =
    R"({"device_id":"D1","share_code":"AAA111","display_name":"Ann","presence_opt_in":false})";
const std::string kBo =
    R"({"device_id":"D2","share_code":"BBB222","display_name":"Bo","presence_opt_in":true})";
const std::string kBoPlaying =
    R"({"device_id":"D2","share_code":"BBB222","display_name":"Bo","presence_opt_in":true,)"
    R"("presence":{"channel":"Jazz","song_title":"Song B","song_artist":"Y","last_presence_at":2}})";
const std::string kBoTail =
    R"({"device_id":"D2","share_code":"BBB222","display_name":"Bo","presence_opt_in":true,)"
    R"("presence":{"channel":"Jazz","song_title":"Song C","song_artist":"Y","last_presence_at":3}})";
const std::string kCy = R"({"deviceId":"D3","shareCode":"CCC333","displayName":"Cy","presenceOptIn":false})";

// One stream as the service might send it, cut where the network cut it: every kind of line end,
// a CRLF split across two reads, fields that are not events, events to ignore or that fail to
// decode, and an event cut off by the end of the stream.
const std::vector<std::string> kStreamChunks = {
    ": keep-alive\nid: 7\nretry: 1000\r\n",
    "event: snapshot\r\ndata: {\"following\":[" + kAnn + ",\r\ndata: " + kBo +
        "],\r\ndata:  \"follower_count\":2}\r\n\r\n",
    "event: presence\rdata: " + kBoPlaying + "\r\r",
    "data: {\"following\":[]}\n\n",
    "event: Snapshot\ndata: {\"following\":[]}\n\nevent: other\ndata: x\n\n",
    "event: snapshot\ndata: not json\n\nevent: snapshot\ndata: {\"follower_count\":5}\n\n",
    "event: presence\r\ndata: " + kCy + "\r",
    "\n\r\n",
    "event:\tpresence \ndata: " + kAnnStopped + "\n\n",
    "event: presence\ndata: " + kBoTail + "\n",
};

std::string wholeStream() {
    std::string all;
    for (const std::string &chunk : kStreamChunks)
        all += chunk;
    return all;
}

// What the stream leaves: Ann without presence, Bo playing Song B (the cut-off Song C never
// applies), Cy appended; the follower count from the only snapshot that decoded.
void expectStreamApplied(const FriendsStore &s) {
    ASSERT_EQ(s.following().size(), 3);
    EXPECT_EQ(s.following()[0].deviceId, u"D1"_s);
    EXPECT_FALSE(s.following()[0].presence);
    EXPECT_FALSE(s.following()[0].presenceOptIn);
    EXPECT_EQ(s.following()[1].deviceId, u"D2"_s);
    ASSERT_TRUE(s.following()[1].presence);
    EXPECT_EQ(s.following()[1].presence->songTitle, u"Song B"_s);
    EXPECT_EQ(s.following()[2].deviceId, u"D3"_s);
    EXPECT_EQ(s.followerCount(), 2);
}

class FriendsLiveUpdatesTest : public FriendsFixture {
protected:
    int connections() { return server.count(u"GET"_s, u"/friends/events"_s); }
    int posts() { return server.count(u"POST"_s, u"/friends/presence"_s); }
    // All three loops asleep on the clock: the poll, the heartbeat and the stream's back-off.
    bool loopsAsleep() { return clock.pendingCount() == 3; }
    // The poll and the heartbeat asleep while the stream is connected.
    bool timedLoopsAsleep() { return clock.pendingCount() == 2; }
    // The stream loop waits exactly `wait` before it connects again.
    void expectNextConnectionAfter(std::chrono::milliseconds wait) {
        const int before = connections();
        ASSERT_TRUE(eventually([&] { return loopsAsleep(); }));
        clock.advance(wait - 1ms);
        settle(150ms);
        EXPECT_EQ(connections(), before) << "reconnected before " << wait.count() << " ms";
        clock.advance(1ms);
        EXPECT_TRUE(eventually([&] { return connections() == before + 1; }))
            << "no reconnection at " << wait.count() << " ms; connections " << connections() << " before "
            << before << " pending " << clock.pendingCount();
    }
};

} // namespace

TEST(FriendsStreamRetry, WaitsDoubleFromFiveSecondsUpToFiveMinutes) {
    const QList<std::pair<int, qint64>> cases = {{0, 5},  {1, 5},   {2, 10},  {3, 20},  {4, 40},
                                                 {5, 80}, {6, 160}, {7, 300}, {8, 300}, {1000, 300}};
    for (const auto &[failures, seconds] : cases)
        EXPECT_EQ(FriendsStore::streamRetryDelay(failures), std::chrono::seconds(seconds)) << failures;
}

TEST_F(FriendsLiveUpdatesTest, StreamEventsUpdateTheListWhateverTheLineEnds) {
    Json script = Json::array();
    for (const std::string &chunk : kStreamChunks) {
        script.push_back({{"send", chunk}});
        script.push_back({{"sleep", 0.05}});
    }
    script.push_back({{"end", true}});
    server.sse(Json::array({script, Json::array({{{"hold", 600}}})}));
    server.seed(Json::array({{{"device_id", kMe}}}));
    // The poll fails, so the stream alone writes the list.
    server.route(u"GET"_s, u"/friends/following"_s, 503, "busy");
    save(FriendsStore::kDeviceIdKey, kMe);
    FriendsStore &s = makeStore();
    runTask(s.start());
    // The stream ends after its cut-off event: a connected run, so the next one comes 5 s later.
    ASSERT_TRUE(
        eventually([&] { return loopsAsleep() && log.contains(u"SSE event: type=other dataLen=1"_s); }));
    ASSERT_EQ(connections(), 1);
    const auto request = server.requests(u"/friends/events"_s)[0];
    EXPECT_EQ(request.path, QLatin1String(FriendsServer::kPrefix) + u"/friends/events?device_id="_s + kMe);
    EXPECT_EQ(request.headers.value(u"accept"_s), u"text/event-stream"_s);
    EXPECT_EQ(request.headers.value(u"x-api-key"_s), u"k3y"_s);
    expectStreamApplied(s);

    const QStringList lines = log.lines();
    const QStringList expected = {
        u"SSE connected (200)"_s,
        u"SSE snapshot OK: 2 friends, 2 followers, first presence=Song A"_s,
        u"SSE event: type=Snapshot dataLen=16"_s,
        u"SSE snapshot decode FAILED: unreadable reply: not JSON"_s,
        u"SSE snapshot decode FAILED: unreadable reply: member \"following\" is missing"_s,
        u"SSE presence OK: device=*** presence=Song B"_s,
        u"SSE presence OK: device=*** presence=nil"_s,
    };
    for (const QString &line : expected)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.join(u'\n').contains(u"Song C"_s)) << "the cut-off event was applied";
    EXPECT_EQ(lines.filter(u"SSE event: type=presence"_s).size(), 3);
    EXPECT_TRUE(lines.filter(u"SSE connecting to "_s).size() == 1);
    EXPECT_FALSE(lines.join(u'\n').contains(kMe)) << "device id logged in full";

    expectNextConnectionAfter(5s);
}

TEST_F(FriendsLiveUpdatesTest, StreamReadInAnyChunksGivesTheSameList) {
    // The store's own framing over the same bytes, fed in random pieces and byte by byte.
    const QByteArray stream = QByteArray::fromStdString(wholeStream());
    std::mt19937 rng(23);
    for (int round = 0; round < 40; ++round) {
        FriendsStore &s = makeStore();
        SseEventReader reader;
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype size = round == 0 ? 1 : std::uniform_int_distribution<int>(1, 12)(rng);
            reader.feed(QByteArrayView(stream).sliced(at, std::min(size, stream.size() - at)),
                        [&](SseEvent event) { s.handleFriendsEvent(event.name, event.data); });
            at += size;
        }
        SCOPED_TRACE(round);
        expectStreamApplied(s);
    }
}

TEST_F(FriendsLiveUpdatesTest, FailedConnectionsBackOffToFiveMinutesAndAConnectionResetsIt) {
    Json scripts = Json::array();
    for (int i = 0; i < 8; ++i)
        scripts.push_back(Json::array({{{"status", 503}}}));
    scripts.push_back(
        Json::array({{{"send", "event: snapshot\ndata: {\"following\":[]}\n\n"}}, {{"end", true}}}));
    scripts.push_back(Json::array({{{"status", 401}}}));
    // Connected, then the connection drops in the middle of an event.
    scripts.push_back(Json::array({{{"send", "event: presence\ndata: {\"device_id\""}}, {{"abort", true}}}));
    scripts.push_back(Json::array({{{"hold", 600}}}));
    server.sse(scripts);
    server.seed(Json::array({{{"device_id", kMe}}}));
    save(FriendsStore::kDeviceIdKey, kMe);
    FriendsStore &s = makeStore();
    runTask(s.start());
    ASSERT_TRUE(eventually([&] { return connections() == 1; }));
    for (const auto wait : {5s, 10s, 20s, 40s, 80s, 160s, 300s, 300s})
        expectNextConnectionAfter(wait);
    expectNextConnectionAfter(5s); // after the stream that connected and ended
    expectNextConnectionAfter(5s); // after the 401: the first failure of a new series
    expectNextConnectionAfter(5s); // after the stream cut mid-event: it had connected
    EXPECT_TRUE(log.contains(u"SSE non-200 status: 503"_s));
    EXPECT_TRUE(log.contains(u"SSE non-200 status: 401"_s));
    EXPECT_TRUE(s.following().isEmpty());
    EXPECT_FALSE(s.error());
}

TEST_F(FriendsLiveUpdatesTest, PollRunsEveryThirtySecondsAndLoopsStartOnce) {
    FriendsStore &s = startJoined();
    const auto polls = [&] { return server.count(u"GET"_s, u"/friends/following"_s); };
    ASSERT_EQ(polls(), 1);
    s.startLoops();
    clock.advance(29999ms);
    settle();
    EXPECT_EQ(polls(), 1);
    clock.advance(1ms);
    ASSERT_TRUE(eventually([&] { return polls() == 2; }));
    ASSERT_TRUE(eventually([&] { return timedLoopsAsleep(); }));
    clock.advance(30s);
    ASSERT_TRUE(eventually([&] { return polls() == 3; }));
    settle();
    EXPECT_EQ(polls(), 3);
    EXPECT_EQ(connections(), 1);
}

TEST_F(FriendsLiveUpdatesTest, HeartbeatRepostsTheLastPresenceOnlyWhileSharing) {
    FriendsStore &s = startJoined();
    const auto minute = [&] {
        ASSERT_TRUE(eventually([&] { return timedLoopsAsleep(); }));
        clock.advance(60s);
        ASSERT_TRUE(eventually([&] { return timedLoopsAsleep(); }));
        settle();
    };
    // Sharing off: nothing is remembered, so nothing is re-posted.
    runTask(s.postPresence(u"Lounge"_s, u"A"_s, u"B"_s));
    minute();
    EXPECT_EQ(posts(), 0);
    // Sharing on, but no presence handed over since: still nothing.
    runTask(s.setPresenceOptIn(true));
    minute();
    EXPECT_EQ(posts(), 0);

    runTask(s.postPresence(u"Lounge"_s, u"A"_s, u"B"_s));
    EXPECT_EQ(posts(), 1);
    minute();
    EXPECT_EQ(posts(), 2);
    minute();
    EXPECT_EQ(posts(), 3);
    EXPECT_EQ(server.requests(u"/friends/presence"_s).back().json()["song_title"], Json("A"));

    runTask(s.setPresenceOptIn(false));
    minute();
    EXPECT_EQ(posts(), 3);
}

TEST_F(FriendsLiveUpdatesTest, AFriendsPresenceArrivesThroughTheStream) {
    KeyValueFile friendDefaults(dirs.root() + u"/friend.json"_s);
    FriendsStore other(http, clock, friendDefaults, config);
    runTask(other.join());
    runTask(other.setPresenceOptIn(true));
    ASSERT_TRUE(other.shareCode());

    FriendsStore &me = makeStore();
    runTask(me.join());
    ASSERT_TRUE(runTask(me.follow(*other.shareCode())));
    ASSERT_EQ(me.following().size(), 1);
    EXPECT_FALSE(me.following()[0].presence);
    ASSERT_TRUE(eventually([&] { return server.state()["streams"] == 2; }));

    // No clock step: the presence can only come through the event stream.
    runTask(other.postPresence(u"Lounge"_s, u"Song A"_s, u"Artist"_s));
    ASSERT_TRUE(eventually([&] { return !me.following().isEmpty() && me.following()[0].presence; }));
    EXPECT_EQ(me.following()[0].presence->songTitle, u"Song A"_s);
    EXPECT_EQ(
        me.followingModel()->data(me.followingModel()->index(0), FollowingListModel::ChannelRole).toString(),
        u"Lounge"_s);

    const QString friendId = *other.deviceId();
    const QString redacted = CoreBridge::typedCall<QString>("redact.deviceId", StringMap{{"id", friendId}});
    EXPECT_TRUE(log.contains(u"SSE presence OK: device="_s + redacted + u" presence=Song A"_s))
        << log.lines().join(u'\n').toStdString();
    const QString all = log.lines().join(u'\n');
    EXPECT_FALSE(all.contains(friendId));
    EXPECT_FALSE(all.contains(*me.deviceId()));
}

TEST_F(FriendsLiveUpdatesTest, CamelCaseAnswersReadLikeSnakeCase) {
    server.configure({{"camelCase", true}});
    server.seed(Json::array({{{"device_id", kFriend},
                              {"display_name", "Sam"},
                              {"presence_opt_in", true},
                              {"presence",
                               {{"channel", "Lounge"},
                                {"song_title", "Song A"},
                                {"song_artist", "B"},
                                {"last_presence_at", 1.5}}}}}),
                Json::array({Json::array({kMe, kFriend})}));
    FriendsStore &s = startJoined();
    EXPECT_EQ(s.shareCode(), u"ME0001"_s);
    ASSERT_EQ(s.following().size(), 1);
    ASSERT_TRUE(s.following()[0].presence);
    EXPECT_EQ(s.following()[0].presence->songTitle, u"Song A"_s);
}

TEST_F(FriendsLiveUpdatesTest, ReleasingTheStoreEndsItsLoopsAndItsStream) {
    server.seed(Json::array({{{"device_id", kMe}}}));
    save(FriendsStore::kDeviceIdKey, kMe);
    runTask(makeStore().start());
    // Connected, while the poll and the heartbeat sleep.
    ASSERT_TRUE(eventually([&] { return server.state()["streams"] == 1 && clock.pendingCount() == 2; }));
    store.reset();
    EXPECT_EQ(clock.pendingCount(), 0);
    ASSERT_TRUE(eventually([&] { return server.state()["streams"] == 0; })) << "the stream stayed open";
    const qsizetype before = server.requests().size();
    clock.advance(600s);
    settle();
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(FriendsLiveUpdatesTest, TheServiceKeyFollowsAStreamRedirectOnlyOnItsOwnServer) {
    // Another port of this machine stands for another host.
    QTemporaryDir dir;
    FixtureServer elsewhere(
        FixtureServer::recordedServerScript(),
        FixtureServer::recordedServerArgs(dir.path(), R"({"/friends/events": {"echo": true}})"));
    ASSERT_TRUE(elsewhere.start());
    const auto redirect = [](const QString &location) {
        return Json::array({{{"status", 307}, {"headers", {{"Location", location.toStdString()}}}}});
    };
    const QString events = QLatin1String(FriendsServer::kPrefix) + u"/friends/events?device_id="_s + kMe;
    // After the two redirects every stream is the live one: when Qt follows a redirect on a busy
    // machine it sometimes sends the redirected request once more on its own, and that extra copy
    // must not take the stream meant for the followed one.
    server.sse(Json::array({
        redirect(elsewhere.url(u"/friends/events"_s).toString()),
        redirect(events + u"&moved=1"_s),
    }));
    server.seed(
        Json::array({{{"device_id", kMe}}}),
        Json::array({Json::array({u"f1"_s, kMe}), Json::array({u"f2"_s, kMe}), Json::array({u"f3"_s, kMe})}));
    // The poll fails, so only the stream can bring the count.
    server.route(u"GET"_s, u"/friends/following"_s, 503, "busy");
    save(FriendsStore::kDeviceIdKey, kMe);
    FriendsStore &s = makeStore();
    runTask(s.start());
    ASSERT_TRUE(eventually([&] {
        return loopsAsleep() &&
               log.contains(u"SSE redirect refused: the key goes to the service's own server only"_s);
    })) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << "the key went to another server";

    clock.advance(5s); // a failed connection: the next one 5 s later
    ASSERT_TRUE(eventually([&] { return s.followerCount() == 3; })) << log.lines().join(u'\n').toStdString();
    const auto moved = server.requests(u"/friends/events?device_id="_s + kMe + u"&moved=1"_s);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0].headers.value(u"x-api-key"_s), u"k3y"_s);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(FriendsLiveUpdatesTest, ALineOverTheLimitDropsTheStreamAsAFailure) {
    // An event whose data line never ends, sent in 64 KiB pieces past 1 MiB.
    Json script = Json::array({{{"send", "event: snapshot\ndata: "}}});
    for (int i = 0; i < 20; ++i)
        script.push_back({{"send", std::string(64 * 1024, 'x')}});
    script.push_back({{"hold", 600}});
    server.sse(Json::array({script, script, Json::array({{{"hold", 600}}})}));
    server.seed(Json::array({{{"device_id", kMe}}}));
    save(FriendsStore::kDeviceIdKey, kMe);
    runTask(makeStore().start());
    ASSERT_TRUE(eventually([&] {
        return log.contains(u"SSE line longer than 1048576 bytes - dropping the stream"_s);
    })) << log.lines().join(u'\n').toStdString();
    // Failures, not connections that ended: the second wait doubles.
    expectNextConnectionAfter(5s);
    expectNextConnectionAfter(10s);
}
