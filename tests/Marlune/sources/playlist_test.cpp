// M3U download, decoding and parsing against the fixture server's playlist files.
#include "Marlune/model/CoreBridge.h"
#include "Marlune/sources/Playlist.h"

#include "SourcesFixture.h"

#include <QFile>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

namespace {

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so do not compile in a
// function that returns one. When the file cannot be opened the failure is recorded and the caller
// goes on with an empty array.
QByteArray fixture(const QString &name) {
    QFile file(QStringLiteral(MARLUNE_SOURCE_DIR "/tests/fixtures/sources/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

QList<Channel> parseFile(const QString &name) {
    return parseM3U(decodePlaylistText(fixture(name)));
}

} // namespace

// Empty input gives the start value itself: 811c9dc5 is 2166136261 in hexadecimal. Playlist
// channel ids are "m3u-" plus this hash of the address, so a changed result would change the id of
// each such channel.
TEST(StableHash, IsFnv1aOfUtf8AsEightHexDigits) {
    EXPECT_EQ(localStableHash(u""), u"811c9dc5"_s);
    EXPECT_EQ(localStableHash(u"abc"), u"1a47e90b"_s);
    EXPECT_EQ(stableHash(u"abc"), u"1a47e90b"_s);
    // Non-ASCII text hashes its UTF-8 bytes: the same as hashing the encoded bytes one by one.
    const QString text = u"Caf\u00e9 \U0001F3B5"_s;
    std::uint32_t h = 2166136261u;
    for (const char byte : text.toUtf8()) {
        // The cast matters where char is signed: the byte C3 would otherwise widen to FFFFFFC3 and
        // flip the upper 24 bits too. The multiplication below is meant to wrap at 32 bits, which
        // unsigned arithmetic guarantees.
        h ^= std::uint8_t(byte);
        h *= 16777619u;
    }
    // QString::number drops leading zeros, so the text is padded back to eight digits.
    EXPECT_EQ(localStableHash(text), QString::number(h, 16).rightJustified(8, u'0'));
    EXPECT_EQ(stableHash(text), localStableHash(text));
}

// The bytes C3 A9 are valid UTF-8 for one accented letter. A lone E9 opens a sequence that never
// continues, so the text is not valid UTF-8 and is read as Latin-1, where E9 is that same letter.
// The byte order mark is removed, not passed on as a character.
TEST(DecodePlaylistText, ReadsBomUtf8AndFallsBackToLatin1) {
    EXPECT_EQ(decodePlaylistText(QByteArray("\xEF\xBB\xBF#EXTM3U")), u"#EXTM3U"_s);
    EXPECT_EQ(decodePlaylistText(QByteArray("Caf\xC3\xA9")), u"Caf\u00e9"_s);
    EXPECT_EQ(decodePlaylistText(QByteArray("Caf\xE9")), u"Caf\u00e9"_s);
    EXPECT_EQ(decodePlaylistText(QByteArray()), QString());
}

// Channels are compared with all their members, so the id has to come out the same whatever the
// encoding or line ends of the file. An entry without a group gets an empty catName.
TEST(ParseM3U, CrlfBomAndLatin1FilesGiveTheSameChannelsAsPlainUtf8) {
    const QList<Channel> plain = parseFile(u"lf.m3u"_s);
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0], (Channel{u"m3u-"_s + localStableHash(u"http://stream.test/one"), u"One FM"_s,
                                 u"http://logo.test/one.png"_s, u"News"_s, u"http://stream.test/one"_s}));
    EXPECT_EQ(plain[1].name, u"Caf\u00e9 Deux"_s);
    EXPECT_EQ(plain[1].catName, QString());
    EXPECT_EQ(parseFile(u"crlf_bom.m3u"_s), plain);
    EXPECT_EQ(parseFile(u"latin1.m3u"_s), plain);
    // UTF-16 is not recognised: it reads as Latin-1 noise and holds no "#EXTINF:" line.
    EXPECT_TRUE(parseFile(u"utf16.m3u"_s).isEmpty());
    EXPECT_TRUE(parseFile(u"header_only.m3u"_s).isEmpty());
}

TEST(ParseM3U, EntryRulesOfTheEdgeFile) {
    const QList<Channel> channels = parseFile(u"edge.m3u"_s);
    // Each channel is flattened to name|logo|catName|url, so an empty member shows as two bars
    // side by side. The id is left out here and checked separately at the end.
    QStringList seen;
    for (const Channel &c : channels)
        seen.append(c.name + u'|' + c.logo + u'|' + c.catName + u'|' + c.url);
    EXPECT_EQ(seen, (QStringList{
                        // comment, tag and blank lines between head and URL are skipped
                        u"Title, with comma|http://logo.test/a.png|Rock|http://stream.test/a"_s,
                        // two heads in a row: the first one names the entry
                        u"First|http://logo.test/b.png|First|http://stream.test/b"_s,
                        // the lower-case head is no entry, so its URL line is ignored too;
                        // single-quoted and unquoted attributes read as empty; the URL is trimmed
                        u"Quotes|||http://stream.test/spaced"_s,
                        // a comma in the quoted logo and no title: no name, the whole logo
                        u"|http://logo.test/x,y.png||http://stream.test/comma-logo"_s,
                        u"Again A||Rock|http://stream.test/a"_s,
                    }));
    // The same URL twice gives two channels with one id; the dangling last head gives nothing.
    EXPECT_EQ(channels[0].id, channels[4].id);
    EXPECT_EQ(channels[2].id, u"m3u-"_s + localStableHash(u"http://stream.test/spaced"));
}

TEST(ParseM3U, HeadsWithoutAnAddressAfterThemGiveNothingAsTheCoreReadsThem) {
    // A run of 40,000 heads with no address. A parser that searched from each head to the end of
    // the text would visit about 800 million lines here, so the pending head has to be carried
    // along in a single pass.
    const QString bare = QString(u"#EXTINF:-1,Bare\n"_s).repeated(40000);
    // An address closes the entry opened by the first head since the previous address. In the
    // second body A is kept, B is passed over, and C is dropped because no address follows. In the
    // last one 40,000 heads yield a single "Bare", and D counts although its address has no line
    // end.
    const struct {
        QString body;
        QStringList names;
    } cases[] = {
        {bare, {}},
        {u"#EXTINF:-1,A\n#EXTINF:-1,B\n# note\n\nhttp://s.test/1\n#EXTINF:-1,C\n"_s, {u"A"_s}},
        {u"#EXTINF:-1,A\nhttp://s.test/1\n"_s + bare, {u"A"_s}},
        {bare + u"http://s.test/1\n#EXTINF:-1,D\nhttp://s.test/2"_s, {u"Bare"_s, u"D"_s}},
    };
    for (const auto &c : cases) {
        const QList<Channel> ours = parseM3U(c.body);
        QStringList names;
        for (const Channel &channel : ours)
            names.append(channel.name);
        // Prints just the tail, since a body can hold about 640,000 characters.
        EXPECT_EQ(names, c.names) << c.body.right(80).toStdString();
        EXPECT_EQ(CoreBridge::typedCall<std::vector<Channel>>("m3u.parse", StringMap{{"body", c.body}}),
                  std::vector<Channel>(ours.begin(), ours.end()));
    }
}

// Attribute names are case-sensitive, so TVG-LOGO is ignored. Without a comma there is no name,
// yet the logo is still read. A quote that is never closed does not hide the comma after it: the
// name is "Name" and the logo stays empty.
TEST(ParseExtinf, ReadsNameLogoAndGroup) {
    struct Case {
        QString line;
        QString name, logo, group;
    } cases[] = {
        {u"#EXTINF:-1 group-title=\"\" tvg-logo=\"\",N"_s, u"N"_s, QString(), QString()},
        {u"#EXTINF:-1 TVG-LOGO=\"L\",N"_s, u"N"_s, QString(), QString()},
        {u"#EXTINF:-1 tvg-logo=\"L\""_s, QString(), u"L"_s, QString()},
        {u"#EXTINF:-1 tvg-logo=\"open,Name"_s, u"Name"_s, QString(), QString()},
    };
    for (const Case &c : cases) {
        const ExtinfFields f = parseExtinf(c.line);
        EXPECT_EQ(f.name, c.name) << c.line.toStdString();
        EXPECT_EQ(f.logo, c.logo) << c.line.toStdString();
        EXPECT_EQ(f.group, c.group) << c.line.toStdString();
    }
}

// The core's "m3u.parse" is checked against the same table.
TEST(ParseExtinf, NameStartsAfterTheFirstCommaOutsideDoubleQuotes) {
    QFile file(QStringLiteral(MARLUNE_FIXTURES_DIR "/sources/extinf_names.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto table = nlohmann::json::parse(file.readAll().toStdString());
    // Keeps an emptied or shortened table from passing because the loop below has little or
    // nothing to check.
    ASSERT_GE(table.size(), 10u);
    for (const auto &row : table) {
        const auto field = [&](const char *key) {
            return QString::fromStdString(row[key].get<std::string>());
        };
        const QString line = field("line");
        // Adds the row's line to each failure reported in this round of the loop, including those
        // from the whole-parser checks.
        SCOPED_TRACE(line.toStdString());
        const ExtinfFields f = parseExtinf(line);
        EXPECT_EQ(f.name, field("name"));
        EXPECT_EQ(f.logo, field("logo"));
        EXPECT_EQ(f.group, field("group"));
        // Through the whole parser, and through the core's own, the channel is the same.
        const QString body = line + u"\nhttp://x/1"_s;
        const QList<Channel> ours = parseM3U(body);
        ASSERT_EQ(ours.size(), 1);
        EXPECT_EQ(ours[0], (Channel{u"m3u-"_s + localStableHash(u"http://x/1"), field("name"), field("logo"),
                                    field("group"), u"http://x/1"_s}));
        EXPECT_EQ(CoreBridge::typedCall<std::vector<Channel>>("m3u.parse", StringMap{{"body", body}}),
                  std::vector<Channel>(ours.begin(), ours.end()));
    }
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class FetchPlaylistTest : public SourcesFixture {};

TEST_F(FetchPlaylistTest, SendsTheVlcUserAgentAndDecodesTheBody) {
    const auto text = finish(fetchPlaylistText(*http, base(u"/m3u/crlf_bom.m3u"_s)));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->startsWith(u"#EXTM3U\r\n"_s));
    const auto seen = requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, u"/m3u/crlf_bom.m3u"_s);
    EXPECT_EQ(seen[0].header("User-Agent"), u"VLC/3.0.20 LibVLC/3.0.20"_s);
}

// The error page is cut to 200 characters: 18 of markup and text, then filler. A 204 passes here
// and its empty body parses to no channels, whereas playerApiRequest accepts nothing but 200.
TEST_F(FetchPlaylistTest, StatusesFrom400FailWithTheUntrimmedSnippetAndBelowPass) {
    const auto notFound = finish(fetchPlaylistText(*http, base(u"/m3u/status/404"_s)));
    ASSERT_FALSE(notFound);
    const APIError *error = notFound.failure().apiError();
    ASSERT_NE(error, nullptr);
    const auto &status = std::get<APIError::HttpStatus>(error->kind());
    EXPECT_EQ(status.status, 404);
    EXPECT_EQ(status.body.size(), 200);
    EXPECT_TRUE(status.body.startsWith(u"<h1>Error 404</h1>xxx"_s));

    const auto empty = finish(fetchPlaylistText(*http, base(u"/m3u/status/204"_s)));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(parseM3U(*empty).isEmpty());
}

TEST_F(FetchPlaylistTest, AnAddressWithASpaceIsEncodedAndLoads) {
    // The route is entered in its encoded form, because that is the target the server receives
    // once the space has become %20.
    configure(
        {{"routes", {{"/m3u/My%20List.m3u", {{"body", "#EXTM3U\n#EXTINF:-1,Spaced\nhttp://s.test/1\n"}}}}}});
    const auto text = finish(fetchPlaylistText(*http, base(u"/m3u/My List.m3u"_s)));
    ASSERT_TRUE(text) << text.failure().description().toStdString();
    EXPECT_EQ(parseM3U(*text).value(0).name, u"Spaced"_s);
    EXPECT_EQ(targets(), QStringList{u"/m3u/My%20List.m3u"_s});
}

TEST_F(FetchPlaylistTest, InvalidAndUnreachableURLs) {
    const auto invalid = finish(fetchPlaylistText(*http, u"not a url"_s));
    ASSERT_FALSE(invalid);
    ASSERT_NE(invalid.failure().apiError(), nullptr);
    EXPECT_TRUE(std::holds_alternative<APIError::InvalidURL>(invalid.failure().apiError()->kind()));

    // A closed port: the transport failure passes through, not wrapped in an APIError.
    const int port = server->port();
    // The port is read before the stop, while the server is still listening on it; afterwards the
    // same address refuses connections.
    server->stop();
    const auto refused = finish(fetchPlaylistText(*http, u"http://127.0.0.1:%1/m3u/lf.m3u"_s.arg(port)));
    ASSERT_FALSE(refused);
    ASSERT_NE(refused.failure().transportError(), nullptr);
    EXPECT_EQ(refused.failure().userMessage(),
              u"Can't reach your provider.\nCheck your connection and try again."_s);
}

TEST_F(FetchPlaylistTest, LargeGeneratedPlaylistParsesEveryEntry) {
    const auto text = finish(fetchPlaylistText(*http, base(u"/m3u/generated/100000.m3u"_s)));
    ASSERT_TRUE(text);
    const QList<Channel> channels = runTask(parseM3UOffThread(*text));
    // Has to stop the test on a wrong size, since the checks below index the last element. For
    // that element 99999 % 97 is 89, so its group is "Group 89".
    ASSERT_EQ(channels.size(), 100000);
    EXPECT_EQ(channels[99999].name, u"Channel 099999 Live"_s);
    EXPECT_EQ(channels[99999].catName, u"Group %1"_s.arg(99999 % 97, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(channels[99999].id,
              u"m3u-"_s + localStableHash(u"http://streams.example.com/live/user/pass/099999.m3u8"));
}
