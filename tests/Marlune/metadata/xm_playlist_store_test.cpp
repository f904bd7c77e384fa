/*
 * These tests drive a playlist store against a local HTTP server that serves canned replies and
 * records the requests it gets. Network traffic takes real time, while polling pauses run on a
 * fake clock, so a test waits for a request or a pending sleep before it advances that clock. Some
 * tests feed entries straight into the store or await one fetch; others start the polling loops
 * and count requests by path. A fixed jitter of 0.5 puts each polling pause at the middle of its
 * range, which makes the due times exact.
 */
#include "Marlune/metadata/XMPlaylistStore.h"
#include "Marlune/platform/FakeClock.h"

#include "MetadataServer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The artist is fixed and there is no Spotify data, so two entries with the same id differ only by
// title.
XMFeedEntry entry(const QString &id, const QString &title) {
    return {id, {title, {u"Artist"_s}}, std::nullopt};
}

// Sleeps of the fake clock end only when the test advances it; the network is real.
class XMPlaylistStoreTest : public ::testing::Test {
protected:
    // The order matters: the configuration is taken from the started server, and the store is
    // built last because it takes a reference to the realtime object.
    void SetUp() override {
        ASSERT_TRUE(server.start());
        config = server.config();
        // No event stream in these tests: every connection is refused with 503 and backs off.
        realtime = std::make_unique<XMRealtime>(http, clock, config, [] { return 0.5; });
        store = std::make_unique<XMPlaylistStore>(http, clock, config, *realtime, [] { return 0.5; });
    }

    // Compares the whole path, so a count for the browse feed leaves out channel requests such as
    // /sxm/now-playing/a.
    int feedRequests(const QString &path) {
        int n = 0;
        for (const auto &r : server.requests())
            n += (r.path == path);
        return n;
    }
    // Gives in-flight work time to show itself without moving the fake clock; for checks that
    // nothing more happens.
    static void settle() { runEventLoopFor(300ms); }

    // Members are destroyed in reverse order, so the store goes before the realtime object, and
    // both go before the clock, HTTP client and configuration they were built with. Keep the two
    // pointers last.
    MetadataServer server;
    RuntimeConfig config;
    HttpClient http;
    FakeClock clock;
    std::unique_ptr<XMRealtime> realtime;
    std::unique_ptr<XMPlaylistStore> store;
};

} // namespace

TEST_F(XMPlaylistStoreTest, SnapshotKeepsTheFollowedChannelsFresherEntry) {
    // `before` seeds the map, `entries` is then applied as a snapshot or as an update, and `after`
    // is the whole map expected. An empty `followed` means no channel is set.
    struct Case {
        const char *name;
        XMPlaylistStore::EntryMap before;
        std::optional<QString> followed;
        XMPlaylistStore::EntryMap entries;
        bool snapshot;
        XMPlaylistStore::EntryMap after;
    };
    // Ea and Ea2 share the id "a", so the title alone shows whether the old or the incoming entry
    // won.
    const auto Ea = entry(u"a"_s, u"Ea"_s), Ea2 = entry(u"a"_s, u"Ea2"_s), Eb = entry(u"b"_s, u"Eb"_s),
               Ec = entry(u"c"_s, u"Ec"_s);
    const QList<Case> cases = {
        {"followed entry survives",
         {{u"a"_s, Ea}},
         u"a"_s,
         {{u"a"_s, Ea2}, {u"b"_s, Eb}},
         true,
         {{u"a"_s, Ea}, {u"b"_s, Eb}}},
        {"followed without entry takes the snapshot's",
         {},
         u"a"_s,
         {{u"a"_s, Ea2}, {u"b"_s, Eb}},
         true,
         {{u"a"_s, Ea2}, {u"b"_s, Eb}}},
        {"nothing followed: snapshot replaces",
         {{u"a"_s, Ea}, {u"c"_s, Ec}},
         std::nullopt,
         {{u"b"_s, Eb}},
         true,
         {{u"b"_s, Eb}}},
        {"update adds and keeps",
         {{u"a"_s, Ea}},
         std::nullopt,
         {{u"c"_s, Ec}},
         false,
         {{u"a"_s, Ea}, {u"c"_s, Ec}}},
        {"update replaces", {{u"a"_s, Ea}}, u"a"_s, {{u"a"_s, Ea2}}, false, {{u"a"_s, Ea2}}},
        {"empty update leaves the map", {{u"a"_s, Ea}}, std::nullopt, {}, false, {{u"a"_s, Ea}}},
    };
    for (const Case &c : cases) {
        XMPlaylistStore s(http, clock, config, *realtime, [] { return 0.5; });
        // Seeding happens as an update and before a channel is followed, so the rule under test
        // cannot affect the starting map.
        s.apply(c.before, false);
        // Following a channel also starts its polling, but nothing in this loop body runs the
        // event loop, so no network reply can change the map before the checks.
        if (c.followed) s.setActiveChannel(c.followed);
        // Created after the seeding, so it counts only the signal from the second apply.
        QSignalSpy changed(&s, &XMPlaylistStore::nowPlayingChanged);
        s.apply(c.entries, c.snapshot);
        EXPECT_EQ(s.nowPlaying(), c.after) << c.name;
        EXPECT_EQ(changed.count(), 1) << c.name; // republished even when nothing changed
        EXPECT_TRUE(s.hasLoaded()) << c.name;
        s.setActiveChannel(std::nullopt);
    }
}

TEST_F(XMPlaylistStoreTest, ChannelReplyIsStoredUnderItsOwnId) {
    server.routeFile(u"/sxm/now-playing/hits1"_s, u"feed_channel_hits1.json"_s);
    runTask(store->fetchChannelFeed(u"hits1"_s));
    ASSERT_EQ(store->nowPlaying().size(), 1);
    // The key comes from the reply's channel id: "hits1" was requested, yet the entry is found
    // under "HITS1".
    EXPECT_EQ(store->nowPlaying().value(u"HITS1"_s).track.title, u"Fresh Song"_s);
    EXPECT_FALSE(store->hasLoaded()); // a single channel is no feed load
    const auto seen = server.requestsTo(u"/sxm/now-playing/"_s);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].headers.value(u"x-api-key"_s), u"k3y"_s);
}

TEST_F(XMPlaylistStoreTest, ChannelFailuresChangeNothing) {
    store->apply({{u"a"_s, entry(u"a"_s, u"Kept"_s)}}, false);
    // The body is a well-formed entry for "a", so "Kept" would turn into "x" if the body were used
    // despite the 404. The other two cases are a 500 that is not JSON and a 200 whose track lacks
    // its artists.
    server.route(u"/sxm/now-playing/a"_s, 404, R"({"channelId":"a","track":{"title":"x","artists":[]}})");
    server.route(u"/sxm/now-playing/b"_s, 500, "<html>oops</html>");
    server.route(u"/sxm/now-playing/c"_s, 200, R"({"channelId":"c","track":{"title":"no artists"}})");
    for (const QString &id : {u"a"_s, u"b"_s, u"c"_s})
        runTask(store->fetchChannelFeed(id));
    EXPECT_EQ(store->nowPlaying(), (XMPlaylistStore::EntryMap{{u"a"_s, entry(u"a"_s, u"Kept"_s)}}));
}

TEST_F(XMPlaylistStoreTest, TheServiceKeyFollowsARedirectOnlyOnItsOwnServer) {
    // Another port of this machine stands for another host.
    QTemporaryDir dir;
    FixtureServer elsewhere(
        FixtureServer::recordedServerScript(),
        FixtureServer::recordedServerArgs(dir.path(), R"({"/sxm/now-playing/a": {"echo": true}})"));
    ASSERT_TRUE(elsewhere.start());
    server.redirect(u"/sxm/now-playing/a"_s, elsewhere.url(u"/sxm/now-playing/a"_s).toString());
    server.redirect(u"/sxm/now-playing/b"_s, u"/moved/b"_s);
    server.route(u"/moved/b"_s, 200, R"({"channelId":"b","track":{"title":"B","artists":["X"]}})");
    runTask(store->fetchChannelFeed(u"a"_s));
    runTask(store->fetchChannelFeed(u"b"_s));
    // The other server must see no request at all, not merely one without the key.
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << "the key went to another server";
    // Having only "b" shows both halves: the refused redirect stored nothing, and the one within
    // the same server was followed to its entry.
    EXPECT_EQ(store->nowPlaying().keys(), QList<QString>{u"b"_s});
    const auto moved = server.requestsTo(u"/moved/b"_s);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0].headers.value(u"x-api-key"_s), u"k3y"_s);
}

TEST_F(XMPlaylistStoreTest, ChannelIdIsOnePathSegment) {
    runTask(store->fetchChannelFeed(u"a/b?c"_s));
    const auto seen = server.requestsTo(u"/sxm/now-playing/"_s);
    ASSERT_EQ(seen.size(), 1);
    // Left unescaped, the id would split into the path "a/b" and the query "c", and so ask for
    // something else.
    EXPECT_EQ(seen[0].path, u"/sxm/now-playing/a%2Fb%3Fc"_s);
}

TEST_F(XMPlaylistStoreTest, BrowseFeedIsParsedByTheCoreFirstEntryWinning) {
    server.routeFile(u"/sxm/now-playing"_s, u"feed_all.json"_s);
    runTask(store->fetchBrowseFeed());
    EXPECT_TRUE(store->hasLoaded());
    ASSERT_EQ(store->nowPlaying().size(), 2);
    const XMFeedEntry hits = store->nowPlaying().value(u"hits1"_s);
    EXPECT_EQ(hits.track, (XMTrack{u"Night Song"_s, {u"Alpha"_s, u"Beta"_s}}));
    // Stops the test here if the optional is empty, since the next line dereferences it.
    ASSERT_TRUE(hits.spotify);
    EXPECT_EQ(hits.spotify->albumImageLarge, u"https://img.example/l.jpg"_s);
    EXPECT_EQ(store->nowPlaying().value(u"thepulse"_s).track.artists, QList<QString>{});
}

TEST_F(XMPlaylistStoreTest, BrowseFailuresKeepTheMap) {
    store->apply({{u"a"_s, entry(u"a"_s, u"Kept"_s)}}, false);
    server.route(u"/sxm/now-playing"_s, 500, "not a feed", 0, 1);
    runTask(store->fetchBrowseFeed());
    server.route(u"/sxm/now-playing"_s, 200, R"({"unexpected":true})", 0, 1);
    runTask(store->fetchBrowseFeed());
    EXPECT_EQ(store->nowPlaying().value(u"a"_s).track.title, u"Kept"_s);
    // Both fetches reached the server, so the entry survived a 500 and a 200 without a usable feed
    // rather than two skipped requests.
    EXPECT_EQ(feedRequests(u"/sxm/now-playing"_s), 2);
}

TEST_F(XMPlaylistStoreTest, ActiveLoopPollsEveryThreeToFiveSecondsAndRestartsOnlyOnChange) {
    // Every channel poll is answered with 404, so the repeated requests below also show that a
    // failed fetch does not end the loop.
    server.routePrefix(u"/sxm/now-playing/"_s, 404, "");
    store->setActiveChannel(u"a"_s);
    // The loop pauses on the clock once its fetch is answered (no event stream runs here).
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    EXPECT_EQ(feedRequests(u"/sxm/now-playing/a"_s), 1);
    // Setting the same channel again must leave the running loop alone; a restart would fetch at
    // once and raise the count to 2.
    store->setActiveChannel(u"a"_s);
    settle();
    EXPECT_EQ(feedRequests(u"/sxm/now-playing/a"_s), 1);

    clock.advance(3999ms); // the jitter of 0.5 makes the pause 4 s
    EXPECT_EQ(clock.pendingCount(), 1) << "the pause ended early";
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return feedRequests(u"/sxm/now-playing/a"_s) == 2; }));
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));

    store->setActiveChannel(u"b"_s); // first fetch of the new channel at once
    ASSERT_TRUE(waitUntil([&] { return feedRequests(u"/sxm/now-playing/b"_s) == 1; }));
    // b pauses beside a's old pause, which ends a's loop when it falls due.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 2; }));
    // Fake time has not moved since a's second fetch, so both 4 s pauses fall due in this one
    // step: b fetches again while a stays at 2.
    clock.advance(4s);
    ASSERT_TRUE(waitUntil([&] { return feedRequests(u"/sxm/now-playing/b"_s) == 2; }));
    EXPECT_EQ(feedRequests(u"/sxm/now-playing/a"_s), 2);

    store->setActiveChannel(std::nullopt);
    // Each step is as long as the longest possible pause, so a loop that was still alive would
    // send a request.
    for (int i = 0; i < 3; ++i) {
        clock.advance(5s);
        settle();
    }
    EXPECT_EQ(feedRequests(u"/sxm/now-playing/b"_s), 2);
}

TEST_F(XMPlaylistStoreTest, SwitchingChannelDropsTheOldChannelsLateReply) {
    server.route(u"/sxm/now-playing/a"_s, 200, R"({"channelId":"a","track":{"title":"late","artists":[]}})",
                 0.5);
    store->setActiveChannel(u"a"_s);
    // Waits until the server has the request, so the channel is dropped while the reply is under
    // way and not before anything was sent.
    ASSERT_TRUE(waitUntil([&] { return feedRequests(u"/sxm/now-playing/a"_s) == 1; }));
    store->setActiveChannel(std::nullopt);
    runEventLoopFor(900ms); // the cancelled reply was due after 500 ms
    EXPECT_TRUE(store->nowPlaying().isEmpty());
}

TEST_F(XMPlaylistStoreTest, BrowsePollingStartsOnceAndRepeatsEvery28To32Seconds) {
    server.routeFile(u"/sxm/now-playing"_s, u"feed_all.json"_s);
    store->startBrowsePolling();
    // A second loop would send its own first fetch, making the count below 2 instead of 1.
    store->startBrowsePolling();
    ASSERT_TRUE(waitUntil([&] { return store->hasLoaded(); }));
    settle();
    EXPECT_EQ(feedRequests(u"/sxm/now-playing"_s), 1);
    // With the jitter at 0.5 the pause is 28 + 0.5 * 4 = 30 s, so this stops 1 ms short of it.
    clock.advance(29999ms);
    settle();
    EXPECT_EQ(feedRequests(u"/sxm/now-playing"_s), 1);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return feedRequests(u"/sxm/now-playing"_s) == 2; }));
    settle();
    EXPECT_EQ(feedRequests(u"/sxm/now-playing"_s), 2);

    // Registered with the stream once: a pushed update reaches the store once.
    QSignalSpy changed(store.get(), &XMPlaylistStore::nowPlayingChanged);
    // Hands the feed to the realtime object directly, without a stream. Had the second start
    // registered the store again, the signal would come twice.
    realtime->applyFeed(uR"({"results":[{"channelId":"z","track":{"title":"Z","artists":[]}}]})"_s, false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(store->nowPlaying().contains(u"z"_s));
}
