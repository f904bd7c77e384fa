/*
 * Checks the satellite now-playing store against a local HTTP server and a fake clock. refresh()
 * fetches one reply, takes the first cut of each channel in the id map and replaces the published
 * entries as a whole; a reply that does not decode leaves them as they were. startRefreshing()
 * repeats this with a pause on the clock. The id map comes from a JSON file and is either handed
 * to the store or taken from the process-wide setting. Tests that fetch set the server's route
 * first, run the refresh task to its end and then compare nowPlaying().
 */
#include "Marlune/metadata/SXMLookaroundStore.h"
#include "Marlune/model/LogoCache.h"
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

const QString kLookAroundPath = u"/playbackservices/v1/live/lookAround?entityIds=any"_s;

class SXMLookaroundStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // server or a full map.
        ASSERT_TRUE(server.start());
        config = server.config();
        idMap = SXMLookaroundStore::loadChannelIdMap(
            QStringLiteral(METADATA_FIXTURES_DIR "/metadata/sxm_channels_fixture.json"));
        ASSERT_EQ(idMap.size(), 5);
    }
    // Given a map, the store uses that one; nullopt makes it fall back on the process-wide map.
    // The store is a local of each test, so it is gone before the client and clock it was built
    // with.
    std::unique_ptr<SXMLookaroundStore> makeStore(std::optional<SXMLookaroundStore::ChannelIdMap> map) {
        return std::make_unique<SXMLookaroundStore>(http, clock, config, std::move(map));
    }
    // Expected image URLs come from the store's own conversion, and a key it cannot convert shows
    // up as an empty string.
    static QString image(const QString &key) {
        return SXMLookaroundStore::absoluteImageURL(key).value_or(QString());
    }

    MetadataServer server;
    RuntimeConfig config;
    HttpClient http;
    FakeClock clock;
    SXMLookaroundStore::ChannelIdMap idMap;
};

} // namespace

TEST_F(SXMLookaroundStoreTest, FirstCutOfEveryWantedChannelWithShowOrCutImage) {
    server.routeFile(kLookAroundPath, u"lookaround.json"_s);
    auto store = makeStore(idMap);
    runTask(store->refresh());
    // Three entries for five mapped channels: a channel without a usable cut has no entry. The
    // show's picture is used for 9001, the cut's own for 9002. A missing artist becomes an empty
    // string, whereas missing art and show stay absent.
    const SXMLookaroundStore::EntryMap expected = {
        {u"9001"_s, {u"Night Song"_s, u"Alpha"_s, image(u"shows/drive.jpg"_s), u"Evening Drive"_s}},
        {u"9002"_s, {u"Cut Art Only"_s, u"Gamma"_s, image(u"cuts/gamma.jpg"_s), u"No Picture Show"_s}},
        {u"9003"_s, {u"No Artist"_s, u""_s, std::nullopt, std::nullopt}},
    };
    EXPECT_EQ(store->nowPlaying(), expected);
    // The expected values use the same conversion as the store, so this line makes sure that it
    // really yields a URL and not two equal empty strings.
    EXPECT_TRUE(image(u"shows/drive.jpg"_s).startsWith(u"https://"_s));
    const auto seen = server.requestsTo(u"/playbackservices/"_s);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_FALSE(seen[0].headers.contains(u"x-api-key"_s)); // the satellite cache gets no service key
}

TEST_F(SXMLookaroundStoreTest, ChannelsThatLoseTheirCutsDisappear) {
    auto store = makeStore(idMap);
    server.route(kLookAroundPath, 200,
                 R"({"channels":{"9001":{"cuts":[{"name":"A"}]},"9002":{"cuts":[{"name":"B"}]}}})", 0, 1);
    runTask(store->refresh());
    ASSERT_EQ(store->nowPlaying().size(), 2);
    // 9001 is still in the reply but its list is empty, so its old entry must go; a merge into the
    // earlier entries would keep "A".
    server.route(kLookAroundPath, 200, R"({"channels":{"9001":{"cuts":[]},"9002":{"cuts":[{"name":"B2"}]}}})",
                 0, 1);
    runTask(store->refresh());
    EXPECT_EQ(store->nowPlaying().keys(), QList<QString>{u"9002"_s});
    EXPECT_EQ(store->nowPlaying().value(u"9002"_s).title, u"B2"_s);
}

TEST_F(SXMLookaroundStoreTest, UndecodableRepliesChangeNothing) {
    auto store = makeStore(idMap);
    server.routeFile(kLookAroundPath, u"lookaround.json"_s);
    runTask(store->refresh());
    const auto before = store->nowPlaying();
    ASSERT_FALSE(before.isEmpty());
    // Attached after the good refresh, so it counts only signals caused by the bad replies.
    QSignalSpy changed(store.get(), &SXMLookaroundStore::nowPlayingChanged);
    // From no JSON at all down to a single field of the wrong type: decoding is all or nothing.
    for (const char *body :
         {"not json", R"({"nochannels":{}})", R"({"channels":{"9001":{"cuts":[{"image":{}}]}}})",
          R"({"channels":{"9001":{"cuts":[{"name":"x","image":{"url":5}}]}}})"}) {
        server.route(kLookAroundPath, 200, body, 0, 1);
        runTask(store->refresh());
    }
    // One cut without a name spoils the whole reply, also for the channels that are fine.
    server.routeFile(kLookAroundPath, u"lookaround_cut_without_name.json"_s);
    runTask(store->refresh());
    EXPECT_EQ(store->nowPlaying(), before);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(SXMLookaroundStoreTest, EmptyMapPublishesNothing) {
    server.routeFile(kLookAroundPath, u"lookaround.json"_s);
    auto store = makeStore(SXMLookaroundStore::ChannelIdMap{});
    QSignalSpy changed(store.get(), &SXMLookaroundStore::nowPlayingChanged);
    runTask(store->refresh());
    // A good reply is announced even if the entries are the same as before, here empty both times;
    // a failed one emits nothing.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(store->nowPlaying().isEmpty());
}

TEST_F(SXMLookaroundStoreTest, RefreshesAtOnceThenThirtySecondsAfterEachEnds) {
    server.routeFile(kLookAroundPath, u"lookaround.json"_s);
    auto store = makeStore(idMap);
    store->startRefreshing();
    // The second call must not start a second loop, which would show as another request and
    // another pending pause below.
    store->startRefreshing();
    ASSERT_TRUE(waitUntil([&] { return !store->nowPlaying().isEmpty(); }));
    // The pause begins only after the entries are published. Moving the clock before it is
    // registered would not shorten it, and the test would hang on the second request.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    // 29999 ms leaves the pause standing and 1 ms more makes the full 30 seconds.
    clock.advance(29999ms);
    EXPECT_EQ(clock.pendingCount(), 1) << "the pause ended early";
    EXPECT_EQ(server.requestsTo(u"/playbackservices/"_s).size(), 1);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo(u"/playbackservices/"_s).size() == 2; }));
}

TEST_F(SXMLookaroundStoreTest, ChannelMapFilesOfAnotherShapeGiveAnEmptyMap) {
    QTemporaryDir dir;
    // The file closes when the lambda returns, which writes the bytes out before the loader opens
    // it by the returned name.
    const auto write = [&](const char *name, const QByteArray &body) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(body);
        return f.fileName();
    };
    EXPECT_TRUE(SXMLookaroundStore::loadChannelIdMap(dir.filePath(u"missing.json"_s)).isEmpty());
    EXPECT_TRUE(SXMLookaroundStore::loadChannelIdMap(write("list.json", "[\"a\"]")).isEmpty());
    // One value that is not a string discards the whole map, also the good pair "a".
    EXPECT_TRUE(SXMLookaroundStore::loadChannelIdMap(write("mixed.json", R"({"a":"1","b":2})")).isEmpty());
    EXPECT_TRUE(SXMLookaroundStore::loadChannelIdMap(write("broken.json", "{")).isEmpty());
    EXPECT_EQ(SXMLookaroundStore::loadChannelIdMap(write("ok.json", R"({"a":"1"})")),
              (SXMLookaroundStore::ChannelIdMap{{u"a"_s, u"1"_s}}));
    // The bundled resource is an empty object: no satellite channel ids ship with the app.
    EXPECT_TRUE(SXMLookaroundStore::loadChannelIdMap(u":/sxm_channels.json"_s).isEmpty());
    // A missing file gives an empty map too, so the line above proves nothing unless the resource
    // exists.
    EXPECT_TRUE(QFile::exists(u":/sxm_channels.json"_s));
}

TEST_F(SXMLookaroundStoreTest, EntryFollowsTheChannelNamesSlug) {
    server.routeFile(kLookAroundPath, u"lookaround.json"_s);
    auto store = makeStore(idMap);
    runTask(store->refresh());
    const QString slug = LogoCache::xmSlug(u"Hits 1"_s);
    ASSERT_FALSE(slug.isEmpty());
    // Map keys are slugs of channel names, values are satellite ids. entry() goes from "Hits 1" to
    // its slug, from there to 9001, and then to what is playing on 9001; the channel's own id "1"
    // plays no part.
    SXMLookaroundStore::ChannelIdMap map{{slug, u"9001"_s}};
    auto bySlug = makeStore(map);
    runTask(bySlug->refresh());
    const Channel hits{u"1"_s, u"Hits 1"_s, {}, {}, {}};
    EXPECT_EQ(bySlug->channelId(hits), std::optional(u"9001"_s));
    ASSERT_TRUE(bySlug->entry(hits));
    EXPECT_EQ(bySlug->entry(hits)->title, u"Night Song"_s);
    EXPECT_FALSE(bySlug->entry(Channel{u"2"_s, u"Unknown Station"_s, {}, {}, {}}));
}

// The only test in this program that reads the process-wide map.
TEST_F(SXMLookaroundStoreTest, RuntimeSettingPointsAtAUserFileOfTheSameForm) {
    // Has to come before channelIdMap(), which finds the file through the shared settings.
    RuntimeConfig::setShared(
        server.config({{QLatin1String(SXMLookaroundStore::kChannelsFile),
                        QStringLiteral(METADATA_FIXTURES_DIR "/metadata/sxm_channels_fixture.json")}}));
    EXPECT_EQ(SXMLookaroundStore::channelIdMap(), idMap);
    server.routeFile(kLookAroundPath, u"lookaround.json"_s);
    auto store = makeStore(std::nullopt);
    runTask(store->refresh());
    // The same three entries as with the map passed in directly, so the fallback map really
    // reaches the store.
    EXPECT_EQ(store->nowPlaying().size(), 3);
}
