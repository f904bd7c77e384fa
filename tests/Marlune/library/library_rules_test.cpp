// The personal library's pure rules: strict reply decoding, server addresses and logins, rows made
// from replies, songs as channels, titles and the audio-format line.
#include "Marlune/library/MrlLibrary.h"
#include "Marlune/library/MrlServerAccess.h"
#include "Marlune/library/SubEnvelope.h"

#include "TestEnvironment.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace Qt::StringLiterals;

namespace {

// With both of its fields empty, a server without a login of its own sends no user at all.
const MrlFallbackLogin kNoFallback{};
// Closes the login part of each request address. The tests compare it literally, so a change of
// its values or their order shows up here.
const QString kTail = u"v=1.16.1&c=marlune-ios&f=json"_s;

// Calls with the same arguments build equal but separate objects, which lets a test check that
// addresses depend only on the login. An empty user and password select the fallback.
MrlServerAccess server(const QString &user = u"alice"_s, const QString &pass = u"secret"_s,
                       MrlFallbackLogin fallback = {}) {
    return MrlServerAccess(u"http://10.0.0.5:4533"_s, user, pass, fallback);
}

QString queryValue(const QString &url, const QString &key) {
    return QUrlQuery(QUrl(url)).queryItemValue(key, QUrl::FullyDecoded);
}

// --- Reply format ---

TEST(SubEnvelope, DecodesStrictlyOrNotAtAll) {
    // Each case is a whole reply body, and readable says whether decoding gives a value. There is
    // no partial result: one wrong type under a known key, however deep, rejects the entire reply.
    struct Case {
        const char *name;
        const char *body;
        bool readable;
    };
    // Whole numbers may be written as fractions, so 1999.0 is read and 1999.5 is not. Both
    // 18446744073709551615 and 1e19 are whole but above the largest signed 64-bit value, about
    // 9.22e18, and are refused rather than wrapped. Unknown keys may hold any type.
    const Case cases[] = {
        {"empty response", R"({"subsonic-response":{}})", true},
        {"null response", R"({"subsonic-response":null})", false},
        {"missing response", R"({"other":{}})", false},
        {"top-level array", R"([{"subsonic-response":{}}])", false},
        {"not JSON", "<html>502</html>", false},
        {"status not text", R"({"subsonic-response":{"status":1}})", false},
        {"version not text", R"({"subsonic-response":{"serverVersion":1.16}})", false},
        {"count as string deep in an index",
         R"({"subsonic-response":{"artists":{"index":[{"name":"A","artist":[{"id":"1","albumCount":2},{"id":"2","albumCount":"3"}]}]}}})",
         false},
        {"whole fraction", R"({"subsonic-response":{"artist":{"album":[{"year":1999.0}]}}})", true},
        {"fraction", R"({"subsonic-response":{"artist":{"album":[{"year":1999.5}]}}})", false},
        {"beyond 64 bits", R"({"subsonic-response":{"song":{"duration":18446744073709551615}}})", false},
        {"huge float", R"({"subsonic-response":{"song":{"duration":1e19}}})", false},
        {"flag as number", R"({"subsonic-response":{"playlists":{"playlist":[{"marluneMix":1}]}}})", false},
        {"number as flag", R"({"subsonic-response":{"song":{"bitRate":true}}})", false},
        {"one object for a list", R"({"subsonic-response":{"album":{"song":{"id":"1"}}}})", false},
        {"null element in a list", R"({"subsonic-response":{"searchResult3":{"song":[null]}}})", false},
        {"text element in a list", R"({"subsonic-response":{"genres":{"genre":["Rock"]}}})", false},
        {"record as text", R"({"subsonic-response":{"error":"bad"}})", false},
        {"wrong type in a rarely read key",
         R"({"subsonic-response":{"searchResult3":{"song":[{"id":"1","transcodedSuffix":5}]}}})", false},
        {"unknown keys everywhere",
         R"({"x":1,"subsonic-response":{"status":"ok","openSubsonic":true,"type":["a"],
             "song":{"id":"1","starred":{"at":"now"},"replayGain":{"trackGain":-6.5}}}})",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeSubEnvelope(QByteArray(c.body)).has_value(), c.readable);
    }
}

TEST(SubEnvelope, NullIsAbsentAndWholeNumbersReadAsIntegers) {
    // Null counts as a missing member inside the response: marluneMix of p1 is absent, which
    // differs from the explicit false of p2, and artists is present while its index is not.
    const auto envelope = decodeSubEnvelope(R"({"subsonic-response":{
        "status":"ok",
        "playlists":{"playlist":[{"id":"p1","marluneMix":null,"songCount":12.0},{"id":"p2","marluneMix":false}]},
        "album":{"name":"No songs here"},
        "artists":{"index":null}}})");
    ASSERT_TRUE(envelope);
    const SubResponse &r = envelope->subsonicResponse;
    EXPECT_EQ(r.status, u"ok"_s);
    const QList<SubPlaylist> &playlists = *r.playlists->playlist;
    ASSERT_EQ(playlists.size(), 2);
    EXPECT_FALSE(playlists[0].marluneMix.has_value());
    // The reply says 12.0, which is stored as the integer 12.
    EXPECT_EQ(playlists[0].songCount, 12);
    EXPECT_EQ(playlists[1].marluneMix, false);
    ASSERT_TRUE(r.album);
    EXPECT_FALSE(r.album->song.has_value()); // an absent list, not an empty one
    ASSERT_TRUE(r.artists);
    EXPECT_FALSE(r.artists->index.has_value());
}

TEST(SubEnvelope, StatusBodyGivesCountsOnlyWithTracks) {
    struct Case {
        const char *body;
        // No counts stands for two outcomes: a body that doesn't decode, and one that decodes but
        // has no tracks. Missing artists or albums become 0 and don't make the counts invalid.
        std::optional<MrlCounts> counts;
    };
    const Case cases[] = {
        {R"({"tracks":10})", MrlCounts{10, 0, 0}},
        {R"({"tracks":1234,"artists":56,"albums":78,"extra":"x"})", MrlCounts{1234, 56, 78}},
        {R"({"artists":5,"albums":2})", std::nullopt},
        {R"({"tracks":"10"})", std::nullopt},
        {R"({"tracks":10,"albums":2.5})", std::nullopt},
        {"<html><body>Bad gateway</body></html>", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        const auto status = decodeStatusResp(QByteArray(c.body));
        // Folds both steps into one optional, so that an unreadable body and a body without tracks
        // compare equal to nullopt.
        EXPECT_EQ(status ? countsFromStatus(*status) : std::nullopt, c.counts);
    }
}

// --- Addresses and logins ---

TEST(ServerAccess, NormalizesTheAddress) {
    const std::pair<QString, QString> cases[] = {
        {u"  https://music.example.com:4533///  "_s, u"https://music.example.com:4533"_s},
        {u"\n192.168.1.20:4533\t"_s, u"http://192.168.1.20:4533"_s},
        {u"10.0.0.5"_s, u"http://10.0.0.5"_s},
        {u"music.example.com/"_s, u"https://music.example.com"_s},
        {u"HTTP://Music.example.com"_s, u"https://HTTP://Music.example.com"_s},
        {u"\u0663host"_s, u"http://\u0663host"_s}, // a digit of another script
        {u"/"_s, u"https:"_s},
        {u"   "_s, QString()},
    };
    for (const auto &[given, expected] : cases) {
        SCOPED_TRACE(given.toStdString());
        EXPECT_EQ(normalizeServerURL(given), expected);
    }
}

TEST(ServerAccess, EncodesEverythingButLettersMarksAndDigits) {
    // What is encoded is turned into its UTF-8 bytes, so the one note symbol becomes four escapes.
    // Even "-", ".", "_" and "~", which a query could carry as they are, are escaped, while
    // accented letters, combining marks and digits of other scripts pass through.
    const std::pair<QString, QString> cases[] = {
        {u"a b+c"_s, u"a%20b%2Bc"_s},
        {u"Rock & Roll"_s, u"Rock%20%26%20Roll"_s},
        {u"Jos\u00E9"_s, u"Jos\u00E9"_s},
        {u"e\u0301\u0663"_s, u"e\u0301\u0663"_s},
        {u"x=1/y?#"_s, u"x%3D1%2Fy%3F%23"_s},
        {u"mix-01.b_c~"_s, u"mix%2D01%2Eb%5Fc%7E"_s},
        {u"\U0001F3B5"_s, u"%F0%9F%8E%B5"_s},
        {QString(QChar(0xD800)) + u"a"_s, QString(QChar(0xD800)) + u"a"_s}, // not UTF-8: unchanged
    };
    for (const auto &[given, expected] : cases) {
        SCOPED_TRACE(expected.toStdString());
        EXPECT_EQ(mrlQueryEncoded(given), expected);
    }
}

TEST(ServerAccess, LoginQueryUsesTheTokenOrTheFallback) {
    // The published example of the token login: MD5("sesame" + "c19b2d").
    EXPECT_EQ(md5Hex(u"sesamec19b2d"_s), u"26719a1196d2a940705a59634eb18eab"_s);
    // The token is the MD5 of the password followed by the salt, and the salt travels beside it so
    // that the server can repeat the sum. The password itself is not in the query.
    EXPECT_EQ(serverAuthQuery(u"alice"_s, u"sesame"_s, u"c19b2d"_s, kNoFallback),
              u"u=alice&t=26719a1196d2a940705a59634eb18eab&s=c19b2d&"_s + kTail);
    // A user without a password still logs in with a token: the MD5 of the salt alone.
    EXPECT_EQ(serverAuthQuery(u"a b+c"_s, {}, u"c19b2d"_s, kNoFallback),
              u"u=a%20b%2Bc&t="_s + md5Hex(u"c19b2d"_s) + u"&s=c19b2d&"_s + kTail);
    // Empty login: the fallback with a plain password, encoded so "&" cannot cut it short.
    const MrlFallbackLogin fallback{u"guest"_s, u"p&w d"_s};
    // The fallback sends neither token nor salt. Left raw, "p&w d" would end the password after
    // "p"; encoded it is "p%26w%20d".
    EXPECT_EQ(serverAuthQuery({}, {}, u"c19b2d"_s, fallback), u"u=guest&p=p%26w%20d&"_s + kTail);
    // With neither login the query has no user item and starts directly with the version.
    EXPECT_EQ(serverAuthQuery({}, {}, u"c19b2d"_s, kNoFallback), kTail);
}

TEST(ServerAccess, SaltsAreFreshHexAndMediaAddressesStable) {
    // Two calls in a row must differ, and each salt is 16 lower-case hex digits, that is 64 bits.
    const QString a = randomSalt(), b = randomSalt();
    EXPECT_NE(a, b);
    for (const QString &salt : {a, b})
        EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{16}$"_s).match(salt).hasMatch()) << salt.toStdString();

    const MrlServerAccess access = server();
    const QString stream = access.streamURL(u"song 1"_s);
    // Two separately built objects give the same address for the same song, so its salt can't be
    // random: a fresh one would change the address each time, and anything that compares or stores
    // addresses would see a new one.
    EXPECT_EQ(stream, server().streamURL(u"song 1"_s));
    EXPECT_TRUE(stream.startsWith(u"http://10.0.0.5:4533/rest/stream.view?u=alice&t="_s))
        << stream.toStdString();
    EXPECT_TRUE(stream.endsWith(u"&format=raw&id=song%201"_s)) << stream.toStdString();
    EXPECT_EQ(queryValue(stream, u"s"_s), access.stableSalt());
    // The address carries the same kind of token as other requests, only made with the stable
    // salt.
    EXPECT_EQ(queryValue(stream, u"t"_s), md5Hex(u"secret"_s + access.stableSalt()));
    // Another password gives another address, because it changes the token.
    EXPECT_NE(server(u"alice"_s, u"other"_s).streamURL(u"song 1"_s), stream);

    EXPECT_TRUE(access.coverArtURL(u"al-1"_s).endsWith(u"&f=json&id=al%2D1"_s));
    // An empty result means there is nothing to fetch: either no cover id was given or, as in the
    // next two checks, no server is set. Callers get an empty text instead of half an address.
    EXPECT_EQ(access.coverArtURL({}), QString());
    EXPECT_EQ(MrlServerAccess().streamURL(u"1"_s), QString());
    EXPECT_EQ(MrlServerAccess().coverArtURL(u"1"_s), QString());

    const MrlServerAccess guest = server({}, {}, {u"guest"_s, u"pw"_s});
    EXPECT_EQ(guest.streamURL(u"7"_s),
              u"http://10.0.0.5:4533/rest/stream.view?u=guest&p=pw&"_s + kTail + u"&format=raw&id=7"_s);
    // The fallback logs in with its plain password, so there is no token to derive, and its media
    // addresses are stable without one.
    EXPECT_TRUE(guest.stableToken().isEmpty());
}

TEST(ServerAccess, ComposedAddressMustBeHttpWithAHost) {
    EXPECT_TRUE(parseServerURL(u"http://10.0.0.5/rest/ping.view?u=Jos\u00E9"_s));
    // This is what the address "/" leads to: it normalizes to "https:", and the composed address
    // has no host.
    EXPECT_FALSE(parseServerURL(u"https:/rest/ping.view"_s));
    EXPECT_FALSE(parseServerURL(u"http://exa mple.com/rest/ping.view"_s));
}

// --- Songs as channels ---

TEST(SongChannel, MakesPlayableChannels) {
    const MrlServerAccess access = server();
    SubSong song;
    song.id = u"42"_s;
    song.title = u"03 - Blue"_s;
    song.artist = u"Band"_s;
    song.album = u"Colours"_s;
    song.coverArt = u"al-9"_s;

    // The last argument switches the removal of the track number: with true "03 - Blue" becomes
    // "Blue", with false the title stays whole.
    const Channel stripped = songChannel(song, access, true);
    EXPECT_EQ(stripped.id, u"mrl-42"_s);
    EXPECT_EQ(stripped.name, u"Blue"_s);
    // Artist and album are joined by a middle dot with two spaces on each side; when only one of
    // them is there, it stands alone without the dot.
    EXPECT_EQ(stripped.catName, u"Band  \u00B7  Colours"_s);
    EXPECT_EQ(stripped.logo, access.coverArtURL(u"al-9"_s));
    EXPECT_EQ(stripped.url, access.streamURL(u"42"_s));
    EXPECT_EQ(songChannel(song, access, false).name, u"03 - Blue"_s);

    // Its id, title, artist and cover are left unset. The channel is still made, with "(unknown)"
    // as its name and an address that ends in an empty id.
    SubSong bare;
    bare.album = u"Only Album"_s;
    const Channel unknown = songChannel(bare, access, true);
    EXPECT_EQ(unknown.id, u"mrl-"_s);
    EXPECT_EQ(unknown.name, u"(unknown)"_s);
    EXPECT_EQ(unknown.catName, u"Only Album"_s);
    EXPECT_TRUE(unknown.url.endsWith(u"&format=raw&id="_s));
    EXPECT_EQ(unknown.logo, QString()); // no cover and no id

    SubSong noCover;
    noCover.id = u"7"_s;
    // A title that is present but empty is not the same as a missing one: the name stays empty
    // here and doesn't become "(unknown)".
    noCover.title = QString();
    // Without a cover id the song's own id is used to ask for the cover.
    EXPECT_EQ(songChannel(noCover, access, true).logo, access.coverArtURL(u"7"_s));
    EXPECT_EQ(songChannel(noCover, access, true).name, QString());
    EXPECT_EQ(songChannel(noCover, MrlServerAccess(), true).url, QString());
}

TEST(SongChannel, StripsOnlyAShortTrackNumberPrefix) {
    // One to three digits are dropped together with the hyphen if whitespace follows it and some
    // text is left. So "1-Intro" stays for lack of a space, "2024 - Live" because four digits look
    // like a year, and "07 - " because nothing would remain. Whitespace before the hyphen is
    // optional, digits of other scripts count, and the end of the title is not trimmed.
    const std::pair<QString, QString> cases[] = {
        {u"01 - Intro"_s, u"Intro"_s},
        {u"7-\tSeven"_s, u"Seven"_s},
        {u"123  -  Spaced "_s, u"Spaced "_s},
        {u"\u0661\u0662 - Arabic digits"_s, u"Arabic digits"_s},
        {u"1-Intro"_s, u"1-Intro"_s},
        {u"2024 - Live"_s, u"2024 - Live"_s},
        {u"07 - "_s, u"07 - "_s},
        {u"Track 01 - Intro"_s, u"Track 01 - Intro"_s},
    };
    for (const auto &[title, expected] : cases) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_EQ(stripTrackNumberPrefix(title), expected);
    }
}

TEST(SongChannel, RefreshKeepsTheSongAndItsCoverIdWithCurrentAddresses) {
    // A different host and password, so that both addresses of the saved channel are out of date
    // under the current login.
    const MrlServerAccess old(u"http://old.example.com"_s, u"alice"_s, u"before"_s, {});
    const MrlServerAccess current = server();
    const Channel saved{u"mrl-42"_s, u"Blue"_s, old.coverArtURL(u"al-9"_s), u"Band"_s,
                        old.streamURL(u"42"_s)};

    // The song id is taken from the channel id behind "mrl-", and the cover id from the id item in
    // the old logo address. Both addresses are then composed anew, while id, name and category
    // stay.
    const Channel refreshed = refreshedChannel(saved, current);
    // The extra parentheses keep the commas within the braces from being read as separators of the
    // macro's arguments.
    EXPECT_EQ(refreshed, (Channel{u"mrl-42"_s, u"Blue"_s, current.coverArtURL(u"al-9"_s), u"Band"_s,
                                  current.streamURL(u"42"_s)}));

    Channel noCoverId = saved;
    // The address ends in an id item without a value, so no cover id can be read from it and the
    // song's id 42 takes its place. A logo that is no address at all is treated alike.
    noCoverId.logo = u"http://old.example.com/rest/getCoverArt.view?u=a&id"_s;
    EXPECT_EQ(refreshedChannel(noCoverId, current).logo, current.coverArtURL(u"42"_s));
    noCoverId.logo = u"not a url at all %%"_s;
    EXPECT_EQ(refreshedChannel(noCoverId, current).logo, current.coverArtURL(u"42"_s));

    // A channel whose id lacks the "mrl-" prefix doesn't come from the library and is returned
    // unchanged.
    const Channel radio{u"rb-1"_s, u"Radio"_s, u"logo"_s, u"News"_s, u"http://radio/stream"_s};
    EXPECT_EQ(refreshedChannel(radio, current), radio);
    // Without a server there is nothing to compose, so the saved addresses are kept instead of
    // being emptied.
    EXPECT_EQ(refreshedChannel(saved, MrlServerAccess()), saved);
}

// --- Rows ---

SubResponse responseOf(const char *body) {
    auto envelope = decodeSubEnvelope(QByteArray(body));
    EXPECT_TRUE(envelope) << body;
    // An unreadable body has already been recorded as a failure; the empty response lets the test
    // go on without reading an optional that has no value.
    return envelope ? envelope->subsonicResponse : SubResponse{};
}

TEST(LibraryRows, GenresDropBlanksAndSortByScalarValueStably) {
    // Eleven entries go in and nine come out: the blank name and the entry without a name are
    // dropped. Case is ignored in sorting, so "Pop" and "pop" are equal and stay in the order
    // sent.
    const SubResponse r = responseOf(R"({"subsonic-response":{"genres":{"genre":[
        {"value":"rock","songCount":3},{"value":"Ambient","albumCount":1},{"value":" "},{"songCount":9},
        {"value":"Jazz"},{"value":"\uD835\uDC00"},{"value":"\uFF21"},
        {"value":"Pop","songCount":1},{"value":"pop","songCount":2},{"value":"e\u0301"},{"value":"\u00e9"}]}}})");
    // std::get throws if the rows are of another kind, so this line also checks that the reply
    // part chosen gives genres.
    const auto genres = std::get<QList<MrlGenre>>(rowsFromResponse(r, MrlReplyPart::genres, server(), true));
    QStringList names;
    for (const MrlGenre &g : genres)
        names << g.name;
    // Fullwidth "a" (U+FF41) sorts before mathematical bold "A" (U+1D400), as scalar values order
    // them (UTF-16 units would not); e + combining acute equals é after normalisation and keeps
    // the server's order, as do "Pop" and "pop".
    EXPECT_EQ(names, (QStringList{u"Ambient"_s, u"Jazz"_s, u"Pop"_s, u"pop"_s, u"rock"_s, u"e\u0301"_s,
                                  u"\u00e9"_s, u"\uFF21"_s, u"\U0001D400"_s}));
    // The numbers are songs first, then albums; a count missing from the reply is 0.
    EXPECT_EQ(genres[0], (MrlGenre{u"Ambient"_s, 0, 1}));
    EXPECT_EQ(genres[4], (MrlGenre{u"rock"_s, 3, 0}));
}

TEST(LibraryRows, MixesAreMarkedOrNamedSo) {
    // Either sign is enough: mix-1 is taken for its id although its mark is false, and p-2 for its
    // mark. "Plain" has neither, and "Mix-4" fails because the id is compared with its case.
    const SubResponse r = responseOf(R"({"subsonic-response":{"playlists":{"playlist":[
        {"id":"mix-1","name":"Daily","marluneMix":false,"comment":"Fresh","songCount":12},
        {"id":"p-2","name":"Marked","marluneMix":true,"coverArt":"c2"},
        {"id":"p-3","name":"Plain"},
        {"id":"Mix-4","name":"Case matters"}]}}})");
    const MrlServerAccess access = server();
    const auto mixes = std::get<QList<MrlMix>>(rowsFromResponse(r, MrlReplyPart::mixes, access, true));
    ASSERT_EQ(mixes.size(), 2);
    // A mix without a cover of its own asks for one by its own id, as songs and albums do; p-2
    // uses its cover id c2.
    EXPECT_EQ(mixes[0], (MrlMix{u"mix-1"_s, u"Daily"_s, u"Fresh"_s, 12, access.coverArtURL(u"mix-1"_s)}));
    EXPECT_EQ(mixes[1], (MrlMix{u"p-2"_s, u"Marked"_s, QString(), 0, access.coverArtURL(u"c2"_s)}));
}

TEST(LibraryRows, AlbumsArtistsAndSongsKeepServerOrderAndDefaults) {
    // The artists are nested in index groups, which are flattened in the order sent: B comes
    // before C and is not sorted, and group A without artists adds nothing.
    const SubResponse r = responseOf(R"({"subsonic-response":{
        "artists":{"index":[{"name":"B","artist":[{"id":"b1","name":"Bee","albumCount":2}]},
                            {"name":"A"},{"name":"C","artist":[{"id":"c1"}]}]},
        "albumList2":{"album":[{"id":"a1","name":"One","artist":"Bee","coverArt":"cov"},{"id":"a2"},{"name":"Lost"}]},
        "album":{}}})");
    const MrlServerAccess access = server();
    EXPECT_EQ(std::get<QList<MrlArtist>>(rowsFromResponse(r, MrlReplyPart::artistIndex, access, true)),
              (QList<MrlArtist>{{u"b1"_s, u"Bee"_s, 2}, {u"c1"_s, QString(), 0}}));
    // The second album has no cover id and falls back to its own id. The third has neither, so its
    // cover address is empty, but the album itself is kept.
    EXPECT_EQ(std::get<QList<MrlAlbum>>(rowsFromResponse(r, MrlReplyPart::albumList, access, true)),
              (QList<MrlAlbum>{{u"a1"_s, u"One"_s, u"Bee"_s, access.coverArtURL(u"cov"_s)},
                               {u"a2"_s, QString(), QString(), access.coverArtURL(u"a2"_s)},
                               {QString(), u"Lost"_s, QString(), QString()}}));
    // Absent members and lists are empty rows, not failures.
    EXPECT_EQ(rowsCount(rowsFromResponse(r, MrlReplyPart::albumSongs, access, true)), 0);
    // The reply has no search result at all, yet the rows are still of the songs kind, so code
    // that picks the list by kind gets an empty one and not the wrong type.
    EXPECT_EQ(rowsKind(rowsFromResponse(r, MrlReplyPart::searchedSongs, access, true)), MrlRowsKind::songs);
    EXPECT_EQ(rowsCount(rowsFromResponse(r, MrlReplyPart::mixes, access, true)), 0);
    // Without a server the albums are still read; only their cover addresses are empty.
    EXPECT_EQ(
        std::get<QList<MrlAlbum>>(rowsFromResponse(r, MrlReplyPart::albumList, MrlServerAccess(), true))[0]
            .coverURL,
        QString());
}

TEST(LibraryRows, NextPageDropsAlbumsAlreadyShown) {
    // The set is both read and extended by the call, so the same set can be handed on from page to
    // page.
    QSet<QString> shown{u"a"_s, u"b"_s};
    const QList<MrlAlbum> page{{u"b"_s, {}, {}, {}},
                               {u"c"_s, {}, {}, {}},
                               {u"c"_s, {}, {}, {}},
                               {u"a"_s, {}, {}, {}},
                               {u"d"_s, {}, {}, {}}};
    // Albums are compared with the set as it was before this page: "b" and "a" are dropped, but
    // "c" comes twice in the same page and both stay. The set takes in the new ids only for the
    // pages after it.
    const QList<MrlAlbum> kept = unseenAlbums(page, shown);
    QStringList ids;
    for (const MrlAlbum &a : kept)
        ids << a.id;
    EXPECT_EQ(ids, (QStringList{u"c"_s, u"c"_s, u"d"_s}));
    EXPECT_EQ(shown, (QSet<QString>{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
}

// --- Titles and texts ---

TEST(LibraryTexts, TitlesCarryLocaleGroupedCounts) {
    // Holds the default locale of the process to put it back at the end, since the grouping of the
    // counts depends on it.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    using K = MrlDest::Kind;
    // The order is tracks, artists, albums, so songs show 12, artists 1,234 and albums 0.
    const MrlCounts counts{12, 1234, 0};
    EXPECT_EQ(destTitle(MrlDest::list(K::artists), std::nullopt), u"Artists"_s);
    EXPECT_EQ(destTitle(MrlDest::list(K::artists), counts), u"Artists (1,234)"_s);
    // A count of 0 adds no suffix, just as if no counts were known.
    EXPECT_EQ(destTitle(MrlDest::list(K::albums), counts), u"Albums"_s);
    EXPECT_EQ(destTitle(MrlDest::list(K::songs), counts), u"Songs (12)"_s);
    // Recently Added lists albums but carries no count, even when counts are there.
    EXPECT_EQ(destTitle(MrlDest::list(K::recent), counts), u"Recently Added"_s);
    // An empty name falls back to a general title for an artist or album page; a genre without a
    // name keeps an empty title.
    EXPECT_EQ(destTitle(MrlDest::artist(u"1"_s, {}), counts), u"Albums"_s);
    EXPECT_EQ(destTitle(MrlDest::album(u"1"_s, {}), counts), u"Album"_s);
    EXPECT_EQ(destTitle(MrlDest::album(u"1"_s, u"Blue"_s), counts), u"Blue"_s);
    EXPECT_EQ(destTitle(MrlDest::genre({}), counts), QString());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The suffix brings its own leading space, so it can be put straight behind a title.
    EXPECT_EQ(countSuffix(1234567), u" (1.234.567)"_s);
    QLocale::setDefault(saved);
}

TEST(LibraryTexts, SearchKindFollowsThePage) {
    using K = MrlDest::Kind;
    EXPECT_EQ(MrlDest::list(K::artists).searchKind(), MrlSearchKind::artists);
    // The search follows the kind of rows a page shows: an artist's page lists albums, so it
    // searches albums and not artists.
    for (const MrlDest &d :
         {MrlDest::artist(u"1"_s, u"A"_s), MrlDest::list(K::albums), MrlDest::list(K::recent)})
        EXPECT_EQ(d.searchKind(), MrlSearchKind::albums);
    // Pages that match neither artists nor albums search songs, including genres and mixes, which
    // have no search kind of their own.
    for (const MrlDest &d : {MrlDest::list(K::songs), MrlDest::list(K::genres), MrlDest::list(K::mixes),
                             MrlDest::album(u"1"_s, {}), MrlDest::genre(u"Rock"_s), MrlDest::mix(u"m"_s, {})})
        EXPECT_EQ(d.searchKind(), MrlSearchKind::songs);
    EXPECT_EQ(searchPrompt(MrlSearchKind::albums), u"Search albums"_s);
    EXPECT_EQ(searchResultsTitle(MrlSearchKind::artists), u"Artist results"_s);
}

TEST(TrackAudio, FormatLineNamesCodecRateDepthBitrateAndSurround) {
    struct Case {
        // The fields are codec, bitrate in kbps, sample rate in Hz, bit depth, channels and the
        // codec the server converts to, if there is one.
        MrlTrackAudio audio;
        QString line;
    };
    // A value of 0 is unknown and its part is left out along with its separator. Channels appear
    // for the six of surround sound but not for mono or stereo, and a conversion is shown as an
    // arrow behind the codec.
    const Case cases[] = {
        {{u"flac"_s, 1411, 44100, 16, 2, std::nullopt},
         u"FLAC  \u00B7  44.1 kHz  \u00B7  16-bit  \u00B7  1411 kbps"_s},
        {{u"flac"_s, 320, 44100, 16, 2, u"mp3"_s},
         u"FLAC \u2192 MP3  \u00B7  44.1 kHz  \u00B7  16-bit  \u00B7  320 kbps"_s},
        {{u"aac"_s, 256, 0, 0, 2, std::nullopt}, u"AAC  \u00B7  256 kbps"_s},
        {{u"aac"_s, 256, 0, 0, 6, std::nullopt}, u"AAC  \u00B7  256 kbps  \u00B7  6ch"_s},
        {{u"Opus"_s, 0, 48000, 0, 1, std::nullopt}, u"Opus  \u00B7  48 kHz"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.audio.formatLine(), c.line);

    // The version at the end of a WMA name is dropped and case doesn't matter there. Opus and
    // Vorbis are shown with one capital letter, while the other names are put in upper case as
    // they stand.
    const std::pair<QString, QString> codecs[] = {
        {u"Opus"_s, u"Opus"_s},     {u"WMAv2"_s, u"WMA"_s},           {u"wmav1"_s, u"WMA"_s},
        {u"vorbis"_s, u"Vorbis"_s}, {u"pcm_s24le"_s, u"PCM_S24LE"_s}, {u"alac"_s, u"ALAC"_s},
    };
    for (const auto &[name, shown] : codecs)
        EXPECT_EQ(codecDisplayName(name), shown);

    // Whole kilohertz have no decimals; other rates are rounded to one. So 22050 is 22.05 and
    // shows as 22.1, and 11025 is 11.025 and shows as 11.0, with the zero kept because the rate is
    // not whole.
    const std::pair<qint64, QString> rates[] = {
        {48000, u"48 kHz"_s},   {44100, u"44.1 kHz"_s}, {88200, u"88.2 kHz"_s},
        {22050, u"22.1 kHz"_s}, {11025, u"11.0 kHz"_s}, {192000, u"192 kHz"_s},
    };
    for (const auto &[hz, text] : rates)
        EXPECT_EQ(sampleRateText(hz), text) << hz;
}

TEST(TrackAudio, ReadsCodecOrSuffixFromTheSong) {
    // There is no codec here, so the suffix stands in for it. The empty transcodedSuffix counts as
    // no conversion and must not leave an arrow with nothing behind it.
    const auto audio = trackAudioFromResponse(responseOf(R"({"subsonic-response":{"song":{
        "suffix":"flac","bitRate":900,"samplingRate":96000,"bitDepth":24,"channelCount":2,"transcodedSuffix":""}}})"));
    EXPECT_EQ(audio, (MrlTrackAudio{u"flac"_s, 900, 96000, 24, 2, std::nullopt}));
    EXPECT_EQ(audio->formatLine(), u"FLAC  \u00B7  96 kHz  \u00B7  24-bit  \u00B7  900 kbps"_s);
    // If both are given, the codec wins over the suffix.
    EXPECT_EQ(trackAudioFromResponse(
                  responseOf(R"({"subsonic-response":{"song":{"codec":"mp3","suffix":"flac"}}})"))
                  ->codec,
              u"mp3"_s);
    // A song with neither codec nor suffix gives no audio details at all, rather than a line
    // without a codec.
    EXPECT_FALSE(trackAudioFromResponse(responseOf(R"({"subsonic-response":{"song":{"id":"1"}}})")));
    // The suffix is used only if the codec is missing. A codec that is present but empty doesn't
    // fall back to "mp3" and gives no details.
    EXPECT_FALSE(
        trackAudioFromResponse(responseOf(R"({"subsonic-response":{"song":{"codec":"","suffix":"mp3"}}})")));
    // A reply without a song is no error; it simply has no audio details.
    EXPECT_FALSE(trackAudioFromResponse(responseOf(R"({"subsonic-response":{}})")));
}

} // namespace
