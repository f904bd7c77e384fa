/*
 * Checks the lookup that asks a search service for a song's length and artwork, with a local
 * server as the service. lookup() starts a search that finishes on the event loop; the result is
 * then read with duration() or artworkURL() under a key built from title and artist. A key is
 * searched once, whether its search is running, has succeeded or has failed, so the tests count
 * requests as much as they read values.
 */
#include "Marlune/metadata/TrackDurationLookup.h"

#include "MetadataServer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class TrackDurationLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        config = server.config();
        lookup = std::make_unique<TrackDurationLookup>(http, config);
    }
    QList<SeenRequest> searches() { return server.requestsTo(u"/search"_s); }
    // The search term the server received for request i.
    QString term(int i) {
        // The server records only path and query, so term() puts a dummy host in front to get a
        // parsable URL. An index past the end gives an empty term instead of a crash.
        const QString path = searches().value(i).path;
        return QUrlQuery(QUrl(u"http://x"_s + path).query()).queryItemValue(u"term"_s, QUrl::FullyDecoded);
    }
    // True if the count reaches the number and stays there for another 200 ms, which exposes a
    // surplus request and gives the last reply time to be handled. For 0 the first wait passes at
    // once and the 200 ms do the whole check.
    bool resolvedAfter(int requests) {
        return waitUntil([&] { return searches().size() == requests; }) &&
               (runEventLoopFor(200ms), searches().size() == requests);
    }

    MetadataServer server;
    RuntimeConfig config;
    HttpClient http;
    std::unique_ptr<TrackDurationLookup> lookup;
};

} // namespace

TEST(TrackDurationLookupKey, TrimsAndLowerCases) {
    // The key is title, bar, artist. Without an artist the bar stays, and a blank title gives no
    // key at all.
    EXPECT_EQ(songKey(u"  Night Song \n"_s, u" ALPHA "_s), std::optional(u"night song|alpha"_s));
    EXPECT_EQ(songKey(u"Night Song"_s, std::nullopt), std::optional(u"night song|"_s));
    EXPECT_EQ(songKey(u" \t\n"_s, u"Alpha"_s), std::nullopt);
}

TEST_F(TrackDurationLookupTest, StoresDurationAndLargeArtworkOfTheFirstHit) {
    server.route(u"/search"_s, 200,
                 R"({"resultCount":2,"results":[{"trackTimeMillis":215500,
                     "artworkUrl100":"https://is1.example/a/100x100bb/100x100bb.jpg"},{"trackTimeMillis":1}]})");
    lookup->lookup(u" Night Song "_s, u"Alpha"_s);
    lookup->lookup(u"NIGHT SONG"_s, u"alpha"_s); // same key while in flight: nothing new
    ASSERT_TRUE(waitUntil([&] { return lookup->duration(u"night song"_s, u"Alpha"_s).has_value(); }));
    // 215500 ms become 215.5 seconds; the second result, with 1 ms, is ignored.
    EXPECT_DOUBLE_EQ(*lookup->duration(u"night song"_s, u"Alpha"_s), 215.5);
    EXPECT_EQ(lookup->artworkURL(u"Night Song"_s, u"ALPHA"_s),
              std::optional(u"https://is1.example/a/600x600bb/600x600bb.jpg"_s));
    lookup->lookup(u"Night Song"_s, u"Alpha"_s);
    EXPECT_TRUE(resolvedAfter(1));
    const auto seen = searches();
    // Artist first, then the trimmed title. The case is that of the first call, since lower-casing
    // is for the key only.
    EXPECT_EQ(term(0), u"Alpha Night Song"_s);
    EXPECT_TRUE(seen[0].path.contains(u"&entity=song&limit=1"_s)) << seen[0].path.toStdString();
}

TEST_F(TrackDurationLookupTest, SongWithoutArtistSearchesTheTitleAlone) {
    server.route(u"/search"_s, 200,
                 R"({"results":[{"trackTimeMillis":0,"artworkUrl100":"https://a/x.jpg"}]})");
    lookup->lookup(u"Solo"_s, std::nullopt);
    // Waits for the artwork because a length of 0 is never stored and waiting for it would time
    // out.
    ASSERT_TRUE(waitUntil([&] { return lookup->artworkURL(u"solo"_s, std::nullopt).has_value(); }));
    EXPECT_EQ(term(0), u"Solo"_s);
    EXPECT_EQ(lookup->artworks().keys(), QList<QString>{u"solo|"_s});
    EXPECT_FALSE(lookup->duration(u"Solo"_s, std::nullopt)); // zero length is no length
    EXPECT_EQ(*lookup->artworkURL(u"Solo"_s, std::nullopt), u"https://a/x.jpg"_s);
}

TEST_F(TrackDurationLookupTest, FailedSearchesAreNotRepeated) {
    struct Case {
        const char *title;
        int status;
        QByteArray body;
    };
    // The 404 row carries a usable body, so it passes only if the status alone is enough to reject
    // the reply.
    const QList<Case> cases = {
        {"Missing", 404, R"({"results":[{"trackTimeMillis":5000}]})"},
        {"Garbage", 200, "<html>"},
        {"Nothing", 200, R"({"results":[]})"},
        {"NoResults", 200, R"({"resultCount":0})"},
    };
    // The server's count runs on over all rows: each new title adds one request, and its second
    // lookup adds none.
    int expected = 0;
    for (const Case &c : cases) {
        server.route(u"/search"_s, c.status, c.body, 0, 1);
        lookup->lookup(QString::fromLatin1(c.title), u"A"_s);
        ASSERT_TRUE(resolvedAfter(++expected)) << c.title;
        lookup->lookup(QString::fromLatin1(c.title), u"A"_s);
        EXPECT_TRUE(resolvedAfter(expected)) << c.title;
        EXPECT_FALSE(lookup->duration(QString::fromLatin1(c.title), u"A"_s)) << c.title;
    }
    EXPECT_TRUE(lookup->durations().isEmpty());
    EXPECT_TRUE(lookup->artworks().isEmpty());
}

TEST_F(TrackDurationLookupTest, BlankTitleAsksNothing) {
    lookup->lookup(u"   "_s, u"Alpha"_s);
    EXPECT_TRUE(resolvedAfter(0));
    EXPECT_FALSE(lookup->duration(u"   "_s, u"Alpha"_s));
    EXPECT_FALSE(lookup->artworkURL(u"   "_s, u"Alpha"_s));
}

TEST_F(TrackDurationLookupTest, TermIsOneQueryValue) {
    server.route(u"/search"_s, 200, R"({"results":[]})");
    lookup->lookup(u"Rock & Roll = 1+1 #2"_s, u"AC/DC"_s);
    ASSERT_TRUE(resolvedAfter(1));
    EXPECT_EQ(term(0), u"AC/DC Rock & Roll = 1+1 #2"_s);
    const QUrlQuery query(QUrl(u"http://x"_s + searches()[0].path).query());
    // Just term, entity and limit. An unescaped & would split the term into more items, and a #
    // would cut off the rest of the query.
    EXPECT_EQ(query.queryItems().size(), 3);
}
