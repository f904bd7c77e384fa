/*
 * Runs the lyrics store against a local scripted server and checks both what it publishes and
 * which requests it sent. A lookup asks the lyrics service first; if that fails, it searches
 * Genius, tries the matching hits among the first five, and last asks the public lyrics API. A
 * test sets the answers, calls fetch(), lets the event loop run until loading ends, and compares
 * the store with the server's log. The log grows during a test, so counts after a second lookup
 * include the first.
 */
#include "Marlune/metadata/LyricsStore.h"

#include "MetadataServer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QUrlQuery>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QByteArray fixture(const QString &name) {
    QFile f(QStringLiteral(METADATA_FIXTURES_DIR "/metadata/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a new server and store, so neither cached songs nor logged requests carry over.
// Members are destroyed in reverse order, so the store goes before the client it was built with.
class LyricsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        config = server.config();
        store = std::make_unique<LyricsStore>(http, config);
    }
    void makeStore(const QList<std::pair<QString, QString>> &extra) {
        config = server.config(extra);
        store = std::make_unique<LyricsStore>(http, config);
    }
    bool finished() {
        // Also true when no lookup has started, so a test that must see one begin checks
        // isLoading() first.
        return waitUntil([&] { return !store->isLoading(); });
    }
    int count(const QString &prefix) { return int(server.requestsTo(prefix).size()); }
    void serveGenius() {
        QByteArray search = fixture(u"genius_search.json"_s);
        // The recorded search result holds a placeholder for the page address, which is filled in
        // from the server at run time.
        search.replace("PAGE_BASE", (server.base() + u"/genius"_s).toUtf8());
        server.route(u"/genius/search"_s, 200, search);
        server.route(u"/genius/songs/broken"_s, 404, "<html>not found</html>");
        server.route(u"/genius/songs/night-song"_s, 200, fixture(u"genius_song.html"_s));
    }
    // For checks that nothing more happens.
    static void settle() { runEventLoopFor(300ms); }

    MetadataServer server;
    RuntimeConfig config;
    HttpClient http;
    std::unique_ptr<LyricsStore> store;
};

} // namespace

TEST_F(LyricsStoreTest, ServiceAnswerNamesItsSource) {
    // A source name the store doesn't know counts as lrclib.
    const QList<std::pair<const char *, LyricsStore::Source>> cases = {
        {"genius", LyricsStore::Source::genius},
        {"lyrics_ovh", LyricsStore::Source::lyricsOvh},
        {"lrclib", LyricsStore::Source::lrclib},
        {"somewhere", LyricsStore::Source::lrclib},
    };
    int n = 0;
    for (const auto &[name, source] : cases) {
        // Queued for one request, so the next round meets its own answer. The running number below
        // makes each title a new song, which the cache can't answer.
        server.route(u"/lyrics"_s, 200, QByteArray(R"({"lyrics":" la la\n","source":")") + name + "\"}", 0,
                     1);
        store->fetch(u"Song "_s + QString::number(++n), u"Alpha"_s);
        EXPECT_TRUE(store->isLoading());
        ASSERT_TRUE(finished()) << name;
        EXPECT_EQ(store->lyrics(), std::optional(u" la la\n"_s)) << name; // the service's text as sent
        EXPECT_EQ(store->source(), std::optional(source)) << name;
    }
    const auto seen = server.requestsTo(u"/lyrics"_s);
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].headers.value(u"x-api-key"_s), u"k3y"_s);
    EXPECT_EQ(count(u"/genius"_s) + count(u"/ovh"_s), 0);
}

TEST_F(LyricsStoreTest, ServiceWithoutLyricsEndsTheLookup) {
    // A 404 means that there are no lyrics and is final, even with some in the body. Genius is set
    // up all the same, to show that it isn't asked.
    server.route(u"/lyrics"_s, 404, R"({"lyrics":"x","source":"genius"})");
    serveGenius();
    store->fetch(u"Night Song"_s, u"Beta"_s);
    ASSERT_TRUE(finished());
    settle();
    EXPECT_FALSE(store->lyrics());
    EXPECT_FALSE(store->source());
    EXPECT_EQ(count(u"/genius"_s) + count(u"/ovh"_s), 0);
}

TEST_F(LyricsStoreTest, FailingServiceFallsBackToGeniusFirstFiveHits) {
    // Two ways to fail: an error status, and a 200 whose body lacks the source.
    const QList<QByteArray> failures = {R"({"error":"boom"})", R"({"lyrics":"no source"})"};
    const QList<int> statuses = {500, 200};
    serveGenius();
    for (int i = 0; i < failures.size(); ++i) {
        server.route(u"/lyrics"_s, statuses[i], failures[i], 0, 1);
        // The second title is a new song to the store, so it is looked up again, yet in its loose
        // form it still equals the hit Night Song.
        store->fetch(i == 0 ? u"Night Song"_s : u"Night Song (Live)"_s, u"Beta"_s);
        ASSERT_TRUE(finished());
        EXPECT_EQ(store->source(), std::optional(LyricsStore::Source::genius));
        ASSERT_TRUE(store->lyrics());
        EXPECT_TRUE(store->lyrics()->startsWith(u"[Verse 1]\nLights go down & the city hums"_s));
    }
    const auto search = server.requestsTo(u"/genius/search"_s);
    ASSERT_EQ(search.size(), 2);
    EXPECT_EQ(search[0].headers.value(u"authorization"_s), u"Bearer tok"_s);
    EXPECT_EQ(
        QUrlQuery(QUrl(u"http://x"_s + search[0].path).query()).queryItemValue(u"q"_s, QUrl::FullyDecoded),
        u"Night Song Beta"_s);
    // The rejected first hit is never fetched; the second one's page fails and the third is used.
    EXPECT_EQ(count(u"/genius/songs/other"_s), 0);
    EXPECT_EQ(count(u"/genius/songs/broken"_s), 2);
    const auto page = server.requestsTo(u"/genius/songs/night-song"_s);
    ASSERT_EQ(page.size(), 2);
    EXPECT_TRUE(page[0].headers.value(u"user-agent"_s).startsWith(u"Mozilla/5.0 (iPhone"_s));
    EXPECT_EQ(count(u"/ovh"_s), 0);
}

TEST_F(LyricsStoreTest, ALargePageIsReadLikeASmallOne) {
    server.route(u"/lyrics"_s, 500, R"({"error":"boom"})");
    serveGenius();
    // Half a megabyte of markup before the lyrics: the page is read on a worker thread.
    QByteArray page = fixture(u"genius_song.html"_s);
    // 45 bytes times 12000 is 540000, above the 524288 checked below. That check also catches a
    // fixture without a plain body tag, where the replace would do nothing.
    const QByteArray markup = QByteArray("<div class=\"nav\"><a href=\"/x\">Link</a></div>\n").repeated(12000);
    page.replace(QByteArray("<body>"), QByteArray(QByteArray("<body>") + markup));
    ASSERT_GT(page.size(), 512 * 1024);
    server.route(u"/genius/songs/night-song"_s, 200, page);
    store->fetch(u"Night Song"_s, u"Beta"_s);
    ASSERT_TRUE(finished());
    EXPECT_EQ(store->source(), std::optional(LyricsStore::Source::genius));
    ASSERT_TRUE(store->lyrics());
    EXPECT_TRUE(store->lyrics()->startsWith(u"[Verse 1]\nLights go down & the city hums"_s));
}

TEST_F(LyricsStoreTest, SixthHitIsNeverUsed) {
    Json hits = Json::array();
    for (int i = 0; i < 5; ++i)
        hits.push_back({{"result", {{"title", "Wrong"}, {"url", "http://127.0.0.1:1/x"}}}});
    // A full match whose page is served, so its place in the list is the sole reason to pass it
    // over.
    hits.push_back({{"result",
                     {{"title", "Night Song"},
                      {"primary_artist", {{"name", "Beta"}}},
                      {"url", QString(server.base() + u"/genius/songs/night-song"_s).toStdString()}}}});
    server.route(u"/lyrics"_s, 503, "");
    server.route(u"/genius/search"_s, 200,
                 QByteArray::fromStdString(Json{{"response", {{"hits", hits}}}}.dump()));
    server.route(u"/genius/songs/night-song"_s, 200, fixture(u"genius_song.html"_s));
    store->fetch(u"Night Song"_s, u"Beta"_s);
    ASSERT_TRUE(finished());
    EXPECT_EQ(count(u"/genius/songs/"_s), 0);
    EXPECT_EQ(count(u"/ovh/v1/Beta/Night%20Song"_s), 1);
}

TEST_F(LyricsStoreTest, PublicApiIsTheLastSourceAndItsTextIsTrimmed) {
    server.route(u"/lyrics"_s, 502, "");
    server.route(u"/genius/search"_s, 200, R"({"response":{"hits":[]}})");
    server.routePrefix(u"/ovh/v1/"_s, 200, R"({"lyrics":"\n  words here \n\n"})");
    // Sent raw, the slash would split the path and the ampersand the query; encoded they become
    // %2F and %26, and decoding the service's query gives the names back.
    store->fetch(u"Back & Forth"_s, u"AC/DC"_s);
    ASSERT_TRUE(finished());
    EXPECT_EQ(store->lyrics(), std::optional(u"words here"_s));
    EXPECT_EQ(store->source(), std::optional(LyricsStore::Source::lyricsOvh));
    // Each of artist and title stays one path segment / one query value.
    EXPECT_EQ(count(u"/ovh/v1/AC%2FDC/Back%20%26%20Forth"_s), 1);
    const auto service = server.requestsTo(u"/lyrics"_s);
    ASSERT_EQ(service.size(), 1);
    const QUrlQuery query(QUrl(u"http://x"_s + service[0].path).query());
    EXPECT_EQ(
        query.queryItems(QUrl::FullyDecoded),
        (QList<std::pair<QString, QString>>{{u"title"_s, u"Back & Forth"_s}, {u"artist"_s, u"AC/DC"_s}}));
}

TEST_F(LyricsStoreTest, SongWithoutArtistSkipsThePublicApi) {
    server.route(u"/lyrics"_s, 500, "");
    server.route(u"/genius/search"_s, 200, R"({"response":{"hits":[]}})");
    // Without an artist the search is the title alone, and the public API, whose path takes both,
    // is left out. The service still gets the parameter, with an empty value.
    store->fetch(u"Solo"_s, std::nullopt);
    ASSERT_TRUE(finished());
    EXPECT_FALSE(store->lyrics());
    const auto service = server.requestsTo(u"/lyrics"_s);
    ASSERT_EQ(service.size(), 1);
    EXPECT_TRUE(service[0].path.endsWith(u"&artist="_s)) << service[0].path.toStdString();
    EXPECT_TRUE(server.requestsTo(u"/genius/search"_s).value(0).path.endsWith(u"?q=Solo"_s));
    EXPECT_EQ(count(u"/ovh"_s), 0);
}

TEST_F(LyricsStoreTest, WithoutTokenGeniusIsSkippedAndOnlyWebPagesAreFetched) {
    // The empty token overrides the default one and turns Genius off, though its routes are ready.
    makeStore({{QLatin1String(RuntimeConfig::kLyricsToken), QString()}});
    server.route(u"/lyrics"_s, 500, "");
    serveGenius();
    server.routePrefix(u"/ovh/v1/"_s, 404, R"({"error":"No lyrics found"})");
    store->fetch(u"Night Song"_s, u"Beta"_s);
    ASSERT_TRUE(finished());
    EXPECT_EQ(count(u"/genius"_s), 0);
    EXPECT_EQ(count(u"/ovh/v1/"_s), 1);
    EXPECT_FALSE(store->lyrics());

    makeStore({});
    // Title and artist match, so the file URL alone rules the hit out. The lookup goes on to the
    // public API, making the second request there, one from each store.
    server.route(u"/genius/search"_s, 200,
                 R"({"response":{"hits":[{"result":{"title":"Night Song","primary_artist":{"name":"Beta"},
                     "url":"file:///etc/passwd"}}]}})");
    store->fetch(u"Night Song"_s, u"Beta"_s);
    ASSERT_TRUE(finished());
    EXPECT_FALSE(store->lyrics());
    EXPECT_EQ(count(u"/ovh/v1/"_s), 2);
}

TEST_F(LyricsStoreTest, RepeatsAndCacheAskNothingNew) {
    server.route(u"/lyrics"_s, 200, R"({"lyrics":"found","source":"lrclib"})");
    store->fetch(u"A"_s, u"X"_s);
    // Sent while the first lookup is still running, which it neither restarts nor doubles: outer
    // blanks and letter case don't make a new song.
    store->fetch(u" a "_s, u"x"_s); // same song: nothing new
    ASSERT_TRUE(finished());
    settle();
    EXPECT_EQ(count(u"/lyrics"_s), 1);

    store->clear();
    EXPECT_FALSE(store->lyrics());
    // Created after clear(), which empties what is shown but keeps the cache. The spy thus sees
    // just the cached fetch, which publishes inside the call and doesn't switch loading on.
    QSignalSpy loading(store.get(), &LyricsStore::isLoadingChanged);
    store->fetch(u"A"_s, u"X"_s); // after a clear: from the cache, at once
    EXPECT_EQ(store->lyrics(), std::optional(u"found"_s));
    EXPECT_EQ(store->source(), std::optional(LyricsStore::Source::lrclib));
    EXPECT_FALSE(store->isLoading());
    EXPECT_EQ(loading.count(), 0);
    settle();
    EXPECT_EQ(count(u"/lyrics"_s), 1);

    store->fetch(u"  "_s, u"X"_s); // a blank title empties the store
    EXPECT_FALSE(store->lyrics());
    EXPECT_FALSE(store->source());
}

TEST_F(LyricsStoreTest, SongWithoutLyricsIsAskedAgainAfterAnotherSong) {
    // Repeating the current song asks nothing, even though it had no lyrics. That result isn't
    // cached, so after B has been looked up, A is asked again: the request count goes 1, 1, 2, 3.
    server.route(u"/lyrics"_s, 404, "");
    store->fetch(u"A"_s, u"X"_s);
    ASSERT_TRUE(finished());
    store->fetch(u"A"_s, u"X"_s);
    settle();
    EXPECT_EQ(count(u"/lyrics"_s), 1);
    store->fetch(u"B"_s, u"X"_s);
    ASSERT_TRUE(finished());
    store->fetch(u"A"_s, u"X"_s);
    ASSERT_TRUE(finished());
    settle();
    EXPECT_EQ(count(u"/lyrics"_s), 3);
}

TEST_F(LyricsStoreTest, SupersededLookupPublishesNothing) {
    // Song A's lookup ends up waiting on the public API; song B's service answer waits until A's
    // has been sent.
    server.route(u"/lyrics"_s, 500, "", 0, 1);
    server.route(u"/genius/search"_s, 200, R"({"response":{"hits":[]}})");
    server.route(u"/ovh/v1/X/A"_s, 200, R"({"lyrics":"late A"})", 0, 0, u"a"_s);
    server.route(u"/lyrics"_s, 200, R"({"lyrics":"B words","source":"genius"})", 0, 1, u"b"_s);
    store->fetch(u"A"_s, u"X"_s);
    // A must be waiting at the public API before B starts, or there would be no late answer to
    // test.
    ASSERT_TRUE(waitUntil([&] { return count(u"/ovh/v1/X/A"_s) == 1; }));
    store->fetch(u"B"_s, u"X"_s);
    ASSERT_TRUE(waitUntil([&] { return count(u"/lyrics"_s) == 2; }));
    // A's public-API answer arrives while B is still loading: it must neither show nor end B's load.
    server.release(u"a"_s);
    // Gives A's answer time to arrive, so the checks below don't pass merely because it is still
    // on its way.
    settle();
    EXPECT_TRUE(store->isLoading());
    EXPECT_FALSE(store->lyrics());
    server.release(u"b"_s);
    ASSERT_TRUE(finished());
    EXPECT_EQ(store->lyrics(), std::optional(u"B words"_s));
    store->fetch(u"A"_s, u"X"_s); // A's late answer was not cached either
    // A cached answer would have been published at once, leaving loading off.
    EXPECT_TRUE(store->isLoading());
}
