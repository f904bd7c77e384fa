// What each source request carries that a server cannot see (timeouts), checked on a client whose
// requests wait for the test; and answers arriving out of order.
#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/sources/MusicChoiceStore.h"
#include "Marlune/sources/Playlist.h"
#include "Marlune/sources/ProviderClient.h"
#include "Marlune/sources/RadioBrowserStore.h"
#include "SourcesFixture.h"

#include <QProcessEnvironment>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class RequestSettingsTest : public SourcesFixture {
protected:
    // Requests stay pending here until the test answers them, so their timeout and headers can be
    // read. Stores under test are built on this client instead of the fixture's HTTP client.
    FakeHttpClient fake;
};

// The key in the environment must come back as the X-API-Key header of the crowd feed. The player
// address is given with a trailing slash, and the expected URL shows that it is not doubled before
// player_api.php.
TEST_F(RequestSettingsTest, EachRequestHasItsTimeoutHeadersAndMethod) {
    QProcessEnvironment env;
    env.insert(u"MARLUNE_API_BASE_URL"_s, u"https://service.test"_s);
    env.insert(u"MARLUNE_SERVICE_API_KEY"_s, QString(64, u'a'));
    const RuntimeConfig config(dirs.configHome() + u"/none.conf"_s, env);
    MusicChoiceStore music(*settings, fake, clock, config);
    RadioBrowserStore radio(fake, clock, u"https://radio.test"_s);

    struct Expect {
        const char *what;
        // The tasks returned by these calls are dropped. Each request is nevertheless pending when
        // the call returns, so a load starts when it is called and not when its task is awaited.
        std::function<void()> start;
        QString url;
        std::chrono::milliseconds timeout;
        QByteArray header, value;
    } cases[] = {
        {"player api",
         [&] {
             playerApiRequest<std::vector<LiveCategory>>(fake, u"get_live_categories"_s, QString(),
                                                         AppSettings(u"http://p.test/"_s, u"u"_s, u"p"_s));
         },
         u"http://p.test/player_api.php?username=u&password=p&action=get_live_categories"_s, 15s,
         "User-Agent", provider::kUserAgent},
        {"playlist", [&] { fetchPlaylistText(fake, u"http://p.test/list.m3u"_s); },
         u"http://p.test/list.m3u"_s, 30s, "User-Agent", "VLC/3.0.20 LibVLC/3.0.20"},
        {"crowd feed", [&] { music.refreshNowPlaying(); }, u"https://service.test/mc/now-playing"_s, 60s,
         "X-API-Key", QByteArray(64, 'a')},
        {"radio list", [&] { radio.loadTopVotes(50); }, u"https://radio.test/json/stations/topclick/50"_s,
         60s, "User-Agent", "Marlune/iOS"},
        {"radio stats", [&] { radio.loadStats(); }, u"https://radio.test/json/stats"_s, 60s, "User-Agent",
         "Marlune/iOS"},
    };
    // This has to come before the loop, because the radio list picks its address from the region
    // when it is loaded; with a region it would ask for the country's list.
    QLocale::setDefault(QLocale::c()); // no region: the whole directory's list
    for (const Expect &e : cases) {
        e.start();
        ASSERT_EQ(fake.pendingCount(), 1) << e.what;
        const HttpRequest &r = fake.pending(0);
        EXPECT_EQ(r.url.toString(QUrl::FullyEncoded), e.url) << e.what;
        EXPECT_EQ(r.method, QByteArray("GET")) << e.what;
        EXPECT_EQ(r.timeout, e.timeout) << e.what;
        EXPECT_EQ(r.header(e.header), e.value) << e.what;
        // Ending the request empties the pending list, so the next case again finds exactly one
        // request, at index 0.
        fake.respond(0, HttpError::cancelled());
    }
}

// Each load asks for categories and then for streams. Answering the second load's categories at
// index 1 puts its streams request in the same place, behind the first load's categories; once the
// second load is done, the first one's two requests are answered at index 0 in turn. The result
// must follow the order in which the loads were started, not the order of the answers.
TEST_F(RequestSettingsTest, AnOlderMusicChoiceLoadAnsweringLastDoesNotWin) {
    settings->save(AppSettings(u"http://p.test"_s, u"u"_s, u"p"_s));
    RuntimeConfig config;
    MusicChoiceStore music(*settings, fake, clock, config);
    auto answer = [&](int index, const char *body) {
        fake.respond(index, HttpResponse{200, {}, QByteArray(body)});
    };
    auto first = music.load();
    auto second = music.load();
    ASSERT_EQ(fake.pendingCount(), 2);
    // The second load gets its categories and streams first.
    answer(1, R"([{"category_id":"1","category_name":"Music Choice"}])");
    ASSERT_EQ(fake.pendingCount(), 2);
    answer(1, R"([{"stream_id":2,"name":"Music Choice Second"}])");
    ASSERT_TRUE(second.isReady());
    ASSERT_EQ(music.channels().size(), 1);
    // Then the first one finishes with other channels: they are dropped.
    answer(0, R"([{"category_id":"1","category_name":"Music Choice"}])");
    answer(0, R"([{"stream_id":1,"name":"Music Choice First"}])");
    ASSERT_TRUE(first.isReady());
    ASSERT_EQ(music.channels().size(), 1);
    EXPECT_EQ(music.channels()[0].name, u"Music Choice Second"_s);
    EXPECT_FALSE(music.isLoading());
}
