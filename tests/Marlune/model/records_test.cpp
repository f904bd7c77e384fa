/*
 * Checks how JSON becomes model records and back, along with the small text helpers beside them.
 * Some records are strict, so a missing or wrongly typed member fails the whole decode; others are
 * lenient and turn a bad member into zero, an empty text or an absent value. read passes a literal
 * to decode and gives an empty optional on failure, while encode is compared as exact text, which
 * fixes key order and the treatment of absent members. The helper tests are mostly tables of
 * inputs and expected results.
 */
#include "Marlune/model/Records.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace marlune::app;

namespace {

using marlune::test::s;

// The outer optional tells whether the decode succeeded. When T is itself an optional, a JSON null
// gives a filled outer value around an empty inner one.
template <class T> std::optional<T> read(const char *text) {
    return decode<T>(QByteArray(text));
}

} // namespace

// Unknown members such as extra are ignored and an empty text is a valid value, but a missing
// catName, a numeric id and a null name each fail the record.
TEST(Channel, DecodesStrictlyAndAListFailsAsAWhole) {
    const auto c = read<Channel>(
        R"({"id":"m3u-1","name":"One","logo":"","catName":"News","url":"http://x/1","extra":1})");
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (Channel{s("m3u-1"), s("One"), s(""), s("News"), s("http://x/1")}));
    EXPECT_FALSE(read<Channel>(R"({"id":"1","name":"One","logo":"","url":"u"})")); // no catName
    EXPECT_FALSE(read<Channel>(R"({"id":1,"name":"One","logo":"","catName":"","url":"u"})"));
    EXPECT_FALSE(read<Channel>(R"({"id":"1","name":null,"logo":"","catName":"","url":"u"})"));
    // The first channel is complete and the second lacks catName. The result is empty, not a list
    // of one.
    EXPECT_FALSE((read<std::vector<Channel>>(
        R"([{"id":"1","name":"a","logo":"","catName":"","url":"u"},{"id":"2","name":"b","logo":"","url":"u"}])")));
}

TEST(Channel, EncodesWithTheCoreKeysAndRoundTrips) {
    const Channel c{s("rb-9"), s("Café"), s("l"), s("c"), s("u")};
    EXPECT_EQ(encode(c), R"({"catName":"c","id":"rb-9","logo":"l","name":"Café","url":"u"})");
    EXPECT_EQ(decode<Channel>(encode(c)), c);
}

// Unlike the lenient stream_id of LiveStream, the end time is not converted from text:
// "1700000000" in quotes fails the record, and so does true.
TEST(EPGEntry, NeedsANumericEndTimestamp) {
    const auto e =
        read<EPGEntry>(R"({"title":"T","desc":"D","start":"10:00","end":"11:00","endTs":1700000000})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->endTs, 1700000000.0);
    EXPECT_FALSE(read<EPGEntry>(R"({"title":"T","desc":"D","start":"a","end":"b","endTs":"1700000000"})"));
    EXPECT_FALSE(read<EPGEntry>(R"({"title":"T","desc":"D","start":"a","end":"b","endTs":true})"));
}

// An id that cannot be read becomes 0 and the record still decodes. A JSON number is cut toward
// zero, so 12.9 gives 12 and -12.9 gives -12, while a text has to be a whole integer with an
// optional sign: "1.5", " 12" and "12a" all give 0. Values beyond 64 bits are not clamped:
// "9223372036854775807" is kept, and one more gives 0.
TEST(LiveStream, ReadsEveryMemberLeniently) {
    struct Case {
        const char *json;
        std::int64_t id;
    } cases[] = {
        {R"({"stream_id":"123"})", 123},
        {R"({"stream_id":"+7"})", 7},
        {R"({"stream_id":"-7"})", -7},
        {R"({"stream_id":" 12"})", 0},
        {R"({"stream_id":"12a"})", 0},
        {R"({"stream_id":""})", 0},
        {R"({"stream_id":12.9})", 12},
        {R"({"stream_id":-12.9})", -12},
        {R"({"stream_id":null})", 0},
        {R"({})", 0},
        {R"({"stream_id":"9223372036854775807"})", INT64_MAX},
        {R"({"stream_id":"9223372036854775808"})", 0},
        {R"({"stream_id":"-9223372036854775808"})", INT64_MIN},
        {R"({"stream_id":1e300})", 0},
        {R"({"stream_id":18446744073709551615})", 0},
        {R"({"stream_id":"1.5"})", 0},
        {R"({"stream_id":true})", 0},
    };
    for (const auto &c : cases) {
        const auto stream = read<LiveStream>(c.json);
        ASSERT_TRUE(stream) << c.json;
        EXPECT_EQ(stream->stream_id, c.id) << c.json;
    }

    // Null makes name an empty text but leaves stream_icon absent. Numbers become their text, 7
    // and 7.5, whereas an array is not converted and leaves epg_channel_id absent.
    const auto stream = read<LiveStream>(
        R"({"stream_id":5,"name":null,"stream_icon":null,"category_id":7,"stream_type":7.5,"epg_channel_id":[1]})");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->name, QString());
    EXPECT_EQ(stream->stream_icon, std::nullopt);
    EXPECT_EQ(stream->category_id, s("7"));
    EXPECT_EQ(stream->stream_type, s("7.5"));
    EXPECT_EQ(stream->epg_channel_id, std::nullopt);
    EXPECT_FALSE(read<std::vector<LiveStream>>(R"({"stream_id":1})")); // the reply must be an array
}

TEST(LiveCategory, NumericIdBecomesText) {
    const auto c = read<LiveCategory>(R"({"category_id":5})");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->category_id, s("5"));
    EXPECT_EQ(c->category_name, QString());

    // A whole number written as a floating-point number reads as the integer.
    const std::pair<const char *, const char *> numbers[] = {
        {"7.0", "7"},       {"1e8", "100000000"}, {"-3.0", "-3"}, {"7.5", "7.5"},
        {"-0.25", "-0.25"}, {"1e20", "1e+20"},    {"0.0", "0"},
    };
    // 1e8 is whole and is written out as 100000000. 1e20 is whole too but does not fit a 64-bit
    // integer, so it keeps the exponent form, and 7.5 keeps its fraction.
    for (const auto &[number, text] : numbers) {
        // The number is pasted in as text, so the parser meets the exact spelling, such as 7.0 and
        // not 7.
        const std::string json = std::string(R"({"category_id":)") + number + "}";
        const auto category = read<LiveCategory>(json.c_str());
        ASSERT_TRUE(category) << number;
        EXPECT_EQ(category->category_id, s(text)) << number;
    }
}

// The numeric start time is held as text, so it is written back in quotes: 1700000000 comes out as
// "1700000000". The title passes through as it stands.
TEST(EPGListing, AcceptsNumericTimestampsAsTheirTextAndWritesThemBack) {
    const auto r = read<EPGListingsResponse>(
        R"({"epg_listings":[{"title":"VA==","description":"","start_timestamp":1700000000,"stop_timestamp":"1700003600"}]})");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->epg_listings.size(), 1);
    EXPECT_EQ(r->epg_listings[0].start_timestamp, s("1700000000"));
    EXPECT_EQ(
        encode(*r),
        R"({"epg_listings":[{"description":"","start_timestamp":"1700000000","stop_timestamp":"1700003600","title":"VA=="}]})");
    // The timestamps are lenient in type but not in presence: without stop_timestamp the whole
    // reply fails, as it does without epg_listings.
    EXPECT_FALSE(read<EPGListingsResponse>(
        R"({"epg_listings":[{"title":"a","description":"b","start_timestamp":"1"}]})"));
    EXPECT_FALSE(read<EPGListingsResponse>(R"({"listings":[]})"));
}

// The feed is an object keyed by channel. A null spotify is an absent value, and inside a present
// one single members such as id may be null as well.
TEST(XMFeedEntry, DecodesTheCoreFeedStrictlyAndComparesArtistsInOrder) {
    const auto map = read<std::map<std::string, XMFeedEntry>>(
        R"({"octane":{"channelId":"octane","spotify":null,"track":{"artists":["A","B"],"title":"T"}},
            "hits1":{"channelId":"hits1","spotify":{"albumImageLarge":"L","albumImageMedium":null,"id":null},
                     "track":{"artists":[],"title":"U"}}})");
    ASSERT_TRUE(map);
    // A reference into the map, so it is valid as long as map lives; the changed version below is
    // made on a copy.
    const XMFeedEntry &octane = map->at("octane");
    EXPECT_EQ(octane.track.artists, (QList<QString>{s("A"), s("B")}));
    EXPECT_FALSE(octane.spotify);
    EXPECT_EQ(map->at("hits1").spotify->albumImageLarge, s("L"));
    // The same two names in another order have to make the entries unequal.
    XMFeedEntry swapped = octane;
    swapped.track.artists = {s("B"), s("A")};
    EXPECT_NE(swapped, octane);
    // A number among the artists fails the record, and so does a text in place of the spotify
    // object, although null is accepted there.
    EXPECT_FALSE(read<XMFeedEntry>(R"({"channelId":"x","track":{"title":"T","artists":[1]}})"));
    EXPECT_FALSE(read<XMFeedEntry>(R"({"channelId":"x","track":{"title":"T","artists":[]},"spotify":"s"})"));
}

// The fields end in URL while the JSON keys end in Url, so the two must not be confused when
// either is renamed. An absent optional is left out on writing, not written as null; on reading,
// null gives an absent value.
TEST(TrackRecords, UseTheCoreJsonKeysForTheirUrlFields) {
    MCTrack mc{s("Song"), s("Artist"), QUrl(s("https://img/a.jpg"))};
    EXPECT_EQ(encode(mc), R"({"albumArtUrl":"https://img/a.jpg","artist":"Artist","title":"Song"})");
    mc.albumArtURL.reset();
    EXPECT_EQ(encode(mc), R"({"artist":"Artist","title":"Song"})");
    const auto resolved = read<ResolvedTrack>(R"({"artUrl":null,"artist":"A","title":"T"})");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->artURL, std::nullopt);
    EXPECT_EQ(read<ResolvedTrack>(R"({"artUrl":"x","artist":"A","title":"T"})")->artURL, s("x"));
    const auto sxm = read<SXMNowPlayingEntry>(R"({"artist":"A","imageUrl":"i","showName":null,"title":"T"})");
    ASSERT_TRUE(sxm);
    EXPECT_EQ(sxm->imageURL, s("i"));
    EXPECT_EQ(encode(*sxm), R"({"artist":"A","imageUrl":"i","title":"T"})");
    // An optional result: null is no track.
    const auto none = read<std::optional<ResolvedTrack>>("null");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(PlexTrack, EqualityCoversEveryFieldAndThumbURLJoinsUnescaped) {
    PlexTrack a{s("1"), s("T"), s("A"), s("Al"), 3, 120.5, s("/library/thumb/1"), s("/part/1")};
    PlexTrack b = a;
    // Everything but duration is still equal, so the inequality below has to come from that field.
    b.duration.reset();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.thumbURL(s("http://plex:32400"), s("tok")),
              QUrl(s("http://plex:32400/library/thumb/1?X-Plex-Token=tok")));
    // A path with a space, as Plex may send it, is encoded rather than refused.
    b.thumbPath = s("/library/My Thumb|1.jpg");
    ASSERT_TRUE(b.thumbURL(s("http://plex:32400"), s("tok")));
    // FullyEncoded shows the form that goes over the wire, with the space as %20 and the bar as
    // %7C; the default form of toString would show the space decoded.
    EXPECT_EQ(b.thumbURL(s("http://plex:32400"), s("tok"))->toString(QUrl::FullyEncoded),
              s("http://plex:32400/library/My%20Thumb%7C1.jpg?X-Plex-Token=tok"));
    // Without a path there is no address at all, rather than one that holds just the server and
    // the token.
    b.thumbPath.reset();
    EXPECT_EQ(b.thumbURL(s("http://plex:32400"), s("tok")), std::nullopt);
}

TEST(ChannelFavoriteKey, KeepsMrlIdsElseLowerCasedLettersAndNumbersOfTheName) {
    // The prefix test is case-sensitive: mrl-42 is kept as the key, while MRL-42 falls through to
    // the name, where "Hits 1!" becomes hits1. Spaces, punctuation and emoji drop out, so a name
    // made of nothing else gives an empty key. Characters must be judged as whole code points: 𝐀
    // takes two UTF-16 units, and looking at each unit alone would lose it.
    const std::pair<Channel, const char *> cases[] = {
        {{s("mrl-42"), s("Whatever"), {}, {}, {}}, "mrl-42"},
        {{s("MRL-42"), s("Hits 1!"), {}, {}, {}}, "hits1"},
        {{s("x"), s("Café Ü 101"), {}, {}, {}}, "caféü101"},
        {{s("x"), s("!!! ---"), {}, {}, {}}, ""},
        {{s("x"), s("Jazz FM 24/7 @Home"), {}, {}, {}}, "jazzfm247home"},
        {{s("x"), s("Ⅻ Radio ٣"), {}, {}, {}}, "ⅻradio٣"},
        {{s("x"), s("𝐀 b"), {}, {}, {}}, "𝐀b"},
        // Marks stay with their letter: a decomposed accent, Devanagari vowel signs and virama.
        {{s("x"), s("Cafe\u0301 FM"), {}, {}, {}}, "cafe\u0301fm"},
        {{s("x"), s("हिन्दी रेडियो"), {}, {}, {}}, "हिन्दीरेडियो"},
        {{s("x"), s("Radio 🎵 1"), {}, {}, {}}, "radio1"},
    };
    for (const auto &[channel, key] : cases)
        EXPECT_EQ(channelFavoriteKey(channel), s(key)) << key;
}

TEST(JoinIfDistinct, JoinsOnlyDistinctNonBlankParts) {
    // The comparison ignores case and the spaces and tabs around a part, but the join uses the
    // parts untrimmed: "Song", the separator "  ·  " and " Artist" leave three spaces after the
    // dot. A blank second part gives the first alone.
    const struct {
        const char *first, *second, *sep, *out;
    } cases[] = {
        {"Song", "  song ", " · ", "Song"},
        {"Song", "Artist", " · ", "Song · Artist"},
        {"Song", " Artist", "  ·  ", "Song  ·   Artist"},
        {"Song", " \t ", " · ", "Song"},
        {"", "", " · ", ""},
        {"Song", "\nSong", " · ", "Song · \nSong"}, // line breaks are not trimmed
        {"Ärger", "ärger", " · ", "Ärger"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(joinIfDistinct(s(c.first), s(c.second), s(c.sep)), s(c.out)) << c.second;
}

TEST(IsPlaylistURL, LooksAtThePathBeforeQueryAndFragment) {
    // The path must end in the playlist suffix, in upper or lower case, and trailing slashes are
    // skipped, so list.m3u// counts while list.m3u8x does not. When the address starts with ? or
    // #, nothing stands before the mark and the text after it is judged, which makes "?x.m3u"
    // true.
    const std::pair<const char *, bool> cases[] = {
        {"http://h/list.M3U8?token=1#top", true},
        {"http://h/list.m3u//", true},
        {"http://h/get.php?type=m3u", false},
        {"", false},
        {"?x.m3u", true},
        {"http://h/list.m3u8x", false},
        {"#frag.m3u", true},
    };
    for (const auto &[address, expected] : cases)
        EXPECT_EQ(isPlaylistURL(s(address)), expected) << address;
}
