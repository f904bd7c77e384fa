/*
 * Checks how the sources of a now-playing title are packed for the core's track.resolve call and
 * how its answer is read back. makeParams() drops a match that belongs to another channel and
 * leaves absent fields out; resolve() sends the result through CoreBridge and gives a track or
 * nothing. The first tests compare parameters as JSON, and one asks the real core. The later ones
 * put a scripted function behind CoreBridge to try odd answers and errors. Failures go to the
 * shared ErrorLog once per message, so that memory has to be reset between tests.
 */
#include "Marlune/metadata/TrackInfoResolver.h"
#include "Marlune/model/CoreBridge.h"
#include "Marlune/model/ErrorLog.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace marlune::app;
using namespace Qt::StringLiterals;

namespace {

// A fixed present, so that ages come out exact to the millisecond.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// A negative msAgo puts the match after kNow.
TaggedMatch matchOn(const QString &channelId, qint64 msAgo) {
    return TaggedMatch{channelId, MCTrack{u"Heard"_s, u"Someone"_s, QUrl(u"https://art.example/h.jpg"_s)},
                       42.5, kNow.addMSecs(-msAgo)};
}

// As JSON the parameters show which fields are present at all, not just their values.
Json paramsJson(const TrackInfoResolver::Inputs &inputs) {
    return Json(TrackInfoResolver::makeParams(inputs, kNow));
}

} // namespace

TEST(TrackInfoResolver, MatchIsSentOnlyForItsOwnChannel) {
    struct Case {
        const char *name;
        std::optional<TaggedMatch> match;
        std::optional<QString> channelId;
        std::optional<std::uint64_t> age;
    };
    // The age is unsigned, so a match 2000 ms in the future has to be held at 0; the plain
    // difference of -2000 would turn into a huge age.
    const QList<Case> cases = {
        {"same channel", matchOn(u"a"_s, 1500), u"a"_s, 1500},
        {"other channel", matchOn(u"a"_s, 1500), u"b"_s, std::nullopt},
        {"no channel (detail panel without one)", matchOn(u"a"_s, 1500), std::nullopt, std::nullopt},
        {"no match", std::nullopt, u"a"_s, std::nullopt},
        {"future match counts as age 0", matchOn(u"a"_s, -2000), u"a"_s, 0},
        {"channel ids compare exactly", matchOn(u"A"_s, 10), u"a"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        // Track and age come as a pair, both or neither, and the same must hold for the two fields
        // that makeParams() writes.
        const auto [track, age] = matchForCurrentChannel(c.match, c.channelId, kNow);
        EXPECT_EQ(age, c.age) << c.name;
        EXPECT_EQ(track.has_value(), c.age.has_value()) << c.name;
        const Json j = paramsJson({c.match, c.channelId, {}, {}, {}});
        EXPECT_EQ(j.contains("shazamMatch"), c.age.has_value()) << c.name;
        EXPECT_EQ(j.contains("shazamAgeMs"), c.age.has_value()) << c.name;
    }
}

TEST(TrackInfoResolver, ParamsCarryEverySourceAndLeaveAbsentFieldsOut) {
    const XMFeedEntry feed{u"hits1"_s, {u"Feed Song"_s, {}}, std::nullopt};
    const Json j = paramsJson({matchOn(u"a"_s, 1500), u"a"_s, MCTrack{u"MC"_s, u"Crowd"_s, std::nullopt},
                               SXMNowPlayingEntry{u"Sat"_s, u""_s, std::nullopt, u"Show"_s}, feed});
    // Absent and empty differ: the missing artwork of "MC" leaves no field, while the empty artist
    // of "Sat" is sent as "". The show name "Show" is not sent.
    const Json expected = Json::parse(R"({
        "shazamMatch": {"title": "Heard", "artist": "Someone", "albumArtUrl": "https://art.example/h.jpg"},
        "shazamAgeMs": 1500,
        "mcTrack": {"title": "MC", "artist": "Crowd"},
        "sxmEntry": {"title": "Sat", "artist": ""},
        "xmEntry": {"channelId": "hits1", "track": {"title": "Feed Song", "artists": []}}
    })");
    EXPECT_EQ(j, expected);
    EXPECT_EQ(paramsJson({}), Json::object());
}

TEST(TrackInfoResolver, FeedArtworkReferencesAreCopiedAsGiven) {
    const XMFeedEntry feed{u"c"_s, {u"T"_s, {u"A"_s, u"B"_s}}, XMSpotify{std::nullopt, u"m"_s, std::nullopt}};
    EXPECT_EQ(Json(TrackInfoResolver::makeXmEntryDTO(feed)),
              Json::parse(R"({"channelId":"c","track":{"title":"T","artists":["A","B"]},
                              "spotify":{"albumImageMedium":"m"}})"));
    const XMFeedEntry bare{u"c"_s, {u"T"_s, {}}, XMSpotify{}};
    // An image set without images still gives an object. A missing key would read as null here,
    // which is not equal to {}.
    EXPECT_EQ(Json(TrackInfoResolver::makeXmEntryDTO(bare))["spotify"], Json::object());
}

TEST(TrackInfoResolver, DirectEncodingIsTheSameDocument) {
    using namespace TrackInfoResolver;
    // Mixes characters that need an escape, a control character, multi-byte text and JSON's own
    // punctuation, which must stay plain text inside a string.
    const QString odd = u"quote\" back\\ tab\t nl\n bell\u0007 é 🎵 {}[],:"_s;
    QList<ResolveParams> cases;
    cases.append(ResolveParams{});
    cases.append(makeParams({matchOn(u"a"_s, 5), u"a"_s, MCTrack{odd, odd, QUrl(u"https://a/b c"_s)},
                             SXMNowPlayingEntry{odd, u""_s, odd, odd},
                             XMFeedEntry{odd, {odd, {odd, u""_s}}, XMSpotify{odd, std::nullopt, odd}}},
                            kNow));
    cases.append(makeParams({{}, {}, {}, {}, XMFeedEntry{u"c"_s, {u"t"_s, {}}, XMSpotify{}}}, kNow));
    ResolveParams withGuide;
    withGuide.epg = EpgDTO{odd};
    // The largest 64-bit value, 18446744073709551615, has to be written digit by digit; on its way
    // through a double it would be rounded.
    withGuide.shazamAgeMs = std::numeric_limits<std::uint64_t>::max();
    cases.append(withGuide);
    for (const ResolveParams &params : cases) {
        const QByteArray text = encodeParams(params);
        // Both sides are compared as parsed documents, so key order and spacing in the encoded
        // text are free, but a wrong escape or a lost field is not.
        EXPECT_EQ(Json::parse(text.constBegin(), text.constEnd()), Json(params)) << text.toStdString();
    }
}

// The core's real rule: a young match wins; a feed entry gives its large image.
TEST(TrackInfoResolver, ResolvesThroughTheCore) {
    TrackInfoResolver::resetLoggedFailuresForTesting();
    const XMFeedEntry feed{u"hits1"_s,
                           {u"Feed Song"_s, {u"A"_s, u"B"_s}},
                           XMSpotify{std::nullopt, u"https://m"_s, u"https://l"_s}};
    // The artists are joined with a comma and a space, and the large image wins over the medium
    // one.
    EXPECT_EQ(TrackInfoResolver::resolve(TrackInfoResolver::makeParams({{}, u"a"_s, {}, {}, feed}, kNow)),
              std::optional(ResolvedTrack{u"Feed Song"_s, u"A, B"_s, u"https://l"_s}));
    // The same feed entry is present again, but a match 1000 ms old takes its place, artwork
    // included.
    EXPECT_EQ(TrackInfoResolver::resolve(
                  TrackInfoResolver::makeParams({matchOn(u"a"_s, 1000), u"a"_s, {}, {}, feed}, kNow)),
              std::optional(ResolvedTrack{u"Heard"_s, u"Someone"_s, u"https://art.example/h.jpg"_s}));
    EXPECT_EQ(TrackInfoResolver::resolve(TrackInfoResolver::makeParams(
                  {{}, u"a"_s, MCTrack{u"MC"_s, u"Crowd"_s, {}}, {}, {}}, kNow)),
              std::optional(ResolvedTrack{u"MC"_s, u"Crowd"_s, std::nullopt}));
    EXPECT_EQ(TrackInfoResolver::resolve({}), std::nullopt);
}

namespace {

// The core's entry points are plain function pointers that cannot capture, so the script for the
// fake lives in globals. SetUp resets only the call count: a test sets gCode and gAnswer itself
// before its first resolve(), since a null answer cannot be copied.
const char *gAnswer = nullptr;
std::int32_t gCode = 0;
int gResolveCalls = 0;

// Allocated with malloc because the fixture installs std::free as the matching release function;
// the extra byte holds the terminator.
char *copy(const std::string &text) {
    char *out = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Answers "track.resolve" with the scripted text; passes log messages through unscrubbed.
char *fakeDispatch(const char *method, const char *params, std::int32_t *code) {
    // Log messages pass through the same entry point. Without this branch they would receive the
    // scripted answer and be counted as resolve calls.
    if (std::strcmp(method, "track.resolve") != 0) {
        *code = 0;
        return copy(Json(Json::parse(params)["message"]).dump());
    }
    ++gResolveCalls;
    *code = gCode;
    return copy(gAnswer);
}

// Puts the fake behind CoreBridge for one test and restores the real entry points afterwards, so
// that tests running later in the same process reach the real core again.
class TrackInfoResolverWithFakeCore : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CoreBridge::defaultEntryPoints();
        CoreBridge::setEntryPointsForTesting({&fakeDispatch, [](char *p) { std::free(p); }});
        // The record of logged messages and the log itself outlive a test. Left as they are, a
        // failure seen earlier would not be logged again and the line counts below would depend on
        // test order.
        TrackInfoResolver::resetLoggedFailuresForTesting();
        ErrorLog::shared().clear();
        gResolveCalls = 0;
    }
    void TearDown() override { CoreBridge::setEntryPointsForTesting(saved_); }

    // Runs the event loop first so that queued log entries can arrive, then keeps only this
    // resolver's lines as "level message". Being static, it can be called from the captureless
    // lambdas given to waitUntil.
    static QStringList resolverLines() {
        QCoreApplication::processEvents();
        QStringList lines;
        for (const auto &entry : ErrorLog::shared().entries()) {
            if (entry.tag == u"TrackInfoResolver"_s) lines.append(entry.level + u' ' + entry.message);
        }
        return lines;
    }

    CoreBridge::EntryPoints saved_{};
};

} // namespace

TEST_F(TrackInfoResolverWithFakeCore, AnswersWithoutArtGiveNoArtURL) {
    gCode = 0;
    for (const char *answer :
         {R"({"title":"T","artist":"A"})", R"({"title":"T","artist":"A","artUrl":null})"}) {
        gAnswer = answer;
        EXPECT_EQ(TrackInfoResolver::resolve({}), std::optional(ResolvedTrack{u"T"_s, u"A"_s, std::nullopt}));
    }
    // A null answer means that there is no track. It gives the same nullopt as a failure, so only
    // the empty log tells the two apart.
    gAnswer = "null";
    EXPECT_EQ(TrackInfoResolver::resolve({}), std::nullopt);
    EXPECT_TRUE(resolverLines().isEmpty());
}

TEST_F(TrackInfoResolverWithFakeCore, AnswersOfEveryShapeDecodeAlike) {
    gCode = 0;
    const ResolvedTrack plain{u"T"_s, u"A"_s, u"https://x/y.jpg"_s};
    const QList<std::pair<const char *, std::optional<ResolvedTrack>>> cases = {
        {R"({"artUrl":"https://x/y.jpg","artist":"A","title":"T"})", plain},
        {R"( { "title" : "T" , "artist":"A", "artUrl":"https://x/y.jpg" } )", plain},
        {R"({"title":"T","artist":"A","artUrl":"https://x/y.jpg","extra":[1,{"a":null}]})", plain},
        {R"({"title":"Tab\tQuote\"","artist":"\u00e9\ud83c\udfb5","artUrl":null})",
         ResolvedTrack{u"Tab\tQuote\""_s, u"é🎵"_s, std::nullopt}},
        {"{\"title\":\"Caf\xc3\xa9\",\"artist\":\"\"}", ResolvedTrack{u"Café"_s, u""_s, std::nullopt}},
        {" null ", std::nullopt},
    };
    for (const auto &[answer, expected] : cases) {
        gAnswer = answer;
        EXPECT_EQ(TrackInfoResolver::resolve({}), expected) << answer;
    }
    EXPECT_TRUE(resolverLines().isEmpty());
}

TEST_F(TrackInfoResolverWithFakeCore, AnswersOfAnotherShapeAreFailures) {
    gCode = 0;
    // The core reports success for all of these, so each failure has to be found while decoding:
    // missing or mistyped fields, a trailing comma, text after the object, a cut-off literal and
    // an array.
    for (const char *answer :
         {R"({"artist":"A"})", R"({"title":null,"artist":"A"})", R"({"title":"T","artist":"A",})",
          R"({"title":"T","artist":"A"} x)", "nul", "[]", R"({"title":"T","artist":7})"}) {
        gAnswer = answer;
        EXPECT_EQ(TrackInfoResolver::resolve({}), std::nullopt) << answer;
    }
    // A null title reads as a missing one: six distinct messages, each logged once.
    ASSERT_TRUE(marlune::test::waitUntil([] { return resolverLines().size() == 6; }));
    EXPECT_EQ(resolverLines().filter(u"error core dispatch failed: "_s).size(), 6);
}

TEST_F(TrackInfoResolverWithFakeCore, PersistentFailureIsLoggedOncePerMessage) {
    gCode = -32001;
    gAnswer = R"({"message":"shazamMatch requires shazamAgeMs","code":-32001,"variant":"InvalidParams"})";
    for (int row = 0; row < 50; ++row)
        EXPECT_EQ(TrackInfoResolver::resolve({}), std::nullopt);
    // Each call still goes to the core: only the logging is held back, not the question, so a
    // later good answer would get through.
    EXPECT_EQ(gResolveCalls, 50);
    gCode = 0;
    // Another failure, this time in decoding and with code 0. Its message is new, so it gets a
    // line of its own and the total becomes 2.
    gAnswer = R"({"title":5})";
    EXPECT_EQ(TrackInfoResolver::resolve({}), std::nullopt);
    ASSERT_TRUE(marlune::test::waitUntil([] { return resolverLines().size() == 2; }));
    const QStringList lines = resolverLines();
    // Only the message text of the error body is logged, without its code or variant.
    EXPECT_TRUE(lines.contains(u"error core dispatch failed: shazamMatch requires shazamAgeMs"_s))
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(u"error core dispatch failed: "_s).size(), 2);
}
