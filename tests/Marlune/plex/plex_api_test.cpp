// The Plex API client: replies made into records, the choice and order of server routes, the
// status rules of the generic GET, which requests carry the token, which client a request goes
// through, and discovery against routes that refuse, stay silent or answer.
#include "PlexFixture.h"

#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/plex/PlexAPI.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Code = PlexError::Code;
using Conn = PlexAPI::Conn;

namespace {

// Malformed text throws here, before the function under test runs. Bodies handed to
// EXPECT_ANY_THROW must therefore be well-formed JSON, or the parser's own exception would satisfy
// the check.
Json parse(const char *text) {
    return Json::parse(text);
}

// Runs a fixture file through the same first step as a server reply. The album, playlist and track
// makers take the resulting records, not JSON, so a failure to decode surfaces here as an
// exception.
QList<PlexAPI::Meta> metadata(const QString &file) {
    return PlexAPI::metadataFrom(PlexFixture::file(file));
}

// Builds one entry of the account service's resource list. A Conn is written as address, local,
// relay, so {address, false, true} is a relayed route. The identifier and protocol are fixed
// because no test here compares them.
Json resource(const QString &name, const QString &provides, const QList<Conn> &connections) {
    Json conns = Json::array();
    // With no connections the key still holds an empty array. That matters: an entry with an empty
    // list decodes and is passed over when choosing, while an entry without the key fails the
    // whole reply.
    for (const Conn &c : connections)
        conns.push_back(Json{{"uri", c.uri}, {"local", c.local}, {"relay", c.relay}, {"protocol", "http"}});
    return Json{{"name", name}, {"provides", provides}, {"clientIdentifier", "abc"}, {"connections", conns}};
}

} // namespace

// MARK: Replies to records

TEST(PlexReplies, MusicLibrariesAreTheSectionsOfTypeArtistOnly) {
    // The type comparison is case-sensitive and the reply's order is kept. Library keys stay text,
    // since they go back into request paths.
    EXPECT_EQ(PlexAPI::librariesFrom(PlexFixture::file(u"sections.json"_s)),
              (QList<PlexLibrary>{{u"1"_s, u"Music"_s}, {u"7"_s, u"Live Recordings"_s}}))
        << "\"show\" and \"Artist\" sections are not music libraries";
    // A container without a Directory list is an empty library, but a reply without the container
    // is an error. The two must stay apart, or a foreign reply would look like a server with no
    // music.
    EXPECT_TRUE(PlexAPI::librariesFrom(parse(R"({"MediaContainer": {"size": 0}})")).isEmpty());
    EXPECT_THROW(PlexAPI::librariesFrom(parse(R"({"Directory": []})")), DecodingError);
}

// The subtitle joins whichever of artist and year are present: both give "artist · year", a lone
// year stands without the separator, and neither gives an empty text. QString compares null and
// empty as equal, so this does not tell the two apart. Without a thumb there is no URL at all,
// rather than one pointing at the bare server.
TEST(PlexReplies, AlbumsJoinArtistAndYearAndCarryArtworkWithTheToken) {
    const auto albums = PlexAPI::albumsFrom(metadata(u"albums.json"_s), u"http://10.0.0.5:32400"_s, u"tok"_s);
    const QList<PlexAlbum> expected{
        {u"201"_s, u"Blue Hours"_s, u"The Quiet Ones \u00B7 1999"_s,
         QUrl(u"http://10.0.0.5:32400/library/metadata/201/thumb/1700000000?X-Plex-Token=tok"_s)},
        {u"202"_s, u"Untitled Tapes"_s, u"2004"_s, std::nullopt},
        {u"203"_s, u"Loose Ends"_s, QString(), std::nullopt},
        {u"204"_s, u"Side B"_s, QString(), std::nullopt}, // an empty artist counts, a null year does not
    };
    EXPECT_EQ(albums, expected);
}

TEST(PlexReplies, PlaylistsCountTheirTracks) {
    const auto playlists = PlexAPI::playlistsFrom(metadata(u"playlists.json"_s), u"http://s"_s, u"t"_s);
    // Fatal on purpose: the lines below index the list, which must not happen past its end.
    ASSERT_EQ(playlists.size(), 3);
    // Only a count of exactly 1 takes the singular; 0 is plural like 12.
    EXPECT_EQ(playlists[0].subtitle, u"1 track"_s);
    EXPECT_EQ(playlists[1].subtitle, u"12 tracks"_s);
    EXPECT_EQ(playlists[2].subtitle, u"0 tracks"_s);
    EXPECT_EQ(playlists[0].thumbURL, std::nullopt) << "artwork only from \"thumb\"";
    EXPECT_EQ(playlists[1].thumbURL, QUrl(u"http://s/playlists/302/thumb?X-Plex-Token=t"_s));

    // A path with a space or a bar is encoded, not dropped.
    const auto spaced = PlexAPI::playlistsFrom(
        PlexAPI::metadataFrom(parse(
            R"({"MediaContainer": {"Metadata": [{"ratingKey": "9", "title": "x", "thumb": "/art/My Mix|1"}]}})")),
        u"http://s"_s, u"t"_s);
    ASSERT_EQ(spaced.size(), 1);
    ASSERT_TRUE(spaced[0].thumbURL);
    // Compared fully encoded because QUrl's default text form shows a space decoded, which would
    // hide whether it was escaped.
    EXPECT_EQ(spaced[0].thumbURL->toString(QUrl::FullyEncoded),
              u"http://s/art/My%20Mix%7C1?X-Plex-Token=t"_s);
}

// Records become tracks with the duration turned from milliseconds into seconds, so 245901 becomes
// 245.901. A track without a playable part is left out without failing the others. The artwork and
// part stay server paths; the server address and token are joined to them later by thumbURL and
// streamURL. Track 106 shows that absent fields stay unset instead of turning into 0.
TEST(PlexReplies, TracksPlayTheFirstPartOfTheFirstMediaAndSkipTheRest) {
    const QList<PlexTrack> expected{
        {u"101"_s, u"Morning"_s, u"The Quiet Ones"_s, u"Blue Hours"_s, 1, 180.0,
         u"/library/metadata/101/thumb"_s, u"/library/parts/101/file.mp3"_s},
        {u"102"_s, u"Noon"_s, u"Guest Singer"_s, u"Blue Hours"_s, 2, 245.901,
         u"/library/metadata/201/thumb"_s, u"/library/parts/102/file.flac"_s},
        // "No Media", "Empty Media" and "Parts Only Later" have no first part to play.
        {u"106"_s, u"Bare"_s, QString(), QString(), std::nullopt, std::nullopt, std::nullopt,
         u"/library/parts/106/file.mp3"_s},
    };
    EXPECT_EQ(PlexAPI::tracks(metadata(u"album_children.json"_s)), expected);
}

// JSON does not separate whole numbers from fractional ones, so a server may write 180000.0 or
// 1.999e3 for an integer. The value decides, not the spelling: 1.999e3 is 1999. Duration is still
// in milliseconds at this stage.
TEST(PlexReplies, WholeNumbersWrittenWithAFractionAreTheirNumbers) {
    const auto meta = PlexAPI::metadataFrom(parse(R"({"MediaContainer": {"Metadata": [{"ratingKey": "1",
        "title": "a", "duration": 180000.0, "year": 1.999e3, "index": 2.0, "leafCount": 12.0}]}})"));
    ASSERT_EQ(meta.size(), 1);
    EXPECT_EQ(meta[0].duration, 180000);
    EXPECT_EQ(meta[0].year, 1999);
    EXPECT_EQ(meta[0].index, 2);
    EXPECT_EQ(meta[0].leafCount, 12);
    // 1e300 is whole but fits no integer type, and -0.5 has a fraction. Both must be refused
    // before conversion: casting an out-of-range double is undefined in C++, and truncating -0.5
    // would quietly give index 0.
    for (const char *body :
         {R"({"MediaContainer": {"Metadata": [{"ratingKey": "1", "title": "a", "year": 1e300}]}})",
          R"({"MediaContainer": {"Metadata": [{"ratingKey": "1", "title": "a", "index": -0.5}]}})"})
        EXPECT_THROW(PlexAPI::metadataFrom(parse(body)), DecodingError) << body;
}

// Paths come from the server's data: joined as paths, none can send the request (and the token)
// to another host, whatever it holds.
TEST(PlexReplies, AServerPathNeverMovesTheRequestToAnotherHost) {
    // A missing slash is added between address and path. Without it, a path starting with "@"
    // would turn the host and port before it into user info and make its own text the host.
    // Backslashes are percent-encoded. The last case keeps its own query, gains the token after it
    // and loses its fragment. The token holds an "&" to show that it is encoded as %26 and stays
    // one value.
    const QString base = u"http://10.0.0.5:32400"_s;
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {u"/library/parts/1/file.mp3"_s,
         u"http://10.0.0.5:32400/library/parts/1/file.mp3?X-Plex-Token=t%26k"_s},
        {u"@evil.example/x"_s, u"http://10.0.0.5:32400/@evil.example/x?X-Plex-Token=t%26k"_s},
        {u"//evil.example/x"_s, u"http://10.0.0.5:32400//evil.example/x?X-Plex-Token=t%26k"_s},
        {u"http://evil.example/x"_s, u"http://10.0.0.5:32400/http://evil.example/x?X-Plex-Token=t%26k"_s},
        {u"\\\\evil.example\\x"_s, u"http://10.0.0.5:32400/%5C%5Cevil.example%5Cx?X-Plex-Token=t%26k"_s},
        {u"/photo/:/transcode?url=/a&w=64#top"_s,
         u"http://10.0.0.5:32400/photo/:/transcode?url=/a&w=64&X-Plex-Token=t%26k"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        PlexTrack track;
        track.thumbPath = c.path;
        track.partKey = c.path;
        // Artwork and stream addresses must follow the same joining rules, so both are held to one
        // expected text. Host, port and user info are also checked apart, which shows which piece
        // moved when the full comparison fails.
        for (const std::optional<QUrl> &url :
             {track.thumbURL(base, u"t&k"_s), track.streamURL(base, u"t&k"_s)}) {
            ASSERT_TRUE(url);
            EXPECT_EQ(url->host(), u"10.0.0.5"_s);
            EXPECT_EQ(url->port(), 32400);
            EXPECT_TRUE(url->userInfo().isEmpty());
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), c.expected);
        }
        // Album cards build their artwork address by another route than tracks, so the same paths
        // go through it too.
        PlexAPI::Meta card;
        card.ratingKey = u"1"_s;
        card.thumb = c.path;
        const auto cards = PlexAPI::albumsFrom({card}, base, u"t&k"_s);
        // value(0) gives a default album when the list is empty, so a missing card fails this
        // assertion instead of reading past the end.
        ASSERT_TRUE(cards.value(0).thumbURL);
        EXPECT_EQ(cards[0].thumbURL->toString(QUrl::FullyEncoded), c.expected);
    }
    // A server address with a path of its own keeps it in front.
    EXPECT_EQ(plexServerURL(u"https://host.example/plex/"_s, u"@x/y"_s, u"t"_s)->toString(),
              u"https://host.example/plex/@x/y?X-Plex-Token=t"_s);
    // An address that cannot serve as a web server gives no URL: here a file scheme, then a port
    // above the maximum of 65535. Callers have to handle the empty result.
    EXPECT_FALSE(plexServerURL(u"file:///etc"_s, u"/x"_s, u"t"_s));
    EXPECT_FALSE(plexServerURL(u"http://plex.local:99999"_s, u"/x"_s, u"t"_s));
}

// Decoding is all or nothing: a bad value is not skipped with its entry, so a partial list never
// passes for a full one. This differs from a track that merely lacks Media, which decodes and is
// dropped later. Once a Media entry exists, though, its Part list is required.
TEST(PlexReplies, OneValueOfTheWrongTypeFailsTheWholeReply) {
    const struct {
        const char *what;
        const char *body;
    } metadataCases[] = {
        {"fractional duration",
         R"({"MediaContainer": {"Metadata": [{"ratingKey": "1", "title": "a", "duration": 1.5}]}})"},
        {"numeric ratingKey", R"({"MediaContainer": {"Metadata": [{"ratingKey": 1, "title": "a"}]}})"},
        {"year as text",
         R"({"MediaContainer": {"Metadata": [{"ratingKey": "1", "title": "a", "year": "1999"}]}})"},
        {"media without Part",
         R"({"MediaContainer": {"Metadata": [{"ratingKey": "1", "title": "a", "Media": [{}]}]}})"},
        {"no MediaContainer", R"({"Metadata": []})"},
    };
    for (const auto &c : metadataCases)
        EXPECT_ANY_THROW(PlexAPI::metadataFrom(parse(c.body))) << c.what;

    // In turn: relay is missing, local is text instead of a boolean, connections is missing, and
    // the top level is an object where a list is expected.
    const char *resourceCases[] = {
        R"([{"name": "a", "provides": "server", "connections": [{"uri": "http://x", "local": true}]}])",
        R"([{"name": "a", "provides": "server", "connections": [{"uri": "http://x", "local": "true", "relay": false}]}])",
        R"([{"name": "a", "provides": "server"}])",
        R"({"resources": []})",
    };
    for (const char *body : resourceCases)
        EXPECT_ANY_THROW(PlexAPI::resourcesFrom(parse(body))) << body;
}

TEST(PlexReplies, TheFirstResourceProvidingServerWithARouteIsChosen) {
    const Conn route{u"http://a"_s, true, false};
    // Gives a name in both outcomes so they compare as plain text. No resource below may be called
    // "(none)".
    const auto choose = [](const Json &reply) {
        const auto chosen = PlexAPI::serverResource(PlexAPI::resourcesFrom(reply));
        return chosen ? chosen->name : u"(none)"_s;
    };
    // "tv" does not provide a server and "bare" has no route, so both are passed over. "home" is
    // the first that meets both conditions, and "later" is not considered although it does too.
    EXPECT_EQ(
        choose(Json::array({resource(u"tv"_s, u"player"_s, {route}), resource(u"bare"_s, u"server"_s, {}),
                            resource(u"home"_s, u"server"_s, {route, route}),
                            resource(u"later"_s, u"server"_s, {route})})),
        u"home"_s);
    // The provided roles are a comma-separated list, and "server" may stand anywhere in it. The
    // match is case-sensitive, so "Server" on the next line does not count.
    EXPECT_EQ(choose(Json::array({resource(u"multi"_s, u"client,server,player"_s, {route})})), u"multi"_s);
    EXPECT_EQ(choose(Json::array({resource(u"caps"_s, u"Server"_s, {route})})), u"(none)"_s);
}

TEST(PlexReplies, RoutesRankLocalThenRemoteThenRelayedKeepingReplyOrder) {
    const Conn relay{u"relay"_s, false, true}, remote{u"remote"_s, false, false},
        local{u"local"_s, true, false}, localRelay{u"local-relay"_s, true, true},
        remote2{u"remote2"_s, false, false};
    // The relay flag outweighs the local one: "local-relay" ranks with the relayed routes, not
    // with "local". Within a rank the reply's order holds, so remote stays before remote2 and
    // relay before local-relay. An unstable sort would break that.
    EXPECT_EQ(PlexAPI::rankedConnections({relay, remote, local, localRelay, remote2}),
              (QList<Conn>{local, remote, remote2, relay, localRelay}));
}

TEST(PlexReplies, WebSignInPageCarriesTheEncodedClientAndCode) {
    // The parameters follow "#?", so they belong to the fragment, which a browser keeps to itself
    // and the page reads. They need their own encoding: the "&" in the code becomes %26, or the
    // code would end at "AB".
    EXPECT_EQ(
        PlexAPI::webSignInURL(u"https://sign.example"_s, u"hbf-ios-1a2b"_s, u"AB&C"_s)->toString(),
        u"https://sign.example/auth#?clientID=hbf-ios-1a2b&code=AB%26C&context%5Bdevice%5D%5Bproduct%5D=Marlune"_s);
    EXPECT_EQ(PlexAPI::webSignInURL(QString(), u"id"_s, u"code"_s), std::nullopt) << "no page configured";
}

// MARK: Requests

TEST(PlexAPIClients, AccountRequestsUseTheSharedClientAndMediaServersTheirOwn) {
    FakeHttpClient account, media;
    // The host name in the configuration decides which client sends a request. Media servers are
    // written by number in these tests so that their addresses do not contain that name.
    PlexAPI api(account, media, PlexAPI::Config{u"http://localhost:9"_s});

    auto poll = api.pollPin(42, u"cid"_s);
    // The request is already pending before any event loop runs, so calling the method is enough
    // to send it.
    ASSERT_EQ(account.pendingCount(), 1);
    EXPECT_EQ(account.pending(0).url, QUrl(u"http://localhost:9/api/v2/pins/42"_s));
    EXPECT_EQ(account.pending(0).timeout, 8000ms);
    // Null means the header is absent, unlike the probe below, where it is present with an empty
    // value.
    EXPECT_TRUE(account.pending(0).header("X-Plex-Token").isNull());

    auto probe = api.isReachable(u"http://127.0.0.1:7"_s, u"cid"_s, QString());
    ASSERT_EQ(media.pendingCount(), 1);
    EXPECT_EQ(media.pending(0).url, QUrl(u"http://127.0.0.1:7/identity"_s));
    // A probe gets half the time of an ordinary request by default, since several routes may have
    // to be tried one after another.
    EXPECT_EQ(media.pending(0).timeout, 4000ms);
    EXPECT_TRUE(std::any_of(media.pending(0).headers.begin(), media.pending(0).headers.end(),
                            [](const auto &h) { return h.first == "X-Plex-Token" && h.second.isEmpty(); }))
        << "an empty token still adds the header";

    // A media server's address that happens to hold the account host name goes the shared way.
    auto odd = api.fetch(u"http://127.0.0.1:7/localhost/x"_s, u"cid"_s, u"t"_s, 8s);
    EXPECT_EQ(account.pendingCount(), 2);
    EXPECT_EQ(media.pendingCount(), 1);
}

TEST(PlexAPIClients, RoutesAreProbedOneAtATimeInRankOrderUntilOneAnswers) {
    FakeHttpClient account, media;
    PlexAPI api(account, media, PlexAPI::Config{u"http://localhost:9"_s});
    auto task = api.discoverServer(u"tok"_s, u"cid"_s);
    ASSERT_EQ(account.pendingCount(), 1);
    EXPECT_EQ(account.pending(0).header("X-Plex-Token"), "tok");
    // The reply deliberately lists the routes out of rank order. Probing in reply order would
    // start with the relay and fail the comparison below.
    const Json reply = Json::array({resource(u"Den"_s, u"server"_s,
                                             {{u"http://relay:1"_s, false, true},
                                              {u"http://remote:2"_s, false, false},
                                              {u"http://local:3"_s, true, false},
                                              {u"http://local-relay:4"_s, true, true}})});
    // Answering the resource request resumes the discovery, which then sends its first probe, so
    // one is pending when the loop below begins.
    account.respond(0, HttpResponse{200, {}, json::dump(reply)});

    HttpError refused;
    refused.networkError = QNetworkReply::ConnectionRefusedError;
    QStringList probed;
    // An answered probe leaves the pending list, so the next one is at index 0 again. The local
    // and remote routes are refused and the relay answers 401. An HttpError means nothing
    // answered; an HttpResponse ends the search whatever its status, which leaves the local relay
    // unprobed.
    for (const HttpResult &answer :
         {HttpResult(refused), HttpResult(refused), HttpResult(HttpResponse{401, {}, {}})}) {
        ASSERT_EQ(media.pendingCount(), 1) << "probes never overlap";
        probed << media.pending(0).url.toString();
        media.respond(0, answer);
    }
    EXPECT_EQ(media.pendingCount(), 0) << "no probe after the first that answers";
    EXPECT_EQ(probed, (QStringList{u"http://local:3/identity"_s, u"http://remote:2/identity"_s,
                                   u"http://relay:1/identity"_s}));
    const auto server = runTask(std::move(task));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->name, u"Den"_s);
    EXPECT_EQ(server->uri, u"http://relay:1"_s) << "a 401 to the probe still means the server is there";
}

TEST(PlexAPIClients, OnlyTheFirstServerIsTriedAndNoServerIsCannotFindHost) {
    FakeHttpClient account, media;
    PlexAPI api(account, media, PlexAPI::Config{u"http://localhost:9"_s});
    // Answers the account request, then fails exactly the given number of probes. Any further
    // probe would remain pending and break the count check, which is how trying a second server
    // would show.
    const auto discover = [&](const Json &reply, int failingProbes) {
        auto task = api.discoverServer(u"tok"_s, u"cid"_s);
        account.respond(0, HttpResponse{200, {}, json::dump(reply)});
        for (int i = 0; i < failingProbes; ++i)
            media.respond(0, HttpError{});
        EXPECT_EQ(media.pendingCount(), 0);
        return runTask(std::move(task));
    };
    // Server A has one route, so one failed probe ends the search although B is listed. A known
    // server without a working route is "cannot connect"; no usable server in the reply is "cannot
    // find", reached without a probe.
    const auto unreachable =
        discover(Json::array({resource(u"A"_s, u"server"_s, {{u"http://a"_s, true, false}}),
                              resource(u"B"_s, u"server"_s, {{u"http://b"_s, true, false}})}),
                 1);
    EXPECT_EQ(unreachable.error().code, Code::CannotConnectToHost);
    EXPECT_EQ(discover(Json::array({resource(u"tv"_s, u"player"_s, {{u"http://a"_s, true, false}})}), 0)
                  .error()
                  .code,
              Code::CannotFindHost);
    EXPECT_EQ(discover(Json::array(), 0).error().code, Code::CannotFindHost);
}

class PlexAPIHttpTest : public ::testing::Test {
protected:
    // A real client, new for each test because GoogleTest builds a fresh fixture object every
    // time. It outlives the PlexAPI objects in the test bodies that send through it.
    HttpClient http;
};

TEST_F(PlexAPIHttpTest, GenericGetFailsOnStatusesFrom400AndDecodesBelow) {
    PlexFixture media(Json{{"/ok", PlexFixture::answer(Json{{"a", 1}})},
                           {"/s399", PlexFixture::answer(Json{{"a", 2}}, 399)},
                           {"/s401", PlexFixture::answer(Json::object(), 401)},
                           {"/s403", PlexFixture::answer(Json::object(), 403)},
                           {"/s404", PlexFixture::answer(Json::object(), 404)},
                           {"/s500", PlexFixture::answer(Json::object(), 500)},
                           {"/text", Json{{"status", 200}, {"text", "<html>"}}}});
    ASSERT_TRUE(media.start());
    PlexAPI api(http, PlexAPI::Config{u"http://localhost:9"_s});
    // An unset error means success is expected. 399 and 401 sit on either side of the limit, 401
    // alone has its own code because it calls for signing in again, and "/text" has a good status
    // but a body that is not JSON.
    const struct {
        const char *path;
        std::optional<Code> error;
    } cases[] = {
        {"/ok", std::nullopt},
        {"/s399", std::nullopt},
        {"/s401", Code::UserAuthenticationRequired},
        {"/s403", Code::BadServerResponse},
        {"/s404", Code::BadServerResponse},
        {"/s500", Code::BadServerResponse},
        {"/text", Code::Decoding},
    };
    for (const auto &c : cases) {
        const auto result = runTask(api.fetch(media.base() + QLatin1String(c.path), u"cid"_s, u"tok"_s, 8s));
        // A success where an error was expected is turned into an unset value, so it is reported
        // as a mismatch and error() is not called on a result that holds none.
        if (c.error)
            EXPECT_EQ(result ? std::nullopt : std::optional(result.error().code), c.error) << c.path;
        else
            EXPECT_TRUE(result) << c.path;
    }
    // A space in the host makes the address invalid, and this is reported as such instead of as a
    // failed transfer.
    EXPECT_EQ(runTask(api.fetch(u"http://bad host/x"_s, u"cid"_s, u"tok"_s, 8s)).error().code, Code::BadURL);
}

// A large list is decoded on a worker thread: what arrives is the same as from a small reply.
TEST_F(PlexAPIHttpTest, ALargeTrackListDecodesAsASmallOneDoes) {
    Json metadata = Json::array();
    for (int i = 0; i < 2000; ++i)
        metadata.push_back(
            Json{{"ratingKey", std::to_string(i)},
                 {"title", "Track " + std::to_string(i)},
                 {"grandparentTitle", "Band"},
                 {"duration", 180000.0},
                 {"Media",
                  Json::array({Json{{"Part", Json::array({Json{{"key", "/p/" + std::to_string(i)}}})}}})}});
    const Json reply{{"MediaContainer", {{"Metadata", metadata}}}};
    // Guards the premise: if the threshold were raised above this reply's size, the test would
    // pass without using the worker thread.
    ASSERT_GT(qsizetype(reply.dump().size()), PlexAPI::kOffThreadBytes);
    // Both lists share one body, since albums and tracks are made from the same records. The
    // broken reply is valid JSON made large by spaces, with a number where a record belongs, so it
    // fails in decoding and not in parsing.
    PlexFixture media(
        Json{{"/library/metadata/9/children", Json{{"status", 200}, {"json", reply}}},
             {"/library/sections/4/all", Json{{"status", 200}, {"json", reply}}},
             {"/broken/library/metadata/9/children",
              Json{{"status", 200},
                   {"text", "{\"MediaContainer\": {\"Metadata\": [" + std::string(100000, ' ') + "1]}}"}}}});
    ASSERT_TRUE(media.start());
    PlexAPI api(http, PlexAPI::Config{u"http://localhost:9"_s});
    const auto tracks = runTask(api.albumTracks(media.base(), u"cid"_s, u"tok"_s, u"9"_s));
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(tracks) << tracks.error().description().toStdString();
    // The expected list comes from the same functions called directly here, so a difference can
    // only arise on the way through the transfer and the worker thread.
    EXPECT_EQ(*tracks, PlexAPI::tracks(PlexAPI::metadataFrom(reply)));
    EXPECT_EQ(tracks->size(), 2000);
    EXPECT_EQ(tracks->last().duration, 180.0);
    const auto albums = runTask(api.albums(media.base(), u"cid"_s, u"tok"_s, u"4"_s));
    ASSERT_TRUE(albums);
    EXPECT_EQ(*albums, PlexAPI::albumsFrom(PlexAPI::metadataFrom(reply), media.base(), u"tok"_s));
    const auto broken = runTask(api.albumTracks(media.base() + u"/broken"_s, u"cid"_s, u"tok"_s, u"9"_s));
    // The exception thrown while decoding must come back as an error result, not escape from the
    // worker.
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().code, Code::Decoding);
}

// Albums, playlists and track lists of a large library may pass the limit of other replies.
TEST_F(PlexAPIHttpTest, ListsMayRunPastTheLimitOfOtherReplies) {
    // The filler alone is as long as the standard limit, so the JSON around it takes the body
    // over. Its key is unknown to the decoder and ignored.
    const Json filler(std::string(HttpRequest::kStandardBodyBytes, 'x'));
    const Json track{{"ratingKey", "1"},
                     {"title", "Track"},
                     {"Media", Json::array({Json{{"Part", Json::array({Json{{"key", "/p/1"}}})}}})}};
    const Json big{{"MediaContainer", {{"filler", filler}, {"Metadata", Json::array({track})}}}};
    PlexFixture media(Json{{"/library/metadata/9/children", Json{{"status", 200}, {"json", big}}},
                           {"/library/sections/4/all", Json{{"status", 200}, {"json", big}}},
                           {"/playlists", Json{{"status", 200}, {"json", big}}},
                           {"/library/sections", Json{{"status", 200}, {"json", big}}}});
    ASSERT_TRUE(media.start());
    PlexAPI api(http, PlexAPI::Config{u"http://localhost:9"_s});
    const auto tracks = runTask(api.albumTracks(media.base(), u"cid"_s, u"tok"_s, u"9"_s));
    ASSERT_TRUE(tracks) << tracks.error().description().toStdString();
    EXPECT_EQ(tracks->size(), 1);
    const auto albums = runTask(api.albums(media.base(), u"cid"_s, u"tok"_s, u"4"_s));
    EXPECT_TRUE(albums) << albums.error().description().toStdString();
    const auto playlists = runTask(api.playlists(media.base(), u"cid"_s, u"tok"_s));
    EXPECT_TRUE(playlists) << playlists.error().description().toStdString();
    // The list of music libraries is short: the same size is refused there.
    const auto libraries = runTask(api.musicLibraries(media.base(), u"cid"_s, u"tok"_s));
    ASSERT_FALSE(libraries);
    // The refusal comes from the transfer, not from decoding. This body has no Directory list,
    // which would decode as an empty library, so size is the only thing that can make the call
    // fail.
    EXPECT_EQ(libraries.error().code, Code::Transport);
    EXPECT_TRUE(libraries.error().transport.tooLarge);
}

TEST_F(PlexAPIHttpTest, TheTokenGoesOnlyWithRequestsThatAreGivenOne) {
    PlexFixture media(
        Json{{"/identity", PlexFixture::answer(Json::object())},
             {"/library/sections", Json{{"status", 200}, {"json", PlexFixture::file(u"sections.json"_s)}}}});
    // The media server must be listening before the account routes are built, because its address,
    // port included, is written into the resource reply.
    ASSERT_TRUE(media.start());
    PlexFixture account(Json{
        {"/api/v2/pins?strong=true",
         PlexFixture::answer(Json{{"id", 77}, {"code", "WXYZ"}, {"expiresIn", 1800}}, 201)},
        {"/api/v2/pins/77", PlexFixture::answer(Json{{"id", 77}, {"authToken", nullptr}})},
        {"/api/v2/resources",
         PlexFixture::answer(Json::array({resource(u"Den"_s, u"server"_s, {{media.base(), true, false}})}))},
    });
    ASSERT_TRUE(account.start());
    PlexAPI api(http, PlexAPI::Config{account.localhostBase()});

    const auto pin = runTask(api.createPin(u"cid-1"_s));
    ASSERT_TRUE(pin) << pin.error().description().toStdString();
    EXPECT_EQ(pin->id, 77);
    EXPECT_EQ(pin->code, u"WXYZ"_s);
    EXPECT_EQ(pin->expiresIn, 1800);
    const auto poll = runTask(api.pollPin(77, u"cid-1"_s));
    ASSERT_TRUE(poll);
    // A null token is the normal answer while the user has not finished signing in, so it is an
    // unset value and not an error.
    EXPECT_EQ(poll->authToken, std::nullopt);
    const auto server = runTask(api.discoverServer(u"tok-9"_s, u"cid-1"_s));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->uri, media.base());
    ASSERT_TRUE(runTask(api.musicLibraries(server->uri, u"cid-1"_s, u"tok-9"_s)));

    // The requests come in call order: creating the pin, polling it, listing the resources. The
    // first two happen before there is a token, so they must not carry the header at all.
    const auto accountSeen = account.requests();
    ASSERT_EQ(accountSeen.size(), 3);
    EXPECT_EQ(accountSeen[0].method, u"POST"_s);
    EXPECT_FALSE(accountSeen[0].hasHeader(u"x-plex-token"_s));
    EXPECT_FALSE(accountSeen[1].hasHeader(u"x-plex-token"_s));
    EXPECT_EQ(accountSeen[2].path, u"/api/v2/resources?includeHttps=1&includeRelay=1"_s);
    EXPECT_EQ(accountSeen[2].headers.value(u"x-plex-token"_s), u"tok-9"_s);
    for (const PlexRequest &r : accountSeen) {
        EXPECT_EQ(r.headers.value(u"x-plex-client-identifier"_s), u"cid-1"_s);
        EXPECT_EQ(r.headers.value(u"accept"_s), u"application/json"_s);
        EXPECT_EQ(r.headers.value(u"x-plex-product"_s), u"Marlune"_s);
        EXPECT_EQ(r.headers.value(u"x-plex-device-name"_s), u"Marlune"_s);
        EXPECT_EQ(r.headers.value(u"x-plex-platform"_s), u"iOS"_s);
    }
    // The two are the probe made during discovery and the library list, and both carry the token.
    const auto mediaSeen = media.requests();
    ASSERT_EQ(mediaSeen.size(), 2);
    for (const PlexRequest &r : mediaSeen) {
        EXPECT_EQ(r.headers.value(u"x-plex-token"_s), u"tok-9"_s) << r.path.toStdString();
        EXPECT_FALSE(r.path.contains(u"tok-9"_s)) << "the token is a header, never part of an API address";
    }
}

TEST_F(PlexAPIHttpTest, TheTokenFollowsARedirectOnlyOnItsOwnServer) {
    // Serves the very path the redirect points to, so following it would succeed and leave a
    // recorded request instead of failing unnoticed.
    PlexFixture elsewhere(Json{{"/library/sections", PlexFixture::answer(Json::object())}});
    ASSERT_TRUE(elsewhere.start());
    // The first location is a bare path and resolves to the same server. The second has the same
    // host but another port, which already counts as another server.
    PlexFixture media(
        Json{{"/moved", Json{{"status", 301}, {"location", "/library/sections"}}},
             {"/away", Json{{"status", 302},
                            {"location", QString(elsewhere.base() + u"/library/sections"_s).toStdString()}}},
             {"/library/sections", Json{{"status", 200}, {"json", PlexFixture::file(u"sections.json"_s)}}}});
    ASSERT_TRUE(media.start());
    PlexAPI api(http, PlexAPI::Config{u"http://localhost:9"_s});

    ASSERT_TRUE(runTask(api.fetch(media.base() + u"/moved"_s, u"cid"_s, u"tok-9"_s, 8s)));
    const auto followed = media.requestsTo(u"/library/sections"_s);
    // Only the request after the redirect matches this path; the one to "/moved" is not counted.
    ASSERT_EQ(followed.size(), 1);
    EXPECT_EQ(followed[0].headers.value(u"x-plex-token"_s), u"tok-9"_s);

    // Qt itself would send every header of the request, the token among them, to the other server.
    const auto away = runTask(api.fetch(media.base() + u"/away"_s, u"cid"_s, u"tok-9"_s, 8s));
    ASSERT_FALSE(away);
    EXPECT_EQ(away.error().code, Code::Transport);
    EXPECT_TRUE(away.error().transport.otherServerRedirect);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(PlexAPIHttpTest, PinCreationDecodesWhateverTheStatus) {
    // The generic GET would report 429 as a bad server response. Here the body is decoded
    // regardless and lacks the id and code of a pin, so the error is a decoding one.
    PlexFixture account(
        Json{{"/api/v2/pins?strong=true",
              PlexFixture::answer(Json{{"errors", Json::array({Json{{"code", 1003}}})}}, 429)}});
    ASSERT_TRUE(account.start());
    PlexAPI api(http, PlexAPI::Config{account.localhostBase()});
    const auto pin = runTask(api.createPin(u"cid"_s));
    ASSERT_FALSE(pin);
    EXPECT_EQ(pin.error().code, Code::Decoding);
    EXPECT_EQ(pin.error().userMessage(),
              u"Couldn't load channels right now.\nPlease try again in a moment."_s);
}

TEST_F(PlexAPIHttpTest, DiscoveryPassesRefusedAndSilentRoutesToOneThatAnswers) {
    RefusedPort refused;
    SilentPort silent;
    PlexFixture relay(Json{{"/identity", PlexFixture::answer(Json::object(), 401)}});
    // Started first because the relay's port is known only once it listens, and the account reply
    // below contains it. The refused and silent ports have theirs from construction.
    ASSERT_TRUE(relay.start());
    // The second discovery finds only the refused route.
    PlexFixture account(
        Json{{"/api/v2/resources",
              Json::array({PlexFixture::answer(Json::array({resource(u"Den"_s, u"server"_s,
                                                                     {{relay.base(), false, true},
                                                                      {silent.base(), false, false},
                                                                      {refused.base(), true, false}})})),
                           PlexFixture::answer(Json::array(
                               {resource(u"Den"_s, u"server"_s, {{refused.base(), true, false}})}))})}});
    ASSERT_TRUE(account.start());
    PlexAPI::Config config{account.localhostBase()};
    config.probeTimeout = 2s; // what ends the silent route's probe
    PlexAPI api(http, config);

    // Ranking reverses the reply: the local route is refused, the remote one stays silent until
    // the timeout, then the relay answers 401, which is enough to choose it.
    const auto server = runTask(api.discoverServer(u"tok"_s, u"cid"_s));
    ASSERT_TRUE(server) << server.error().description().toStdString();
    EXPECT_EQ(server->uri, relay.base());
    // One connection shows that the silent route was really tried, and not tried again after its
    // timeout.
    EXPECT_EQ(silent.connections(), 1);
    EXPECT_EQ(relay.requestsTo(u"/identity"_s).size(), 1);

    // When no route answers, discovery says so.
    const auto none = runTask(api.discoverServer(u"tok"_s, u"cid"_s));
    ASSERT_FALSE(none);
    // The server was listed but its only route refused, so this is "cannot connect" and not
    // "cannot find".
    EXPECT_EQ(none.error().code, Code::CannotConnectToHost);
    EXPECT_EQ(none.error().userMessage(),
              u"Can't reach your provider.\nCheck your connection and try again."_s);
}
