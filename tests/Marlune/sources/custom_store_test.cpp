// CustomStore: stations and hand-added playlists fetched together from the fixture server.
#include "Marlune/sources/CustomStore.h"

#include "Marlune/sources/Playlist.h"
#include "SourcesFixture.h"

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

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
    EXPECT_EQ(store.error(), QString()); // the broken playlist is only logged
    EXPECT_TRUE(errorLogLines().isEmpty());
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
