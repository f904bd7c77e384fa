// The update check against a fixture release feed on 127.0.0.1 (whose answer a test changes between
// checks), its timer on a fake clock, and the alert's buttons.
#include "FixtureServer.h"
#include "TestEnvironment.h"

#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/system/MacUpdateCheck.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

using Release = MacUpdateCheck::Release;

namespace {

// Drives the update check through its public calls and compares the offer, the alert texts, the
// remembered skip and the requests sent. Tests over real HTTP begin with feedServes() and then
// rewrite the feed's state file between checks; the rule, timer and settings tests work on plain
// values or a fake client. Checks made within one test share the settings file, the fake clock and
// the list of opened addresses, so a skip stored there also binds a check made later in the same
// test.
const QString kPrefix = u"https://downloads.marlune.test/"_s;
const QString kSkipped = QLatin1String(MacUpdateCheck::kSkippedBuildKey);
// Compared as a whole, so newer.json has to match it in all four members. Build 120 lies above the
// default own build of 100, and the address begins with kPrefix; an offer needs both.
const Release kNewer{u"2.4"_s, 120, u"https://downloads.marlune.test/marlune-2.4.tar.gz"_s,
                     u"Faster start-up."_s};
// Expected when a release brings no text of its own: null, empty and missing notes all lead to it.
const QString kFixedMessage =
    u"A newer Marlune for this computer is out. Download it, open it, and install it to replace this one."_s;

class UpdateCheckTest : public ::testing::Test {
protected:
    // One feed server for all tests; each test starts with the newer release on it.
    static void SetUpTestSuite() {
        dir = std::make_unique<QTemporaryDir>();
        // The state path comes from dir, so the folder has to exist before the server is built.
        feed = std::make_unique<FixtureServer>(
            QStringLiteral(MARLUNE_FIXTURES_DIR "/system/update_feed_server.py"),
            QStringList{u"--root"_s, QStringLiteral(MARLUNE_FIXTURES_DIR "/system/update_feed"), u"--state"_s,
                        dir->filePath(u"state"_s)});
    }
    static void TearDownTestSuite() {
        // The server goes first because its state file lies in the folder removed next.
        feed.reset();
        dir.reset();
    }
    // Tests that talk to the feed start with this; the others need no server.
    static bool feedServes() {
        // Written before a possible first start, and again later because an earlier test may have
        // left another answer. The server is started by the first test that needs it and then
        // stays up for the suite.
        setFeed(u"200 newer.json"_s);
        return feed->port() > 0 || feed->start();
    }

    // What the feed answers from now on: "<status> <file of tests/fixtures/system/update_feed>".
    static void setFeed(const QString &state) {
        // WriteOnly truncates, so the new state replaces the old one, and the file is closed on
        // return, before the next check asks. A failed open ends just this function: the test is
        // marked as failed but its caller goes on.
        QFile file(stateFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(state.toUtf8());
    }
    static QString stateFile() { return dir->filePath(u"state"_s); }

    MacUpdateCheck::Settings settings() const {
        return {feed->url(u"/releases/latest.json"_s).toString(), u"Marlune-Test"_s, kPrefix};
    }
    // The client is passed by reference and the opener captures the fixture, so both must outlive
    // the check. The opener records addresses instead of launching a browser.
    std::unique_ptr<MacUpdateCheck> makeCheck(HttpClient &client, const QString &build = u"100"_s) {
        return std::make_unique<MacUpdateCheck>(client, defaults, clock, settings(),
                                                MacUpdateCheck::AppVersion{u"0.9"_s, build},
                                                [this](const QUrl &url) {
                                                    opened << url;
                                                    return true;
                                                });
    }

    inline static std::unique_ptr<QTemporaryDir> dir;
    inline static std::unique_ptr<FixtureServer> feed;
    // Declared before defaults, whose path is taken from it during construction; members are
    // initialised in this order.
    TempXdgDirs xdg;
    KeyValueFile defaults{xdg.configHome() + u"/settings.json"_s};
    HttpClient http;
    FakeClock clock;
    QList<QUrl> opened;
};

TEST(UpdateCheckRules, BuildNumberIsAStrictSigned64BitDecimal) {
    // Zero is the answer for unreadable text. One past INT64_MAX also gives 0, neither wrapping to
    // a negative number nor stopping at the maximum.
    const QList<std::pair<QString, qint64>> cases{
        {u"120"_s, 120},
        {u"+7"_s, 7},
        {u"-3"_s, -3},
        {u"007"_s, 7},
        {u"9223372036854775807"_s, INT64_MAX},
        {u"-9223372036854775808"_s, INT64_MIN},
        {u"9223372036854775808"_s, 0},
        {u""_s, 0},
        {u"+"_s, 0},
        {u"1.2.3"_s, 0},
        {u"12a"_s, 0},
        {u" 12"_s, 0},
        {u"\u0663"_s, 0}, // an Arabic-Indic digit
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(MacUpdateCheck::parseBuildNumber(text), expected) << text.toStdString();
}

TEST(UpdateCheckRules, FeedReadsOnlyWithEveryMemberOfItsType) {
    // The build must be a whole JSON number that fits 64 signed bits: 120.0 passes as 120, while
    // 120.5 and 18446744073709551615 refuse the release. Notes may be null or absent, but a number
    // there refuses the whole release. Unknown members such as extra are ignored.
    const QList<std::pair<QByteArray, std::optional<Release>>> cases{
        {R"({"version":"2.4","build":120,"url":"u","notes":"n","extra":[1]})",
         Release{u"2.4"_s, 120, u"u"_s, u"n"_s}},
        {R"({"version":"2.4","build":120,"url":"u","notes":null})",
         Release{u"2.4"_s, 120, u"u"_s, std::nullopt}},
        {R"({"version":"2.4","build":120.0,"url":"u"})", Release{u"2.4"_s, 120, u"u"_s, std::nullopt}},
        {R"({"version":"2.4","build":"120","url":"u"})", std::nullopt},
        {R"({"version":"2.4","build":120.5,"url":"u"})", std::nullopt},
        {R"({"version":"2.4","build":true,"url":"u"})", std::nullopt},
        {R"({"version":"2.4","build":18446744073709551615,"url":"u"})", std::nullopt},
        {R"({"version":"2.4","build":null,"url":"u"})", std::nullopt},
        {R"({"version":"2.4","build":120,"url":"u","notes":5})", std::nullopt},
        {R"({"version":2.4,"build":120,"url":"u"})", std::nullopt},
        {R"({"version":"2.4","build":120})", std::nullopt},
        {R"([{"version":"2.4","build":120,"url":"u"}])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto &[body, expected] : cases)
        EXPECT_EQ(MacUpdateCheck::decodeRelease(body), expected) << body.toStdString();
}

TEST_F(UpdateCheckTest, OfferFollowsTheFeedWhileFailedChecksKeepIt) {
    ASSERT_TRUE(feedServes());
    struct Case {
        const char *what;
        QString feed;
        std::optional<Release> after; // with kNewer offered before
    };
    // A readable release that cannot be offered, through its build or its address, withdraws the
    // old offer. An answer that yields no release leaves it alone, and a 500 counts as such even
    // with a valid body.
    const QList<Case> cases{
        {"the same release again", u"200 newer.json"_s, kNewer},
        {"our own build withdraws it", u"200 same_build.json"_s, std::nullopt},
        {"an http address", u"200 http_url.json"_s, std::nullopt},
        {"another host", u"200 other_host.json"_s, std::nullopt},
        {"build as text", u"200 build_text.json"_s, kNewer},
        {"404", u"404"_s, kNewer},
        {"500 with a release body", u"500 newer.json"_s, kNewer},
        {"304", u"304"_s, kNewer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new check per case starts without an offer, so the change count begins at zero.
        const auto check = makeCheck(http);
        QSignalSpy changes(check.get(), &MacUpdateCheck::availableChanged);
        setFeed(u"200 newer.json"_s);
        runTask(check->check());
        ASSERT_EQ(check->available(), kNewer);
        setFeed(c.feed);
        runTask(check->check());
        EXPECT_EQ(check->available(), c.after);
        // The first check publishes kNewer, which is one change. Withdrawing it makes two; keeping
        // it, or being offered the equal release again, adds none.
        EXPECT_EQ(changes.count(), c.after ? 1 : 2) << "published only when the offer changes";
    }
    // The request: our product token and version as the User-Agent.
    EXPECT_EQ(feed->requests().last(), u"GET /releases/latest.json Marlune-Test/0.9"_s);
}

TEST_F(UpdateCheckTest, SkippedBuildAndUnreadableOwnBuildNumber) {
    ASSERT_TRUE(feedServes());
    // Stored as a number, the same form skipThisVersion() leaves behind.
    defaults.setValue(kSkipped, 120);
    auto check = makeCheck(http);
    runTask(check->check());
    EXPECT_FALSE(check->available()) << "the skipped build";
    setFeed(u"200 notes_null.json"_s);
    runTask(check->check());
    EXPECT_EQ(check->available()->build, 140) << "another build is offered";

    // A dotted version as our build number reads as 0: every positive build is newer.
    check = makeCheck(http, u"1.2.3"_s);
    // Build 100 was no update for own build 100, but it is one for an own build read as 0.
    setFeed(u"200 same_build.json"_s);
    runTask(check->check());
    EXPECT_EQ(check->available()->build, 100);
}

TEST_F(UpdateCheckTest, AlertTextsFromTheRelease) {
    ASSERT_TRUE(feedServes());
    const auto check = makeCheck(http);
    EXPECT_EQ(check->alertTitle(), QString());
    runTask(check->check());
    EXPECT_EQ(check->alertTitle(), u"Marlune 2.4 is ready"_s);
    EXPECT_EQ(check->alertMessage(), u"Faster start-up."_s);
    for (const QString &file : {u"notes_null.json"_s, u"notes_empty.json"_s, u"notes_missing.json"_s}) {
        setFeed(u"200 "_s + file);
        runTask(check->check());
        EXPECT_EQ(check->alertTitle(), u"Marlune 2.6 is ready"_s) << file.toStdString();
        EXPECT_EQ(check->alertMessage(), kFixedMessage) << file.toStdString();
    }
}

TEST_F(UpdateCheckTest, ButtonsWithdrawTheOfferAndOnlySkipIsRemembered) {
    ASSERT_TRUE(feedServes());
    const auto check = makeCheck(http);
    runTask(check->check());
    check->download();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(kNewer.url)});
    EXPECT_FALSE(check->hasOffer());

    // Brings an offer back so that later() has something to withdraw.
    runTask(check->check());
    check->later();
    EXPECT_FALSE(check->hasOffer());
    runTask(check->check());
    EXPECT_TRUE(check->hasOffer()) << "offered again by the next check";

    check->skipThisVersion();
    EXPECT_FALSE(check->hasOffer());
    EXPECT_EQ(defaults.value(kSkipped), nlohmann::json(120));
    // The feed still serves build 120; the stored skip alone holds it back.
    runTask(check->check());
    EXPECT_FALSE(check->hasOffer());
    EXPECT_EQ(opened.size(), 1) << "only Download opens the browser";
}

TEST_F(UpdateCheckTest, StartChecksOnceAndThenEveryTwelveHoursOnTheClock) {
    FakeHttpClient fake;
    const auto check = makeCheck(fake);
    check->start();
    check->start(); // a second showing of the window
    ASSERT_EQ(fake.sent().size(), 1);
    const HttpRequest &request = fake.sent().front();
    EXPECT_EQ(request.url, QUrl(settings().feedURL));
    EXPECT_EQ(request.timeout, 15s);
    EXPECT_EQ(request.header("User-Agent"), QByteArray("Marlune-Test/0.9"));
    // The body has no notes member, which is allowed. The raw string stops inside the url value,
    // and the last piece closes the quote and the object.
    fake.respond(
        0, HttpResponse{200, {}, R"({"version":"2.4","build":120,"url":")" + kNewer.url.toUtf8() + "\"}"});
    EXPECT_TRUE(check->hasOffer());

    // One second short of the period sends nothing, and the next second makes the check due. A
    // second timer from the repeated start() would show as an extra request here.
    clock.advance(std::chrono::hours(12) - 1s);
    EXPECT_EQ(fake.sent().size(), 1);
    clock.advance(1s);
    EXPECT_EQ(fake.sent().size(), 2);
    clock.advance(std::chrono::hours(12));
    EXPECT_EQ(fake.sent().size(), 3) << "one timer, however often start() ran";
    // One check fails in transport, the other gets a 200 whose object lacks the required members.
    fake.respond(0, HttpError{});
    fake.respond(0, HttpResponse{200, {}, "{}"});
    EXPECT_TRUE(check->hasOffer()) << "failed checks keep the offer";
}

TEST_F(UpdateCheckTest, NothingIsCheckedWithoutEverySetting) {
    // Three entries leave one setting empty. The last two have a download prefix that is filled in
    // but not usable: plain http, and https without a host.
    const QList<MacUpdateCheck::Settings> incomplete{
        {{}, u"Marlune-Test"_s, kPrefix},
        {settings().feedURL, {}, kPrefix},
        {settings().feedURL, u"Marlune-Test"_s, {}},
        {settings().feedURL, u"Marlune-Test"_s, u"http://downloads.marlune.test/"_s},
        {settings().feedURL, u"Marlune-Test"_s, u"https://"_s},
    };
    for (const auto &s : incomplete) {
        FakeHttpClient fake;
        MacUpdateCheck check(fake, defaults, clock, s, MacUpdateCheck::AppVersion{u"0.9"_s, u"100"_s});
        check.start();
        // A check asked for directly is held back as well, not just the timer; the 24 hours after
        // it would cover two periods.
        runTask(check.check());
        clock.advance(std::chrono::hours(24));
        EXPECT_TRUE(fake.sent().isEmpty()) << s.downloadPrefix.toStdString();
    }
    EXPECT_TRUE(MacUpdateCheck::Settings::fromConfig(RuntimeConfig()).feedURL.isEmpty()) << "off by default";
}

} // namespace
