// The personal media server client against a fixture server that checks the token login, and
// against real failing peers (a closed port, an unknown host, a silent port, a self-signed
// certificate): requests and their failure texts, the status call and hub art (late replies of a
// previous server dropped), what each page asks the server, the connection test and the secrets.
#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/LogoSession.h"
#include "Marlune/model/RemoteImage.h"
#include "Marlune/platform/FakeHttpClient.h"

#include "FixtureServer.h"
#include "TestEnvironment.h"

#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace marlune::app {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// MrlCounts. In the unnamed namespace below it would not be found, and a failed comparison would
// print less readable values.
void PrintTo(const MrlCounts &c, std::ostream *os) {
    *os << "{songs " << c.songs << ", artists " << c.artists << ", albums " << c.albums << "}";
}
} // namespace marlune::app

namespace {

// A space, a plus and an ampersand: they must survive the trip as part of the token or the name.
const QString kUser = u"dj a+b"_s;
const QString kPass = u"pa ss&1"_s;
// A route table for the fixture server: the request path leads to the JSON body it answers with.
// The version "0.9" is what the login tests expect to read back.
const QByteArray kPing =
    R"({"/rest/ping.view": {"json": {"subsonic-response": {"status": "ok", "serverVersion": "0.9"}}}})";

// The directory comes from a macro set at build time and is joined to the rest as adjacent string
// literals, so the script is found whatever the working directory is.
QString libraryServerScript() {
    return QStringLiteral(MARLUNE_FIXTURES_DIR "/library/library_server.py");
}

// Query items of a request after the login and the fixed tail.
QList<std::pair<QString, QString>> ownParameters(const QUrl &url) {
    // The login and the fixed tail end with "f", so what is collected starts right after it. A URL
    // without "f" gives an empty list. The order is kept, so comparing the result also checks the
    // order of the parameters.
    QList<std::pair<QString, QString>> items;
    bool afterTail = false;
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        // Tested before the flag is set, which leaves the "f" entry itself out of the result.
        if (afterTail) items.append({key, value});
        if (key == u"f"_s) afterTail = true;
    }
    return items;
}

QString queryItem(const QString &requestLine, const QString &key) {
    // A request line is "GET /path?query". Everything after the first space is taken, and QUrl
    // reads it as a relative address, which is enough to get at the query.
    return QUrlQuery(QUrl(requestLine.section(u' ', 1))).queryItemValue(key);
}

class StoreWithServer : public ::testing::Test {
protected:
    // The login form learned for a server is kept outside the store and shared by the whole
    // process. Without this reset, what one test taught about an address could change which form
    // another test sends.
    void SetUp() override { MrlLoginForms::resetForTesting(); }
    // Starts a fixture server with `routes`; with `tokenLogin` it accepts only kUser / kPass tokens.
    std::unique_ptr<FixtureServer> startServer(const QByteArray &routes, bool tokenLogin = true,
                                               const QStringList &extra = {}) {
        // The directory belongs to the fixture and not to this function, because the server is
        // given its path and goes on running after the return.
        auto *dir = dirs_.emplace_back(std::make_unique<QTemporaryDir>()).get();
        QStringList args = FixtureServer::recordedServerArgs(dir->path(), routes) + extra;
        if (tokenLogin) args << u"--user"_s << kUser << u"--password"_s << kPass;
        auto server = std::make_unique<FixtureServer>(libraryServerScript(), args);
        // EXPECT and not ASSERT, since an ASSERT macro can't be used in a function that returns a
        // value. A server that did not start is reported here, and the test goes on.
        EXPECT_TRUE(server->start());
        return server;
    }
    static QString base(FixtureServer &server) { return server.url().toString(); }

    // Destroyed last, being declared first. The servers are locals of the test bodies, so they are
    // gone before their directories are removed. The client likewise stands before the store that
    // sends through it.
    std::vector<std::unique_ptr<QTemporaryDir>> dirs_;
    HttpClient http;
    MarluneServerStore store{http, MrlFallbackLogin{}};
};

TEST_F(StoreWithServer, TokenLoginSignsEachRequestWithAFreshSalt) {
    auto server = startServer(kPing);
    // The added slash must not show in the requests: the path checked below still begins with a
    // single "/rest".
    store.configure(base(*server) + u"/"_s, kUser, kPass);
    for (int i = 0; i < 2; ++i) {
        const auto reply = runTask(store.request(u"ping"_s, {}));
        ASSERT_TRUE(reply) << serverErrorText(reply.error()).toStdString();
        EXPECT_EQ(reply->serverVersion, u"0.9"_s);
    }
    const QStringList requests = server->requests();
    ASSERT_EQ(requests.size(), 2);
    // The space is sent as %20 and the plus as %2B. A bare plus in a query is often read as a
    // space, which would turn the name into another one.
    EXPECT_TRUE(requests[0].startsWith(u"GET /rest/ping.view?u=dj%20a%2Bb&t="_s))
        << requests[0].toStdString();
    EXPECT_TRUE(requests[0].endsWith(u"&v=1.16.1&c=marlune-ios&f=json"_s));
    // The token is derived from the salt, so a fresh salt has to change both values. A token that
    // stayed the same would mean the new salt was not used.
    EXPECT_NE(queryItem(requests[0], u"s"_s), queryItem(requests[1], u"s"_s));
    EXPECT_NE(queryItem(requests[0], u"t"_s), queryItem(requests[1], u"t"_s));

    // The server checks the token against the right password, so a token made from another one
    // must be refused, and the store turns that refusal into its own text.
    store.configure(base(*server), kUser, u"wrong"_s);
    const auto refused = runTask(store.request(u"ping"_s, {}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(serverErrorText(refused.error()), u"Wrong username or password"_s);
}

TEST_F(StoreWithServer, ReplyStatusAndHttpStatusDecideFailure) {
    // The replies put the status to the test. "failed" in lower case is a failure, with or without
    // a message. "FAILED" is not, nor is a reply with no status, nor an "ok" reply that carries an
    // error object.
    auto server = startServer(R"({
        "/rest/getArtists.view": {"json": {"subsonic-response": {"status": "failed"}}},
        "/rest/getArtist.view": {"json": {"subsonic-response": {"status": "failed", "error": {"code": 70, "message": "Artist not found"}}}},
        "/rest/getGenres.view": {"json": {"subsonic-response": {"status": "FAILED", "genres": {"genre": [{"value": "Jazz"}]}}}},
        "/rest/getSongsByGenre.view": {"json": {"subsonic-response": {"status": "ok", "error": {"message": "ignored"}}}},
        "/rest/getPlaylists.view": {"status": 401, "json": {"subsonic-response": {"status": "failed", "error": {"message": "Not allowed"}}}},
        "/rest/getRandomSongs.view": {"body": "<html><body>Bad gateway</body></html>"},
        "/rest/getAlbum.view": {"json": {"subsonic-response": {"status": "ok", "album": {"song": {"id": "1"}}}}},
        "/rest/getPlaylist.view": {"json": {"subsonic-response": {}}}
    })");
    store.configure(base(*server), kUser, kPass);
    using K = MrlDest::Kind;
    // Some cases show which rule wins. HTTP 401 is reported instead of the message in its body; an
    // album whose "song" is an object and not a list can't be read; the recent albums have no
    // route, so the fixture answers 404.
    const std::pair<MrlDest, QString> failures[] = {
        {MrlDest::list(K::artists), u"Server error"_s},
        {MrlDest::artist(u"1"_s, u"A"_s), u"Artist not found"_s},
        {MrlDest::list(K::mixes), u"HTTP 401"_s},
        {MrlDest::list(K::songs), u"The server sent an answer this app can't read"_s},
        {MrlDest::album(u"1"_s, u"B"_s), u"The server sent an answer this app can't read"_s},
        {MrlDest::list(K::recent), u"HTTP 404"_s},
    };
    for (const auto &[dest, text] : failures) {
        SCOPED_TRACE(text.toStdString());
        const auto rows = runTask(store.load(dest));
        ASSERT_FALSE(rows);
        EXPECT_EQ(serverErrorText(rows.error()), text);
    }
    // This is the "FAILED" reply. It is read as a success, and the counts the genre does not carry
    // become 0.
    const auto genres = runTask(store.load(MrlDest::list(K::genres)));
    ASSERT_TRUE(genres);
    EXPECT_EQ(std::get<QList<MrlGenre>>(*genres), (QList<MrlGenre>{{u"Jazz"_s, 0, 0}}));
    // The genre reply has an error object beside "ok", and the mix reply is an empty object. Both
    // load as zero rows, so a reply without content is an empty page and not a failure.
    for (const MrlDest &dest : {MrlDest::genre(u"Jazz"_s), MrlDest::mix(u"m"_s, u"M"_s)}) {
        const auto rows = runTask(store.load(dest));
        ASSERT_TRUE(rows);
        EXPECT_EQ(rowsCount(*rows), 0);
    }
}

TEST_F(StoreWithServer, MixesAndStrictRepliesFromTheServer) {
    auto server = startServer(R"({
        "/rest/getPlaylists.view": {"json": {"subsonic-response": {"status": "ok", "playlists": {"playlist": [
            {"id": "mix-daily", "name": "Daily Mix", "comment": "Fresh every day", "songCount": 25},
            {"id": "pl-7", "name": "Road trip", "marluneMix": null},
            {"id": "pl-8", "name": "Made for you", "marluneMix": true, "coverArt": "cv-8"}]}}}},
        "/rest/getPlaylist.view": {"json": {"subsonic-response": {"status": "ok", "futureFeature": {"x": [1, 2]},
            "playlist": {"id": "mix-daily", "entry": [{"id": "s1", "title": "01 - Morning", "artist": null,
                                                       "album": "Dawn", "replayGain": {"gain": -3.5}}]}}}},
        "/rest/getArtists.view": {"json": {"subsonic-response": {"status": "ok", "artists": {"index": [
            {"name": "A", "artist": [{"id": "a1", "name": "Abba", "albumCount": 3}]},
            {"name": "Z", "artist": [{"id": "z1", "name": "Zappa", "albumCount": 3.0},
                                     {"id": "z2", "name": "Zero", "albumCount": "3"}]}]}}}}
    })");
    store.configure(base(*server), kUser, kPass);
    const auto mixes = runTask(store.load(MrlDest::list(MrlDest::Kind::mixes)));
    ASSERT_TRUE(mixes);
    // "Road trip" drops out because its marluneMix is null, while "Daily Mix" is kept without that
    // field. The cover falls back to the playlist's own id: "mix-daily" has no coverArt and uses
    // its id, and "pl-8" uses "cv-8".
    EXPECT_EQ(std::get<QList<MrlMix>>(*mixes),
              (QList<MrlMix>{{u"mix-daily"_s, u"Daily Mix"_s, u"Fresh every day"_s, 25,
                              store.coverArtURL(u"mix-daily"_s)},
                             {u"pl-8"_s, u"Made for you"_s, QString(), 0, store.coverArtURL(u"cv-8"_s)}}));
    const auto songs = runTask(store.load(MrlDest::mix(u"mix-daily"_s, u"Daily Mix"_s)));
    ASSERT_TRUE(songs);
    const QList<Channel> entries = std::get<QList<Channel>>(*songs);
    ASSERT_EQ(entries.size(), 1);
    // The leading "01 - " is taken off the title by the library's default flags. The artist is
    // null, so the second text is the album alone, with no separator. Unknown fields such as
    // replayGain are passed over.
    EXPECT_EQ(entries[0].name, u"Morning"_s);
    EXPECT_EQ(entries[0].catName, u"Dawn"_s);
    // One wrongly typed count in the last artist of the index fails the whole reply.
    const auto artists = runTask(store.load(MrlDest::list(MrlDest::Kind::artists)));
    ASSERT_FALSE(artists);
    EXPECT_EQ(serverErrorText(artists.error()), u"The server sent an answer this app can't read"_s);
}

// A large library's index runs to megabytes: list pages may pass the limit of other replies, the
// connection test may not.
TEST_F(StoreWithServer, ListPagesMayRunPastTheLimitOfOtherReplies) {
    // The filler alone is as long as the standard limit, plus two quotes, so any reply that
    // contains it is over that limit.
    const QByteArray filler = '"' + QByteArray(HttpRequest::kStandardBodyBytes, 'x') + '"';
    const QByteArray index = R"({"index": [{"name": "A", "artist": [{"id": "a1", "name": "Abba"}]}]})";
    const QByteArray listReply = R"({"status": "ok", "artists": )" + index + R"(, "filler": )" + filler + '}';
    const QByteArray pingReply = R"({"status": "ok", "filler": )" + filler + '}';
    auto server =
        startServer(R"({"/rest/getArtists.view": {"json": {"subsonic-response": )" + listReply +
                    R"(}}, "/rest/ping.view": {"json": {"subsonic-response": )" + pingReply + "}}}");
    store.configure(base(*server), kUser, kPass);
    const auto artists = runTask(store.load(MrlDest::list(MrlDest::Kind::artists)));
    ASSERT_TRUE(artists) << serverErrorText(artists.error()).toStdString();
    // The ping reply has nearly the same size as the list that just loaded, so the difference in
    // outcome comes from the limit each request sets. The true in the result marks a failure.
    EXPECT_EQ(runTask(MarluneServerStore::testLogin(http, base(*server), kUser, kPass, {})),
              (MrlLoginResult{u"Response too large"_s, true}));
}

TEST(MarluneServerStore, PagesAskTheirMethodsAndParameters) {
    FakeHttpClient http;
    MarluneServerStore store(http, MrlFallbackLogin{});
    store.configure(u"music.example.com"_s, u"alice"_s, u"pw"_s);
    using K = MrlDest::Kind;
    using Items = QList<std::pair<QString, QString>>;
    struct Case {
        // A function and not a running task, so that a request goes out when its turn comes. Tasks
        // started while the table is built would all be pending together, and index 0 would not
        // belong to the case being checked.
        std::function<QCoro::Task<>()> call;
        QString path;
        Items parameters;
    };
    // The returned lambda is a coroutine, and its captures live in the lambda object, not in the
    // coroutine's frame. The object therefore has to outlive the task. It does: it is stored in
    // the case table, and each task is finished before the next case starts.
    const auto load = [&](MrlDest dest) {
        return [&store, dest]() -> QCoro::Task<> { co_await store.load(dest); };
    };
    const auto search = [&](QString query, MrlSearchKind kind) {
        return [&store, query, kind]() -> QCoro::Task<> { co_await store.search(query, kind); };
    };
    // The expected parameters are compared in order. Searches ask for 0 of the two kinds not
    // wanted, so one method serves all three. The song id loses its "mrl-" prefix, as "mrl-42"
    // asks for 42, and loadMore() passes its offset 197 on unchanged.
    const Case cases[] = {
        {load(MrlDest::list(K::artists)), u"/rest/getArtists.view"_s, {}},
        {load(MrlDest::artist(u"ar-1"_s, u"Name only for the title"_s)),
         u"/rest/getArtist.view"_s,
         {{u"id"_s, u"ar-1"_s}}},
        {load(MrlDest::album(u"al 2"_s, u"X"_s)), u"/rest/getAlbum.view"_s, {{u"id"_s, u"al 2"_s}}},
        {load(MrlDest::list(K::albums)),
         u"/rest/getAlbumList2.view"_s,
         {{u"type"_s, u"alphabeticalByName"_s}, {u"size"_s, u"100"_s}, {u"offset"_s, u"0"_s}}},
        {load(MrlDest::list(K::recent)),
         u"/rest/getAlbumList2.view"_s,
         {{u"type"_s, u"newest"_s}, {u"size"_s, u"100"_s}, {u"offset"_s, u"0"_s}}},
        {load(MrlDest::list(K::songs)), u"/rest/getRandomSongs.view"_s, {{u"size"_s, u"100"_s}}},
        {load(MrlDest::list(K::genres)), u"/rest/getGenres.view"_s, {{u"simplify"_s, u"1"_s}}},
        {load(MrlDest::genre(u"Rock & Roll"_s)),
         u"/rest/getSongsByGenre.view"_s,
         {{u"genre"_s, u"Rock & Roll"_s}, {u"count"_s, u"200"_s}, {u"simplify"_s, u"1"_s}}},
        {load(MrlDest::list(K::mixes)), u"/rest/getPlaylists.view"_s, {}},
        {load(MrlDest::mix(u"mix-1"_s, u"Daily"_s)),
         u"/rest/getPlaylist.view"_s,
         {{u"id"_s, u"mix-1"_s}, {u"count"_s, u"200"_s}}},
        {[&store]() -> QCoro::Task<> { co_await store.loadMore(u"newest"_s, 197); },
         u"/rest/getAlbumList2.view"_s,
         {{u"type"_s, u"newest"_s}, {u"size"_s, u"100"_s}, {u"offset"_s, u"197"_s}}},
        {search(u"Caf\u00E9 & co"_s, MrlSearchKind::artists),
         u"/rest/search3.view"_s,
         {{u"query"_s, u"Caf\u00E9 & co"_s},
          {u"artistCount"_s, u"60"_s},
          {u"albumCount"_s, u"0"_s},
          {u"songCount"_s, u"0"_s}}},
        {search(u"x"_s, MrlSearchKind::albums),
         u"/rest/search3.view"_s,
         {{u"query"_s, u"x"_s},
          {u"albumCount"_s, u"60"_s},
          {u"artistCount"_s, u"0"_s},
          {u"songCount"_s, u"0"_s}}},
        {search(u"x"_s, MrlSearchKind::songs),
         u"/rest/search3.view"_s,
         {{u"query"_s, u"x"_s},
          {u"songCount"_s, u"80"_s},
          {u"albumCount"_s, u"0"_s},
          {u"artistCount"_s, u"0"_s}}},
        {[&store]() -> QCoro::Task<> { co_await store.trackAudio(u"mrl-42"_s); },
         u"/rest/getSong.view"_s,
         {{u"id"_s, u"42"_s}}},
        {[&store]() -> QCoro::Task<> { co_await store.loadHubArt(); },
         u"/rest/getAlbumList2.view"_s,
         {{u"type"_s, u"random"_s}, {u"size"_s, u"24"_s}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // A QCoro task runs at once up to its first suspension, so the request is already pending
        // when the call returns.
        auto task = c.call();
        ASSERT_EQ(http.pendingCount(), 1);
        const QUrl url = http.pending(0).url;
        // The store was given a bare host name, which becomes an https address.
        EXPECT_EQ(url.scheme() + u"://"_s + url.host(), u"https://music.example.com"_s);
        EXPECT_EQ(url.path(), c.path);
        EXPECT_EQ(ownParameters(url), c.parameters);
        EXPECT_EQ(http.pending(0).header("User-Agent"), "Marlune/iOS");
        EXPECT_EQ(http.pending(0).timeout, 30s);
        // The reply's content does not matter here; an HTTP 500 just lets the task end. The task
        // is then run to completion so that the next case starts with nothing pending.
        http.respond(0, HttpResponse{500, {}, {}});
        runTask(std::move(task));
    }
    // Encoded where it matters: "&" inside a value would otherwise start a new parameter.
    auto genre = store.load(MrlDest::genre(u"Rock & Roll"_s));
    // The loop above compares decoded values and would not notice a wrong encoding, so this looks
    // at the query as it is sent.
    EXPECT_TRUE(http.pending(0)
                    .url.query(QUrl::FullyEncoded)
                    .endsWith(u"&genre=Rock%20%26%20Roll&count=200&simplify=1"_s));
    http.respond(0, HttpResponse{500, {}, {}});
    runTask(std::move(genre));

    // Without simplification nothing follows the login of a genres request.
    store.applyLibraryFlags(true, false);
    // The second flag was just switched off. The query must now end with the fixed tail, with no
    // "simplify" after it.
    auto genres = store.load(MrlDest::list(K::genres));
    EXPECT_TRUE(http.pending(0).url.query(QUrl::FullyEncoded).endsWith(u"&f=json"_s));
    http.respond(0, HttpResponse{500, {}, {}});
    runTask(std::move(genres));
}

TEST(MarluneServerStore, FailsWithoutAServerOrAValidAddressBeforeSending) {
    FakeHttpClient http;
    MarluneServerStore store(http, MrlFallbackLogin{});
    const auto none = runTask(store.load(MrlDest::list(MrlDest::Kind::artists)));
    ASSERT_FALSE(none);
    EXPECT_EQ(serverErrorText(none.error()), u"No server configured"_s);
    EXPECT_EQ(store.streamURL(u"1"_s), QString());
    // Both calls have to finish without a server, although they have no result in which to report
    // it.
    runTask(store.loadStatus());
    runTask(store.loadHubArt());
    EXPECT_FALSE(runTask(store.trackAudio(u"mrl-1"_s)));

    // The store counts as configured now, but the space in the host keeps the address from forming
    // a valid URL, so the failure text differs from the one above.
    store.configure(u"http://exa mple.com"_s, u"alice"_s, u"pw"_s);
    const auto bad = runTask(store.request(u"ping"_s, {}));
    ASSERT_FALSE(bad);
    EXPECT_EQ(serverErrorText(bad.error()), u"Bad request"_s);
    // Covers the whole test: neither the calls without a server nor the one with the bad address
    // reached the client.
    EXPECT_TRUE(http.sent().isEmpty());
}

TEST(MarluneServerStore, ConfigureRaisesTheGenerationOnlyForARealChange) {
    FakeHttpClient http;
    MarluneServerStore store(http, MrlFallbackLogin{});
    store.configure(u"10.0.0.5:4533/"_s, u"alice"_s, u"pw"_s);
    EXPECT_EQ(store.baseURL(), u"http://10.0.0.5:4533"_s);
    EXPECT_EQ(store.generation(), 1);
    // Spaces and scheme are normalised before the comparison, so this is the same configuration as
    // before. Raising the generation for it would discard loaded data for nothing.
    store.configure(u" http://10.0.0.5:4533 "_s, u"alice"_s, u"pw"_s);
    EXPECT_EQ(store.generation(), 1);
    store.configure(u"http://10.0.0.5:4533"_s, u"alice "_s, u"pw"_s); // the user name is taken as typed
    EXPECT_EQ(store.generation(), 2);
    // Both flags are on by default, so this changes nothing. Turning the first one off below does,
    // because it decides how song titles are shown.
    store.applyLibraryFlags(true, true);
    EXPECT_EQ(store.generation(), 2);
    store.applyLibraryFlags(false, true);
    EXPECT_EQ(store.generation(), 3);
    EXPECT_FALSE(store.stripTrackNumbers());
    // Clearing the login is a change like any other, so replies still on their way from the old
    // server no longer belong to the current generation.
    store.configure({}, {}, {});
    EXPECT_FALSE(store.isConfigured());
    EXPECT_EQ(store.generation(), 4);
}

// Several servers of one test live under path prefixes of one fixture server.
TEST_F(StoreWithServer, StatusPublishesCountsOncePerConfiguration) {
    // The first route answers 503 and still has readable counts, so for this call the body decides
    // and not the HTTP status. It has no "albums", which is read as 0.
    auto server = startServer(R"({
        "/marlune/v1/status": {"status": 503, "json": {"tracks": 1234, "artists": 56}},
        "/empty/marlune/v1/status": {"json": {"artists": 5, "albums": 2}},
        "/html/marlune/v1/status": {"body": "<html>gateway</html>"}})");
    store.configure(base(*server), kUser, kPass);
    runTask(store.loadStatus());
    ASSERT_TRUE(store.hasCounts());
    EXPECT_EQ(store.counts(), (MrlCounts{1234, 56, 0}));
    runTask(store.loadStatus());
    EXPECT_EQ(server->requests(), QStringList{u"GET /marlune/v1/status"_s}); // no login, asked once

    store.configure(base(*server) + u"/"_s, kUser, kPass); // the same server: counts stay
    EXPECT_TRUE(store.hasCounts());
    // A different password alone makes it another configuration, and the counts are dropped
    // although the address is the same.
    store.configure(base(*server), kUser, u"other"_s);
    EXPECT_FALSE(store.hasCounts());

    // One reply lacks "tracks", the other is not JSON. Neither publishes counts, so a partial
    // answer is not shown as a library with 0 songs.
    for (const QString &prefix : {u"/empty"_s, u"/html"_s}) {
        store.configure(base(*server) + prefix, kUser, kPass);
        runTask(store.loadStatus());
        EXPECT_FALSE(store.hasCounts()) << prefix.toStdString();
    }
    // One request came from the first server and one from each prefix.
    EXPECT_EQ(server->requests().size(), 3);
}

TEST_F(StoreWithServer, LateRepliesOfThePreviousServerAreDropped) {
    // The delay of 0.3 seconds keeps the old replies out until the store has been configured anew.
    auto server = startServer(R"({
        "/slow/marlune/v1/status": {"delay": 0.3, "json": {"tracks": 1}},
        "/slow/rest/getAlbumList2.view": {"delay": 0.3, "json": {"subsonic-response": {"albumList2": {"album": [{"id": "old"}]}}}},
        "/fresh/marlune/v1/status": {"json": {"tracks": 2, "artists": 2, "albums": 2}},
        "/fresh/rest/getAlbumList2.view": {"json": {"subsonic-response": {"albumList2": {"album": [{"id": "new"}]}}}}})");
    store.configure(base(*server) + u"/slow"_s, kUser, kPass);
    // Both tasks send their requests right away, under the old configuration, and are left
    // suspended while the store changes.
    auto oldStatus = store.loadStatus();
    auto oldArt = store.loadHubArt();
    store.configure(base(*server) + u"/fresh"_s, kUser, kPass);
    // Waited for until the end, so that the old replies have surely arrived before the store is
    // looked at. Checking earlier would pass just because nothing had come yet.
    runTask(std::move(oldStatus));
    runTask(std::move(oldArt));
    EXPECT_EQ(server->requests().size(), 2); // both were answered, and ignored
    EXPECT_FALSE(store.hasCounts());
    EXPECT_TRUE(store.hubArt().isEmpty());
    // Otherwise the old counts and art would keep these from ever being asked for.
    runTask(store.loadStatus());
    runTask(store.loadHubArt());
    EXPECT_EQ(store.counts(), (MrlCounts{2, 2, 2}));
    // Cover addresses can be compared this way because they are the same each time they are built,
    // unlike requests, which are signed with a fresh salt.
    EXPECT_EQ(store.hubArt(), QStringList{store.coverArtURL(u"new"_s)});
}

TEST_F(StoreWithServer, HubArtTakesCoversOrAlbumIdsAndAsksAgainWhenNoneCame) {
    auto server = startServer(R"({
        "/rest/getAlbumList2.view": {"json": {"subsonic-response": {"albumList2": {"album": [
            {"id": "a1", "coverArt": "c1"}, {"name": "no id"}, {"id": "a3"}]}}}},
        "/bare/rest/getAlbumList2.view": {"json": {"subsonic-response": {"albumList2": {"album": [{"name": "x"}]}}}}})");
    store.configure(base(*server), kUser, kPass);
    runTask(store.loadHubArt());
    // The first album gives its coverArt, the third falls back to its id, and the one with neither
    // is left out, so three albums make two addresses.
    EXPECT_EQ(store.hubArt(), (QStringList{store.coverArtURL(u"c1"_s), store.coverArtURL(u"a3"_s)}));
    runTask(store.loadHubArt());
    // The second call found art already there and sent nothing.
    EXPECT_EQ(server->requests().size(), 1);

    store.configure(base(*server) + u"/bare"_s, kUser, kPass);
    runTask(store.loadHubArt());
    runTask(store.loadHubArt());
    EXPECT_TRUE(store.hubArt().isEmpty());
    // One request went to the first server and two to the second: an empty result is not
    // remembered as loaded, so the next call asks again.
    EXPECT_EQ(server->requests().size(), 3);
}

TEST_F(StoreWithServer, TrackAudioReadsTheSongOrAnswersNone) {
    // The reply has no status, which does not count as a failure.
    auto server = startServer(R"({"/rest/getSong.view": {"json": {"subsonic-response": {"song": {
        "id": "42", "suffix": "flac", "bitRate": 1411, "samplingRate": 44100, "bitDepth": 16, "channelCount": 2,
        "transcodedSuffix": "mp3"}}}}})");
    store.configure(base(*server), kUser, kPass);
    const auto audio = runTask(store.trackAudio(u"mrl-42"_s));
    ASSERT_TRUE(audio);
    // The sampling rate is turned from 44100 into 44.1 kHz. The arrow appears because the server
    // would send another format than the stored one. The channel count is read over and does not
    // show in the line.
    EXPECT_EQ(audio->formatLine(), u"FLAC \u2192 MP3  \u00B7  44.1 kHz  \u00B7  16-bit  \u00B7  1411 kbps"_s);
    // Taking the prefix off "mrl-" leaves no id to ask for, so the answer is none.
    EXPECT_FALSE(runTask(store.trackAudio(u"mrl-"_s)));
    store.configure(base(*server), kUser, u"wrong"_s);
    // The refused login gives no value instead of an error, and the id works without its prefix
    // too.
    EXPECT_FALSE(runTask(store.trackAudio(u"42"_s)));
}

TEST_F(StoreWithServer, FallbackLoginIsSentEncodedOnlyWhenSet) {
    auto server = startServer(kPing, /*tokenLogin=*/false);
    // No user name is configured, so the fallback login is used. Its password has an ampersand and
    // a space to show that it is encoded; it is sent as plain text, not as a token.
    MarluneServerStore guest(http, MrlFallbackLogin{u"guest"_s, u"p&w d"_s});
    guest.configure(base(*server), {}, {});
    ASSERT_TRUE(runTask(guest.request(u"ping"_s, {})));
    MarluneServerStore anonymous(http, MrlFallbackLogin{});
    anonymous.configure(base(*server), {}, {});
    ASSERT_TRUE(runTask(anonymous.request(u"ping"_s, {})));
    // The second line has neither "u" nor "p": an empty fallback sends no login at all, rather
    // than empty values.
    EXPECT_EQ(server->requests(),
              (QStringList{u"GET /rest/ping.view?u=guest&p=p%26w%20d&v=1.16.1&c=marlune-ios&f=json"_s,
                           u"GET /rest/ping.view?v=1.16.1&c=marlune-ios&f=json"_s}));
}

// Servers without token logins (a plain password database, LDAP) answer the token form with error
// 10 or 41: the same request goes once more with the password, and that server gets the password
// form from then on, in the store and in the connection test alike.
TEST_F(StoreWithServer, ServersWithoutTokenLoginsGetThePasswordFormForTheSession) {
    // The password form is "enc:" followed by the hex digits of the password's UTF-8 bytes.
    const QString hexPass = QString::fromLatin1(kPass.toUtf8().toHex());
    for (const int code : {10, 41}) {
        SCOPED_TRACE(code);
        // The form is learned per address and each round must start with the token form, so what
        // the round before learned is cleared.
        MrlLoginForms::resetForTesting();
        auto server = startServer(kPing, true, {u"--token-refusal"_s, QString::number(code)});
        MarluneServerStore typed(http, MrlFallbackLogin{});
        typed.configure(base(*server), kUser, kPass);
        const auto first = runTask(typed.request(u"ping"_s, {}));
        ASSERT_TRUE(first) << serverErrorText(first.error()).toStdString();
        EXPECT_EQ(first->serverVersion, u"0.9"_s);
        ASSERT_TRUE(runTask(typed.request(u"ping"_s, {})));
        const QStringList requests = server->requests();
        // Two calls make three requests: the token form that is refused, its repetition with the
        // password, and then the second call, which uses the password at once.
        ASSERT_EQ(requests.size(), 3);
        EXPECT_FALSE(queryItem(requests[0], u"t"_s).isEmpty());
        for (int i : {1, 2}) {
            EXPECT_EQ(queryItem(requests[i], u"p"_s), u"enc:"_s + hexPass);
            EXPECT_TRUE(queryItem(requests[i], u"t"_s).isEmpty());
        }
        // Media addresses carry the form the server takes.
        EXPECT_EQ(QUrlQuery(QUrl(typed.streamURL(u"7"_s))).queryItemValue(u"p"_s, QUrl::FullyDecoded),
                  u"enc:"_s + hexPass);
        // The hex text can be turned back into the password, so it must be on the list of texts
        // removed from logs, not just the password as typed.
        EXPECT_TRUE(RedactionSecretsBox::shared().secrets().contains(hexPass));

        // The connection test of the same server asks with the password at once.
        server->clearRequests();
        EXPECT_EQ(runTask(MarluneServerStore::testLogin(http, base(*server), kUser, kPass, {})),
                  (MrlLoginResult{u"0.9"_s, false}));
        // The list of requests was cleared just before, so a count of 1 shows that no token try
        // came first. The test call is static and has no store, so it must have found the learned
        // form in the shared state.
        EXPECT_EQ(server->requests().size(), 1);
        // A wrong password is still reported as such after the second try.
        const MrlLoginResult wrong =
            runTask(MarluneServerStore::testLogin(http, base(*server), kUser, u"nope"_s, {}));
        EXPECT_EQ(wrong, (MrlLoginResult{u"Wrong username or password"_s, true}));
    }

    // A new server's connection test learns it too, and a store made afterwards starts with it.
    MrlLoginForms::resetForTesting();
    auto ldap = startServer(kPing, true, {u"--token-refusal"_s, u"41"_s});
    EXPECT_EQ(runTask(MarluneServerStore::testLogin(http, base(*ldap), kUser, kPass, {})),
              (MrlLoginResult{u"0.9"_s, false}));
    // This server was not known yet, so the test call went through both forms.
    EXPECT_EQ(ldap->requests().size(), 2);
    MarluneServerStore later(http, MrlFallbackLogin{});
    later.configure(base(*ldap), kUser, kPass);
    // The new store has sent nothing itself. Building a cover address is enough to see which form
    // it starts with.
    EXPECT_EQ(QUrlQuery(QUrl(later.coverArtURL(u"c"_s))).queryItemValue(u"p"_s, QUrl::FullyDecoded),
              u"enc:"_s + hexPass);
}

// A server that does take tokens answers a real missing parameter with error 10 as well: the
// second try changes nothing it will be asked later.
TEST_F(StoreWithServer, ARealMissingParameterKeepsTheTokenForm) {
    // Code 10 is also the code of a server without token logins, so the store can't tell the two
    // apart from the first reply and has to try again.
    auto server = startServer(R"({"/rest/getSong.view": {"json": {"subsonic-response": {"status": "failed",
        "error": {"code": 10, "message": "Required parameter is missing."}}}}})");
    store.configure(base(*server), kUser, kPass);
    const auto reply = runTask(store.request(u"getSong"_s, {}));
    ASSERT_FALSE(reply);
    EXPECT_EQ(server->requests().size(), 2);
    // The password form is remembered when the second try succeeds. Here it failed with the same
    // error, so the token form stays for this address.
    EXPECT_EQ(MrlLoginForms::formFor(store.baseURL()), MrlLoginForm::token);
    EXPECT_FALSE(QUrlQuery(QUrl(store.streamURL(u"7"_s))).queryItemValue(u"t"_s).isEmpty());
}

// A server's message is shown as it comes, up to 300 characters.
TEST_F(StoreWithServer, LongServerMessagesAreCut) {
    const QString longMessage = QString(100000, u'x');
    const QByteArray routes = QByteArray::fromStdString(Json{
        {"/rest/ping.view",
         {{"json",
           {{"subsonic-response",
             {{"status", "failed"}, {"error", {{"code", 0}, {"message", longMessage}}}}}}}}},
        {"/short/rest/ping.view",
         {{"json",
           {{"subsonic-response", {{"status", "failed"}, {"error", {{"code", 0}, {"message", "Busy"}}}}}}}}}}
                                                            .dump());
    auto server = startServer(routes, /*tokenLogin=*/false);
    store.configure(base(*server), kUser, kPass);
    const auto reply = runTask(store.request(u"ping"_s, {}));
    ASSERT_FALSE(reply);
    const QString shown = serverErrorText(reply.error());
    // The cut text is as long as the limit with the ellipsis included: 299 characters and then the
    // ellipsis make 300.
    EXPECT_EQ(shown.size(), kMaxServerMessage);
    EXPECT_EQ(shown, QString(kMaxServerMessage - 1, u'x') + u'\u2026');
    const MrlLoginResult tested =
        runTask(MarluneServerStore::testLogin(http, base(*server), kUser, kPass, {}));
    EXPECT_EQ(tested, (MrlLoginResult{shown, true}));
    // A message under the limit comes through whole, with no ellipsis. The path prefix picks the
    // second route.
    EXPECT_EQ(runTask(MarluneServerStore::testLogin(http, base(*server) + u"/short"_s, kUser, kPass, {})),
              (MrlLoginResult{u"Busy"_s, true}));
}

// A home server configured with "http://" never answers https: its covers are asked over plain
// http at once, not after a TLS handshake that never ends.
TEST_F(StoreWithServer, CoversOfAServerConfiguredWithHttpAreAskedAsTheyAre) {
    // One directory holds the file the server hands out, the other the cache of the session, so a
    // cached image can't be mistaken for the served one.
    QTemporaryDir root, cache;
    QImage cover(8, 8, QImage::Format_RGB32);
    cover.fill(Qt::red);
    ASSERT_TRUE(cover.save(root.filePath(u"cover.png"_s)));
    FixtureServer server(
        FixtureServer::recordedServerScript(),
        FixtureServer::recordedServerArgs(root.path(), R"({"/rest/getCoverArt.view": {"file": "cover.png"}})")
            << u"--hold-tls"_s);
    ASSERT_TRUE(server.start());
    store.configure(u"127.0.0.1:%1"_s.arg(server.port()), kUser, kPass); // a bare address is http
    LogoSession logos(cache.path());
    // The size checked below shows that the image was fetched and decoded, not just that a request
    // was made.
    const auto image = runTask(loadRemoteImage(store.coverArtURL(u"al-1"_s), &logos));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(8, 8));
    const QStringList requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].startsWith(u"GET /rest/getCoverArt.view?"_s)) << requests[0].toStdString();
}

// --- Failures of the connection itself ---

struct SilentServer {
    // Port 0 lets the system pick a free port. One newConnection signal may stand for several
    // waiting connections, so they are taken in a loop. The lambda keeps a pointer to this object,
    // which therefore must stay where it is.
    SilentServer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (auto *socket = server.nextPendingConnection())
                sockets.emplace_back(socket); // accepted, never answered
        });
    }
    QTcpServer server;
    // Declared after the server, so the sockets are destroyed first. A pending connection is a
    // child of its server: in the other order the server would delete the sockets and these
    // pointers would delete them again.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
};

TEST_F(StoreWithServer, TransportFailuresHaveTheirOwnTexts) {
    // Listening for a moment finds a free port; closing it again leaves an address where
    // connections are refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Read before close(), since a closed server has no port to report.
    const QString refused = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
    closed.close();

    SilentServer silent;
    ASSERT_TRUE(silent.server.isListening());

    QTemporaryDir certDir;
    ASSERT_TRUE(FixtureServer::makeSelfSignedCertificate(certDir.path()));
    FixtureServer tls(FixtureServer::recordedServerScript(),
                      {u"--tls"_s, certDir.path() + u"/cert.pem"_s, certDir.path() + u"/key.pem"_s});
    ASSERT_TRUE(tls.start());

    // Only the silent server needs a short timeout; the others fail by themselves, and a short limit
    // there would turn a slow name lookup or handshake on a busy machine into "didn't answer in time".
    constexpr auto kGenerous = 60s;
    // The "invalid" top-level domain is reserved and never resolves, which gives a lasting unknown
    // host. The last server presents a certificate that no authority signed.
    const std::tuple<QString, QString, std::chrono::milliseconds> cases[] = {
        {refused, u"Nothing is listening at that address"_s, kGenerous},
        {u"http://marlune-library-test.invalid"_s, u"Can't find that server"_s, kGenerous},
        {u"http://127.0.0.1:%1"_s.arg(silent.server.serverPort()), u"The server didn't answer in time"_s,
         500ms},
        {u"https://127.0.0.1:%1"_s.arg(tls.port()), u"The server's certificate isn't trusted"_s, kGenerous},
    };
    for (const auto &[address, text, timeout] : cases) {
        SCOPED_TRACE(address.toStdString());
        store.setRequestTimeout(timeout);
        store.configure(address, kUser, kPass);
        const auto reply = runTask(store.request(u"ping"_s, {}));
        ASSERT_FALSE(reply);
        EXPECT_EQ(serverErrorText(reply.error()), text);
        // The connection test is static and does not see the store's timeout, so it gets the same
        // one as an argument. Both ways have to end in the same text.
        EXPECT_EQ(runTask(MarluneServerStore::testLogin(http, address, kUser, kPass, {}, timeout)),
                  (MrlLoginResult{text, true}));
    }
}

TEST_F(StoreWithServer, ConnectionTestTrimsTheUserAndReportsTheServer) {
    auto server = startServer(kPing);
    const QString address = base(*server);
    // The fixture accepts only the exact name, so success shows that the outer spaces and tabs
    // were removed before the token request was made. The space inside the name stays, as the
    // request line below shows.
    EXPECT_EQ(runTask(MarluneServerStore::testLogin(http, address, u" \t"_s + kUser + u"\t "_s, kPass, {})),
              (MrlLoginResult{u"0.9"_s, false}));
    EXPECT_EQ(runTask(MarluneServerStore::testLogin(http, address, kUser, u"wrong"_s, {})),
              (MrlLoginResult{u"Wrong username or password"_s, true}));
    EXPECT_TRUE(server->requests().first().startsWith(u"GET /rest/ping.view?u=dj%20a%2Bb&t="_s));
}

TEST(MarluneServerStore, ConnectionTestJudgesTheAnswer) {
    struct Case {
        HttpResponse response;
        MrlLoginResult result;
    };
    // HTTP 500 wins over an "ok" in the body, while 204 is accepted like 200. A failure without a
    // message gets a general text. A reply without a status passes as a success, with no version
    // to show.
    const Case cases[] = {
        {{500, {}, R"({"subsonic-response":{"status":"ok"}})"}, {u"Server answered HTTP 500"_s, true}},
        {{200, {}, "<html>router login</html>"}, {u"That address is not an Marlune Server"_s, true}},
        {{200, {}, R"({"subsonic-response":{"status":"failed"}})"}, {u"Server rejected the login"_s, true}},
        {{200,
          {},
          R"({"subsonic-response":{"status":"failed","error":{"code":50,"message":"Not allowed here"}}})"},
         {u"Not allowed here"_s, true}},
        {{200, {}, R"({"subsonic-response":{}})"}, {std::nullopt, false}},
        {{204, {}, R"({"subsonic-response":{"status":"ok","serverVersion":"1.2"}})"}, {u"1.2"_s, false}},
    };
    FakeHttpClient http;
    for (const Case &c : cases) {
        auto task = MarluneServerStore::testLogin(http, u"music.example.com"_s, u"alice"_s, u"pw"_s, {});
        ASSERT_EQ(http.pendingCount(), 1);
        // A connection test waits half as long by default as the 30 seconds of a page request.
        EXPECT_EQ(http.pending(0).timeout, 15s);
        http.respond(0, c.response);
        EXPECT_EQ(runTask(std::move(task)), c.result);
    }
    // An address of nothing but white space counts as none, with a different text from one that is
    // present but can't be parsed.
    EXPECT_EQ(runTask(MarluneServerStore::testLogin(http, u" \n "_s, u"alice"_s, u"pw"_s, {})),
              (MrlLoginResult{u"Enter a server address"_s, true}));
    EXPECT_EQ(runTask(MarluneServerStore::testLogin(http, u"http://exa mple.com"_s, u"alice"_s, u"pw"_s, {})),
              (MrlLoginResult{u"That address isn't valid"_s, true}));
    // The count matches the table, so the two bad addresses were turned away before anything was
    // sent.
    EXPECT_EQ(http.sent().size(), qsizetype(std::size(cases)));
}

TEST(MarluneServerStore, MediaLoginNeverReachesTheErrorLog) {
    FakeHttpClient http;
    // Held by a pointer so that it can be destroyed in the middle of the test, to see what its end
    // does to the shared list of secrets.
    auto store = std::make_unique<MarluneServerStore>(http, MrlFallbackLogin{u"guest"_s, u"fall&back"_s});
    store->configure(u"music.example.com"_s, u"alice"_s, u"pw"_s);
    const QStringList secrets = RedactionSecretsBox::shared().secrets();
    // The fallback password is listed both as typed and percent-encoded, because inside an address
    // it appears as "fall%26back" and a search for the typed form would miss it.
    for (const QString &secret :
         {store->access().stableSalt(), store->access().stableToken(), u"fall&back"_s, u"fall%26back"_s})
        EXPECT_TRUE(secrets.contains(secret)) << secret.toStdString();

    // The log is shared by the process, so entries of earlier tests are cleared before one is
    // counted.
    ErrorLog::shared().clear();
    ErrorLog::shared().log(u"library"_s, u"error"_s, u"could not play "_s + store->streamURL(u"42"_s));
    // The entry may not be there as soon as log() returns, so the test waits for it before reading
    // the first one.
    ASSERT_TRUE(waitUntil([] { return ErrorLog::shared().count() == 1; }));
    const QString line = ErrorLog::shared().entries().first().message;
    // The logged stream address carried the token and the salt of the media login. Together they
    // are enough to sign in, so neither may remain in the stored line.
    EXPECT_FALSE(line.contains(store->access().stableToken())) << line.toStdString();
    EXPECT_FALSE(line.contains(store->access().stableSalt())) << line.toStdString();

    // Destroying the store takes its fallback password off the shared list again, so secrets do
    // not pile up from stores that are gone.
    store.reset();
    for (const QString &secret : RedactionSecretsBox::shared().secrets())
        EXPECT_NE(secret, u"fall&back"_s);
    ErrorLog::shared().clear();
}

} // namespace
