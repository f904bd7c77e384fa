// CustomStore: stations and hand-added playlists fetched together from the fixture server; what
// shows at once, what shows as it arrives, and how a playlist that gives nothing is reported.
#include "Marlune/sources/CustomStore.h"

#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/sources/Playlist.h"
#include "SourcesFixture.h"

#include <QSignalSpy>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class CustomStoreTest : public SourcesFixture {
protected:
    void save(QList<CustomStation> stations, QList<CustomPlaylist> playlists) {
        AppSettings s;
        s.customStations = std::move(stations);
        s.customPlaylists = std::move(playlists);
        settings->save(s);
    }
};

TEST_F(CustomStoreTest, StationsThenPlaylistsInTheOrderTheyAnswer) {
    save({{u"42"_s, u"My Station"_s, u"http://my.test/s"_s, u"http://my.test/l.png"_s},
          {QString(), u"No Id"_s, u"http://my.test/n"_s, QString()}},
         {{u"p1"_s, u"Slow A"_s, base(u"/m3u/slow/0.6/custom_a.m3u"_s)},
          {u"p2"_s, u"Playlist B"_s, base(u"/m3u/custom_b.m3u"_s)},
          {u"p3"_s, u"Broken"_s, base(u"/m3u/status/500"_s)}});
    CustomStore store(*settings, *http);
    runTask(store.load());

    QStringList seen;
    for (const Channel &c : store.channels())
        seen.append(c.id + u'|' + c.name + u'|' + c.catName);
    const QString shared = localStableHash(u"http://custom.test/shared");
    EXPECT_EQ(seen, (QStringList{
                        u"cst-42|My Station|My Stations"_s,
                        u"cst-|No Id|My Stations"_s,
                        u"cpl-"_s + shared + u"|B One|Playlist B"_s, // B answered first
                        u"cpl-"_s + shared + u"|A One|Jazz"_s,       // a group wins over the name
                        u"cpl-"_s + localStableHash(u"http://custom.test/a2") + u"|A Two|Slow A"_s,
                    }));
    EXPECT_EQ(store.channels()[0].logo, u"http://my.test/l.png"_s);
    EXPECT_FALSE(store.isLoading());
    EXPECT_EQ(store.error(), QString()); // the broken playlist has its own row, not the tab's error
    ASSERT_EQ(store.failures().size(), 1);
    EXPECT_EQ(store.failures()[0].name, u"Broken"_s);
    EXPECT_EQ(store.failures()[0].reason, u"the server answered HTTP 500"_s);
    const QStringList logged = errorLogLines();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith(u"custom|Custom playlist 'Broken' failed: Server returned HTTP 500."_s))
        << logged[0].toStdString();
    // All three playlists were asked with the playlist user agent.
    int playlists = 0;
    for (const auto &r : requests()) {
        EXPECT_EQ(r.header("User-Agent"), u"VLC/3.0.20 LibVLC/3.0.20"_s);
        ++playlists;
    }
    EXPECT_EQ(playlists, 3);
}

TEST_F(CustomStoreTest, NothingConfiguredGivesAnEmptyList) {
    CustomStore store(*settings, *http);
    runTask(store.load());
    EXPECT_TRUE(store.channels().isEmpty());
    EXPECT_FALSE(store.isLoading());
}

TEST_F(CustomStoreTest, ALaterLoadWinsOverASlowerEarlierOne) {
    save({}, {{u"p1"_s, u"Slow"_s, base(u"/m3u/slow/0.8/custom_a.m3u"_s)}});
    CustomStore store(*settings, *http);
    auto slow = store.load();
    save({{u"1"_s, u"Only"_s, u"http://x.test"_s, QString()}}, {});
    runTask(store.load());
    runTask(std::move(slow));
    ASSERT_EQ(store.channels().size(), 1);
    EXPECT_EQ(store.channels()[0].name, u"Only"_s);
}

// One good playlist, one missing, one HTML page, one that never answers, and a station: the station
// shows at once, the good playlist's channels as soon as they arrive, and each failure as its row
// and an error-log line, while the silent one is still awaited.
TEST_F(CustomStoreTest, NothingWaitsForTheSlowestAndEveryFailureIsSaid) {
    configure(
        {{"routes",
          {{"/page.html", {{"body", "<html><body>Not a list</body></html>"}, {"contentType", "text/html"}}},
           {"/silent.m3u", {{"delay", 600}, {"body", "#EXTM3U\n"}}}}}});
    save({{u"s1"_s, u"Station"_s, u"http://my.test/s"_s, QString()}},
         {{u"p1"_s, u"Good"_s, base(u"/m3u/custom_b.m3u"_s)},
          {u"p2"_s, u"Missing"_s, base(u"/m3u/status/404"_s)},
          {u"p3"_s, u"Web page"_s, base(u"/page.html"_s)},
          {u"p4"_s, u"Silent"_s, base(u"/silent.m3u"_s)}});
    CustomStore store(*settings, *http);
    QSignalSpy failuresChanged(&store, &CustomStore::failuresChanged);
    auto loading = store.load();
    // The station needs no download.
    ASSERT_EQ(store.channels().size(), 1);
    EXPECT_EQ(store.channels()[0].id, u"cst-s1"_s);
    EXPECT_TRUE(store.isLoading());

    ASSERT_TRUE(waitUntil([&] { return store.channels().size() == 2 && store.failures().size() == 2; }, 60s));
    EXPECT_EQ(store.channels()[1].name, u"B One"_s);
    EXPECT_TRUE(store.isLoading()) << "the silent playlist is still awaited";
    QStringList seen;
    for (const auto &failure : store.failures())
        seen.append(failure.name + u": "_s + failure.reason);
    seen.sort();
    EXPECT_EQ(seen, (QStringList{u"Missing: not found (HTTP 404)"_s, u"Web page: not a playlist"_s}));
    // What the custom tab reads.
    const QVariantList rows = store.property("failures").toList();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().keys(), (QStringList{u"name"_s, u"reason"_s}));
    EXPECT_EQ(failuresChanged.count(), 2);
    QStringList logged = errorLogLines();
    logged.sort();
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].startsWith(u"custom|Custom playlist 'Missing' failed: Server returned HTTP 404."_s))
        << logged[0].toStdString();
    EXPECT_EQ(logged[1], u"custom|Custom playlist 'Web page' failed: no M3U entries in its answer"_s);

    server->stop(); // the silent playlist's connection closes, which ends the load
    runTask(std::move(loading));
    EXPECT_FALSE(store.isLoading());
    EXPECT_EQ(store.failures().size(), 3);
}

// Reasons of failures the fixture server cannot stage in a test's time: an answer that never came
// within the playlist timeout, an address that is no address, a picked file that is gone.
TEST_F(CustomStoreTest, ANoAnswerAndABadAddressSayWhy) {
    FakeHttpClient fake;
    save({{u"s1"_s, u"Station"_s, u"http://my.test/s"_s, QString()}},
         {{u"p1"_s, u"Slow"_s, u"http://slow.test/list.m3u"_s},
          {u"p2"_s, u"Typo"_s, u"lists.test/list.m3u"_s},
          {u"p3"_s, u"Gone"_s, QUrl::fromLocalFile(dirs.root() + u"/none.m3u"_s).toString()}});
    CustomStore store(*settings, fake);
    auto loading = store.load();
    ASSERT_TRUE(waitUntil([&] { return store.failures().size() == 2; }));
    ASSERT_EQ(fake.pendingCount(), 1);
    HttpError timedOut;
    timedOut.timedOut = true;
    timedOut.networkError = QNetworkReply::OperationCanceledError;
    fake.respond(0, timedOut);
    ASSERT_TRUE(waitUntil([&] { return !store.isLoading(); }));
    QStringList seen;
    for (const auto &failure : store.failures())
        seen.append(failure.name + u": "_s + failure.reason);
    seen.sort();
    EXPECT_EQ(seen, (QStringList{u"Gone: not found"_s, u"Slow: no answer within 30 seconds"_s,
                                 u"Typo: not a valid address"_s}));
    EXPECT_EQ(store.channels().size(), 1);
}

// A reload keeps what a playlist showed until its new answer, and drops what a removed playlist
// showed and its failure row at once.
TEST_F(CustomStoreTest, AReloadReplacesEachPlaylistWhenItAnswers) {
    FakeHttpClient fake;
    save({}, {{u"p1"_s, u"One"_s, u"http://one.test/list.m3u"_s},
              {u"p2"_s, u"Two"_s, u"http://two.test/list.m3u"_s}});
    CustomStore store(*settings, fake);
    auto first = store.load();
    ASSERT_EQ(fake.pendingCount(), 2);
    fake.respond(0, HttpResponse{200, {}, "#EXTM3U\n#EXTINF:-1,One A\nhttp://s.test/a\n"});
    fake.respond(0, HttpResponse{404, {}, "missing"});
    ASSERT_EQ(store.channels().size(), 1);
    ASSERT_EQ(store.failures().size(), 1);

    auto second = store.load();
    EXPECT_EQ(store.channels().size(), 1) << "kept until its new answer";
    EXPECT_EQ(store.failures().size(), 1);
    ASSERT_EQ(fake.pendingCount(), 2);
    fake.respond(1, HttpResponse{200, {}, "#EXTM3U\n#EXTINF:-1,Two A\nhttp://s.test/t\n"});
    EXPECT_TRUE(store.failures().isEmpty());
    ASSERT_EQ(store.channels().size(), 2);
    fake.respond(0, HttpResponse{200, {}, "#EXTM3U\n#EXTINF:-1,One B\nhttp://s.test/b\n"});
    EXPECT_EQ(store.channels()[0].name, u"One B"_s); // in its place
    EXPECT_FALSE(store.isLoading());

    save({}, {{u"p2"_s, u"Two"_s, u"http://two.test/list.m3u"_s}});
    auto third = store.load();
    ASSERT_EQ(store.channels().size(), 1);
    EXPECT_EQ(store.channels()[0].name, u"Two A"_s);
    fake.respond(0, HttpResponse{200, {}, "#EXTM3U\n#EXTINF:-1,Two A\nhttp://s.test/t\n"});
}
