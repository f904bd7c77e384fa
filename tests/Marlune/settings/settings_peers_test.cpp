// The settings and the setup wizard against real peers: provider connection tests against the
// fixture provider (satellite categories or none, a rejected login, a server error, a reply that is
// no JSON, a closed port, a 50 MB playlist), the personal server check against supysonic, the
// error log sent to a fixture service, and a picked playlist copied into the documents folder and
// read back by the custom-source loader.
#include "Marlune/settings/ConnectionTest.h"
#include "Marlune/settings/ErrorLogViewModel.h"
#include "Marlune/settings/FileImport.h"
#include "Marlune/settings/OnboardingModel.h"
#include "Marlune/settings/SettingsViewModel.h"

#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/playback/ErrorLogUpload.h"
#include "Marlune/sources/ChannelStore.h"
#include "Marlune/sources/CustomStore.h"
#include "Marlune/sources/Playlist.h"

#include "FixtureServer.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

using namespace marlune;
using namespace marlune::settings;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using app::SourceType;

namespace {

// Googletest builds a new fixture object for each test, so what one test sends through configure()
// goes to its own server object and cannot colour the answers another test sees. Members are
// destroyed in reverse order: the client goes first, then the server, then the folders.
class Provider : public ::testing::Test {
protected:
    // A failed assertion here makes googletest skip the test body, so no test runs against a
    // server that did not start. The config folder is made up front because several tests place
    // settings.json and cloud.json in it.
    void SetUp() override {
        ASSERT_TRUE(server.start());
        QDir().mkpath(dirs.configHome());
    }
    // The port is read on each call, so this is useful only after SetUp() has started the server.
    // Without a path the address ends right after the port, with no trailing slash.
    QString base(const QString &path = {}) const {
        return u"http://127.0.0.1:%1"_s.arg(server.port()) + path;
    }
    // Changes how the running fixture answers from the next request on. ASSERT_TRUE needs a void
    // function and leaves just this helper: the calling test is marked failed but carries on with
    // its next line.
    void configure(const nlohmann::json &update) {
        app::HttpRequest request{QUrl(base(u"/__config"_s))};
        request.method = "POST";
        request.setHeader("Content-Type", "application/json");
        request.body = QByteArray::fromStdString(update.dump());
        ASSERT_TRUE(test::runTask(http.send(request)).ok());
    }
    // Blocks until the asynchronous connection test has finished, so each expectation compares a
    // final status. The default user and password are the login the fixture accepts; a test
    // overrides them to be rejected or to reach the wording parameter.
    TestStatus check(SourceType type, const QString &url, const QString &user = u"user"_s,
                     const QString &pass = u"pass"_s, TestWording wording = TestWording::settings) {
        return test::runTask(testProviderConnection(http, type, url, user, pass, wording));
    }

    test::TempXdgDirs dirs;
    // The script path is built from the source directory compiled in as MARLUNE_SOURCE_DIR, so the
    // test does not depend on the folder it is started from.
    test::FixtureServer server{
        QStringLiteral(MARLUNE_SOURCE_DIR "/tests/fixtures/sources/fixture_server.py")};
    app::HttpClient http;
};

TEST_F(Provider, CategoriesWithAndWithoutSatelliteNames) {
    // The fixture's categories: two satellite ones among four.
    EXPECT_EQ(check(SourceType::xtreamCodes, base(u"/"_s)), TestStatus::ok(u"Found 2 categories"_s));
    // Same two matches as above, with two differences: the address has no trailing slash, and the
    // wizard's wording names the categories as satellite radio ones.
    EXPECT_EQ(check(SourceType::xtreamCodes, base(), u"user"_s, u"pass"_s, TestWording::wizard),
              TestStatus::ok(u"Found 2 satellite radio categories"_s));
    // In nlohmann's brace syntax a list made up of string-first pairs becomes an object and other
    // lists become arrays, so this is an array of two category objects. One of the two matches,
    // which brings out the singular "category".
    configure({{"categories",
                {{{"category_id", "1"}, {"category_name", "SiriusXM | Hits"}},
                 {{"category_id", "3"}, {"category_name", "Sports"}}}}});
    EXPECT_EQ(check(SourceType::xtreamCodes, base(), u"user"_s, u"pass"_s, TestWording::wizard),
              TestStatus::ok(u"Found 1 satellite radio category"_s));
    // Login and request still succeed here, but zero matches counts as a failure. The wizard's
    // text says that the connection itself worked; the settings text does not.
    configure({{"categories", {{{"category_id", "3"}, {"category_name", "Sports"}}}}});
    EXPECT_EQ(check(SourceType::xtreamCodes, base()),
              TestStatus::fail(u"No satellite radio categories found"_s));
    EXPECT_EQ(check(SourceType::xtreamCodes, base(), u"user"_s, u"pass"_s, TestWording::wizard),
              TestStatus::fail(u"Connected, but no satellite radio categories found"_s));
}

// Inside the settings and the wizard the texts say what is wrong without sending the user to the
// settings they are in.
TEST_F(Provider, FailuresReadAsTheUserTextOfTheError) {
    EXPECT_EQ(check(SourceType::xtreamCodes, base(), u"user"_s, u"wrong"_s),
              TestStatus::fail(u"Your provider rejected the login.\nCheck the username and password."_s));
    // The mode stays set on the server until another configure() replaces it, so the order of
    // these blocks matters: each expectation belongs to the mode set just before it.
    configure({{"mode", "500"}});
    EXPECT_EQ(
        check(SourceType::xtreamCodes, base()),
        TestStatus::fail(u"Your provider returned an error (HTTP 500).\nPlease try again in a moment."_s));
    // The request goes through but the body cannot be read as JSON, so there is no HTTP status to
    // quote and the general loading text appears.
    configure({{"mode", "nonjson"}});
    EXPECT_EQ(check(SourceType::xtreamCodes, base()),
              TestStatus::fail(u"Couldn't load channels right now.\nPlease try again in a moment."_s));
    EXPECT_EQ(check(SourceType::xtreamCodes, u"not a url"_s),
              TestStatus::fail(u"That address does not begin with http:// or https://."_s));
    EXPECT_EQ(check(SourceType::m3u, u"ftp://127.0.0.1/list.m3u"_s),
              TestStatus::fail(u"That address must begin with http:// or https://."_s));
    EXPECT_EQ(check(SourceType::m3u, u"http:///list.m3u"_s),
              TestStatus::fail(u"That address has no server name."_s));

    // A closed port: a port that was just free.
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Once the probe is closed nothing listens there, so
    // a connection attempt is refused instead of running into a timeout.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    // An unreachable host reads the same for both source types, so the M3U check below expects the
    // identical text.
    EXPECT_EQ(check(SourceType::xtreamCodes, u"http://127.0.0.1:%1"_s.arg(port)),
              TestStatus::fail(u"Can't reach your provider.\nCheck your connection and try again."_s));
    EXPECT_EQ(check(SourceType::m3u, u"http://127.0.0.1:%1/list.m3u"_s.arg(port)),
              TestStatus::fail(u"Can't reach your provider.\nCheck your connection and try again."_s));
}

TEST_F(Provider, PlaylistsCountTheirChannels) {
    // The number in the generated path is the number of entries the fixture writes. One and two
    // entries cover the singular and the plural of the result text.
    EXPECT_EQ(check(SourceType::m3u, base(u"/m3u/generated/1.m3u"_s)), TestStatus::ok(u"Found 1 channel"_s));
    EXPECT_EQ(check(SourceType::m3u, base(u"/m3u/generated/2.m3u"_s)), TestStatus::ok(u"Found 2 channels"_s));
    // The file is fetched successfully but has no entries. Zero channels is reported as a failure
    // with a hint about the address, not as "Found 0 channels".
    EXPECT_EQ(check(SourceType::m3u, base(u"/m3u/header_only.m3u"_s)),
              TestStatus::fail(u"No channels found - is this an M3U playlist URL?"_s));
    EXPECT_EQ(
        check(SourceType::m3u, base(u"/m3u/status/404"_s)),
        TestStatus::fail(u"No playlist was found at that address (HTTP 404).\nCheck the playlist URL."_s));
    // An HTML page downloads fine but holds no entry.
    configure(
        {{"routes",
          {{"/page.html", {{"body", "<html><body>Welcome</body></html>"}, {"contentType", "text/html"}}}}}});
    // The page yields zero entries just like the header-only playlist and gets the same text,
    // unlike the 404 above, where the status is quoted.
    EXPECT_EQ(check(SourceType::m3u, base(u"/page.html"_s)),
              TestStatus::fail(u"No channels found - is this an M3U playlist URL?"_s));
}

// The fixture provider's playlist typed without its scheme: the test offers http://, and once it
// is accepted the same playlist passes.
TEST_F(Provider, AnAddressWithoutSchemePassesOnceHttpIsAccepted) {
    // The settings store is built from the two stores declared before it. Keeping this order also
    // means it is destroyed before them.
    app::UserDefaults defaults(dirs.configHome() + u"/settings.json"_s);
    app::CloudKeyValueStore cloud(dirs.configHome() + u"/cloud.json"_s);
    app::SettingsStore settings(cloud, defaults);
    OnboardingModel wizard({settings, http, defaults}, false);
    const QString typed = u"127.0.0.1:%1/m3u/generated/3.m3u"_s.arg(server.port());
    wizard.setPrimaryUrl(typed); // a playlist address: switched to M3U
    // The rest of the test makes sense only for a playlist source, so a wrong type ends it here.
    ASSERT_EQ(wizard.primarySourceType(), 1);
    wizard.runPrimaryTest();
    // runPrimaryTest() returns while the check is still under way; the result can be read once the
    // state has left "testing".
    ASSERT_TRUE(test::waitUntil([&] { return wizard.primaryTestState() != u"testing"_s; }, 60s));
    EXPECT_EQ(wizard.primaryTestState(), u"fail"_s);
    EXPECT_EQ(wizard.primaryTestText(),
              u"That address does not begin with http:// or https://.\nDid you mean http://"_s + typed +
                  u"?");
    EXPECT_EQ(wizard.primaryTestFixTitle(), u"Add http://"_s);
    // Accepting the suggestion rewrites the address and puts the state back to idle. It does not
    // start a check by itself, which is why the test has to be run a second time.
    wizard.applyPrimaryFix();
    EXPECT_EQ(wizard.primaryUrl(), u"http://"_s + typed);
    EXPECT_EQ(wizard.primaryTestState(), u"idle"_s);
    wizard.runPrimaryTest();
    ASSERT_TRUE(test::waitUntil([&] { return wizard.primaryTestState() != u"testing"_s; }, 60s));
    EXPECT_EQ(wizard.primaryTestText(), u"Found 3 channels"_s);
}

TEST_F(Provider, AFiftyMegabytePlaylistIsCountedWhileTheEventLoopRuns) {
    // 330,000 entries of about 160 bytes.
    constexpr int kEntries = 330'000;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // The timer belongs to this thread, so it can fire only while this thread's event loop is
    // turning. At 20 ms a tick, the three ticks required below stand for roughly 60 ms of a
    // responsive loop, a low bar that a fast machine still clears.
    ticker.start(20);
    EXPECT_EQ(check(SourceType::m3u, base(u"/m3u/generated/%1.m3u"_s.arg(kEntries))),
              TestStatus::ok(u"Found 330000 channels"_s));
    // The download, decoding and parse left the event loop turning (a frozen loop never ticks).
    EXPECT_GT(ticks, 2);
}

TEST_F(Provider, SettingsAndWizardChecksSpeakToTheProvider) {
    app::UserDefaults defaults(dirs.configHome() + u"/settings.json"_s);
    app::CloudKeyValueStore cloud(dirs.configHome() + u"/cloud.json"_s);
    app::SettingsStore settings(cloud, defaults);
    // The settings window is given no address or login of its own in this test; it takes them from
    // the store, so they have to be saved before the window is built.
    settings.save(app::AppSettings(base(), u"user"_s, u"pass"_s));

    SettingsViewModel window({settings, http});
    window.startTest(false);
    // The check runs asynchronously, so the text is read after the state has left "testing".
    ASSERT_TRUE(test::waitUntil([&] { return window.testState() != u"testing"_s; }, 60s));
    EXPECT_EQ(window.testText(), u"Found 2 categories"_s);

    OnboardingModel wizard({settings, http, defaults}, false);
    wizard.setPrimaryUrl(base(u"/m3u/generated/3.m3u"_s)); // switches to M3U
    wizard.runPrimaryTest();
    // No event loop has turned since the call above, so this shows that the state changes and the
    // button is disabled within runPrimaryTest() itself. A second click cannot slip in before the
    // first request is sent.
    EXPECT_EQ(wizard.primaryTestState(), u"testing"_s);
    EXPECT_FALSE(wizard.primaryTestEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return wizard.primaryTestState() != u"testing"_s; }, 60s));
    EXPECT_EQ(wizard.primaryTestText(), u"Found 3 channels"_s);
}

TEST_F(Provider, AFirstRunWizardFinishedAgainstTheProviderFillsTheChannelList) {
    app::UserDefaults defaults(dirs.configHome() + u"/settings.json"_s);
    app::CloudKeyValueStore cloud(dirs.configHome() + u"/cloud.json"_s);
    app::SettingsStore settings(cloud, defaults);
    ASSERT_FALSE(settings.hasPrimarySource()); // an empty home: the main window shows the wizard
    // Built while the settings are still empty. The load at the end therefore has to work with the
    // login that the wizard saves later.
    app::ChannelStore channels(settings, http, defaults, app::Clock::system());

    OnboardingModel wizard({settings, http, defaults}, false);
    bool done = false;
    // The flag is checked straight after the last advance(), without waiting, so the signal has to
    // be emitted inside that call.
    QObject::connect(&wizard, &OnboardingModel::done, [&] { done = true; });
    wizard.advance(); // welcome -> source type
    wizard.advance(); // provider API -> credentials
    // The fields below belong to this step, so the test stops if the two advances led somewhere
    // else.
    ASSERT_EQ(wizard.step(), OnboardingModel::Primary);
    wizard.setPrimaryUrl(base());
    wizard.setPrimaryUser(u"user"_s);
    wizard.setPrimaryPass(u"pass"_s);
    wizard.runPrimaryTest();
    ASSERT_TRUE(test::waitUntil([&] { return wizard.primaryTestState() != u"testing"_s; }, 60s));
    EXPECT_EQ(wizard.primaryTestText(), u"Found 2 satellite radio categories"_s);
    // Walks through the remaining steps without filling anything in, so the loop does not depend
    // on how many there are. OnboardingModel::Done is the last page; the done signal comes later,
    // when that page is left.
    while (wizard.step() != OnboardingModel::Done)
        wizard.advance();
    EXPECT_EQ(wizard.doneState(), u"ready"_s);
    EXPECT_FALSE(settings.hasPrimarySource()); // nothing stored before "Start Listening"
    // Leaving the last page is what stores the source and emits done: hasPrimarySource() is false
    // just before this call and true after it.
    wizard.advance();
    ASSERT_TRUE(done);
    EXPECT_TRUE(settings.hasPrimarySource());

    // What the main window does when the wizard is done: load the saved provider's channels.
    test::runTask(channels.load());
    // The count and the error are checked separately, so a load that gave some channels and still
    // reported an error would fail the test.
    EXPECT_GT(channels.channelCount(), 0);
    EXPECT_FALSE(channels.hasError()) << channels.error().toStdString();
    // Every stream address has to start with the provider address typed in the wizard, which ties
    // the loaded list to the login just saved.
    for (const auto &channel : channels.channels())
        EXPECT_TRUE(channel.url.startsWith(base())) << channel.url.toStdString();
}

TEST_F(Provider, ErrorLogIsSentToTheFeedbackService) {
    // One server plays two feedback services. The uploader appends /api/error-logs to its base
    // address, so the plain base gets the 200 answer and the base ending in /bad gets the 500.
    configure({{"routes",
                {{"/api/error-logs", {{"status", 200}, {"body", "{}"}}},
                 {"/bad/api/error-logs", {{"status", 500}, {"body", "no"}}}}}});
    // The log is one object shared by the whole process, so entries left by earlier code have to
    // be cleared or the count of 1 below would not hold.
    auto &log = app::ErrorLog::shared();
    log.clear();
    log.log(u"channels"_s, u"error"_s, u"fetch failed"_s);
    // The new entry may not be counted the moment log() returns, so the test waits for it before
    // sharing; otherwise an empty log could be sent.
    ASSERT_TRUE(test::waitUntil([&] { return log.count() == 1; }));

    // Builds an uploader whose configuration comes from a fresh environment holding just these two
    // variables and from a path that does not exist, so the settings of the machine running the
    // test play no part.
    const auto uploader = [&](const QString &base) {
        QProcessEnvironment env;
        env.insert(u"MARLUNE_FEEDBACK_BASE_URL"_s, base);
        env.insert(u"MARLUNE_FEEDBACK_KEY"_s, u"k3y"_s);
        return std::make_shared<app::ErrorLogUploader>(log, http, app::RuntimeConfig(u"/nonexistent"_s, env),
                                                       u"device"_s, u"0.1 (1)"_s);
    };
    const auto good = uploader(base());
    // The callback holds its own copy of the shared pointer, so the uploader lives at least as
    // long as the view model can call it.
    ErrorLogViewModel page(log, [good] { return good->upload(); });
    page.share();
    // Checked before the event loop turns again: share() marks the page as busy itself, not when
    // the request gets going.
    EXPECT_TRUE(page.sharing());
    ASSERT_TRUE(test::waitUntil([&] { return !page.sharing(); }, 60s));
    EXPECT_EQ(page.status(), u"Sent 1 log line. Thank you!"_s);
    EXPECT_EQ(log.count(), 1); // the log stays

    // The fixture keeps a record of the requests it has received, which shows what was really
    // sent, not just how the reply was handled.
    app::HttpRequest seen{QUrl(base(u"/__requests"_s))};
    const auto reply = test::runTask(http.send(seen));
    ASSERT_TRUE(reply.ok());
    bool found = false;
    for (const auto &r : nlohmann::json::parse(reply->body.toStdString())) {
        // The record can hold other requests too, such as the configure() call above, so it is
        // filtered by path.
        if (r["target"] != "/api/error-logs") continue;
        found = true;
        // The recorded body is a string inside the JSON record, so it has to be parsed a second
        // time to reach the log entries.
        const auto body = nlohmann::json::parse(r["body"].get<std::string>());
        EXPECT_EQ(body["logs"].size(), 1u);
        EXPECT_EQ(body["logs"][0]["message"], "fetch failed");
    }
    // Without this flag a missing upload would pass unnoticed, because the expectations inside the
    // loop would simply not run.
    EXPECT_TRUE(found);

    // The log still holds its one entry after the first upload, so there is something to send here
    // as well and the failure comes from the server's 500.
    const auto bad = uploader(base(u"/bad"_s));
    ErrorLogViewModel failing(log, [bad] { return bad->upload(); });
    failing.share();
    ASSERT_TRUE(test::waitUntil([&] { return !failing.sharing(); }, 60s));
    EXPECT_TRUE(failing.statusIsError());
    EXPECT_EQ(failing.status(), u"Server returned HTTP 500"_s);
}

TEST_F(Provider, APickedPlaylistIsCopiedIntoTheDocumentsFolderAndLoaded) {
    QTemporaryDir picked;
    // The capital M3U8 ending is deliberate input: the copy is expected to end in m3u whatever the
    // picked file's ending was.
    const QString source = picked.filePath(u"Friends.M3U8"_s);
    QFile::copy(QStringLiteral(MARLUNE_SOURCE_DIR "/tests/fixtures/sources/custom_a.m3u"), source);
    // The test does not create this folder itself and leaves that to the import.
    const QString documents = dirs.root() + u"/Documents"_s;

    app::UserDefaults defaults(dirs.configHome() + u"/settings.json"_s);
    app::CloudKeyValueStore cloud(dirs.configHome() + u"/cloud.json"_s);
    app::SettingsStore settings(cloud, defaults);
    settings.save(app::AppSettings(base(), u"user"_s, u"pass"_s));
    SettingsViewModel window({settings, http, documents});

    window.openAddPlaylist();
    // A file that cannot be copied gives false and leaves the address field empty, so the form
    // does not end up pointing at a copy that does not exist.
    EXPECT_FALSE(window.importPlaylistFile(QUrl::fromLocalFile(picked.filePath(u"missing.m3u"_s))));
    EXPECT_EQ(window.property("newPlaylistUrl").toString(), u""_s);
    ASSERT_TRUE(window.importPlaylistFile(QUrl::fromLocalFile(source)));
    // A successful import fills the address field with a file URL of the copy, not of the file
    // that was picked.
    const QUrl copy(window.property("newPlaylistUrl").toString());
    ASSERT_TRUE(copy.isLocalFile());
    const QFileInfo info(copy.toLocalFile());
    EXPECT_EQ(info.dir().absolutePath(), QDir(documents + u"/custom_playlists"_s).absolutePath());
    EXPECT_EQ(info.suffix(), u"m3u"_s);
    // The copy gets a name of its own, 36 characters long, where "Friends" has 7. Together with
    // the second import below, this shows that picking the same file twice does not overwrite the
    // first copy.
    EXPECT_EQ(info.completeBaseName().size(), 36);
    ASSERT_TRUE(window.importPlaylistFile(QUrl::fromLocalFile(source))); // a second pick, a second copy
    EXPECT_EQ(QDir(documents + u"/custom_playlists"_s).entryList(QDir::Files).size(), 2);

    // Only the name is set by hand, since the import has already filled in the address. The
    // playlist has to be added and the window saved before the custom store below can load it from
    // the same settings.
    window.setProperty("newPlaylistName", u"Friends"_s);
    window.addCustomPlaylist();
    window.saveAndClose();

    app::CustomStore custom(settings, http);
    test::runTask(custom.load());
    QFile original(source);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The expected count comes from running the app's own decoder and parser over the original
    // file, so the fixture playlist can change without touching this test. The check that it is
    // above zero keeps two empty lists from counting as a match.
    const int expected = int(app::parseM3U(app::decodePlaylistText(original.readAll())).size());
    ASSERT_GT(expected, 0);
    EXPECT_EQ(custom.channels().size(), expected);
    for (const auto &channel : custom.channels())
        EXPECT_TRUE(channel.id.startsWith(u"cpl-"_s));

    // The folder and the ending come from the arguments and the content is not examined: a
    // playlist is accepted here as an .img file.
    const auto logo = importPickedFile(QUrl::fromLocalFile(source), documents, u"custom_logos"_s, u"img"_s);
    ASSERT_TRUE(logo);
    EXPECT_TRUE(logo->endsWith(u".img"_s));
    // An address that is not a local file gives an empty result.
    EXPECT_FALSE(importPickedFile(QUrl(u"http://host/x.png"_s), documents, u"custom_logos"_s, u"img"_s));
}

// The personal media server: the packaged supysonic with one user and an empty library.
class PersonalServer : public ::testing::Test {
protected:
    // Runs once for all tests of this class, because starting the server is slow. A problem is
    // kept as text in failure_ and the setup stops there; SetUp() then fails each test with that
    // text.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        QFile conf(dir_->filePath(u"supysonic.conf"_s));
        conf.open(QIODevice::WriteOnly);
        conf.write(u"[base]\ndatabase_uri = sqlite:///%1\n[webapp]\ncache_dir = %2\nmount_webui = no\n"
                   "log_level = ERROR\n[daemon]\nsocket = %3\n"_s
                       .arg(dir_->filePath(u"library.db"_s), dir_->filePath(u"cache"_s),
                            dir_->filePath(u"daemon.sock"_s))
                       .toUtf8());
        // Closing writes the buffered text to disk, which has to happen before the command below
        // reads the file.
        conf.close();
        QProcess add;
        // Neither program is told where supysonic.conf is; both run in the folder that holds it.
        add.setWorkingDirectory(dir_->path());
        add.setProcessEnvironment(environment());
        // The user is added and the command has finished before the server starts, so the login
        // exists by the time the first test connects.
        add.start(u"supysonic-cli"_s, {u"user"_s, u"add"_s, u"dj"_s, u"-p"_s, u"s3cret"_s});
        if (!add.waitForFinished(120000) || add.exitCode() != 0) {
            failure_ = u"supysonic-cli failed: "_s + QString::fromUtf8(add.readAll());
            return;
        }
        server_ = new QProcess;
        server_->setWorkingDirectory(dir_->path());
        server_->setProcessEnvironment(environment());
        // Port 0 lets the system choose a free port, so parallel runs do not collide. The number
        // is not known in advance and is looked up from the process below.
        server_->start(u"supysonic-server"_s,
                       {u"-S"_s, u"waitress"_s, u"-h"_s, u"127.0.0.1"_s, u"-p"_s, u"0"_s});
        // This confirms only that the process was launched. It may still need a while before it
        // accepts connections, hence the second wait.
        if (!server_->waitForStarted(30000)) {
            failure_ = u"supysonic-server did not start"_s;
            return;
        }
        // The condition stores what it finds: each try writes port_, and the wait ends with the
        // first value above zero, which the tests then use.
        if (!test::waitUntil([] { return (port_ = test::listeningPort(server_->processId())) > 0; }, 120s))
            failure_ = u"supysonic-server is not listening"_s;
    }
    static void TearDownTestSuite() {
        // The server is null when the setup stopped at the user command. Otherwise the process is
        // ended and waited for before its folder is removed, since its database and cache live
        // there.
        if (server_) {
            server_->kill();
            server_->waitForFinished(10000);
        }
        delete server_;
        delete dir_;
    }
    // Keeps the inherited environment, so the programs can still be found through PATH, but moves
    // HOME into the temporary folder to keep the user's own files out of the test.
    static QProcessEnvironment environment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, dir_->path());
        return env;
    }
    void SetUp() override {
        ASSERT_TRUE(failure_.isEmpty()) << failure_.toStdString();
        QDir().mkpath(dirs.configHome());
    }
    // The server button's title once its check has answered.
    QString checkedTitle(SettingsViewModel &window) {
        window.saveMarluneServer();
        // EXPECT_TRUE is needed because ASSERT_TRUE cannot be used in a function that returns a
        // value. On a timeout the test is marked failed and the title of that moment is returned.
        EXPECT_TRUE(test::waitUntil([&] { return window.marluneState() != u"testing"_s; }, 60s));
        return window.marluneSaveTitleText();
    }

    // Static, because the server and its folder are shared by the whole suite, while the members
    // further down are built anew for each test.
    static inline QTemporaryDir *dir_ = nullptr;
    static inline QProcess *server_ = nullptr;
    static inline int port_ = 0;
    static inline QString failure_;

    test::TempXdgDirs dirs;
    app::HttpClient http;
    // The paths come from dirs, so dirs has to stay declared before these stores: members are
    // initialised in the order they are declared.
    app::UserDefaults defaults{dirs.configHome() + u"/settings.json"_s};
    app::CloudKeyValueStore cloud{dirs.configHome() + u"/cloud.json"_s};
    app::SettingsStore settings{cloud, defaults};
};

TEST_F(PersonalServer, TheServerButtonStoresTheLoginAndShowsTheServersAnswer) {
    // The packaged server takes only plain passwords: a server without accounts in the form, whose
    // login is the build's fallback login.
    SettingsViewModel::Dependencies deps{settings, http};
    deps.fallbackLogin = {u"dj"_s, u"s3cret"_s};
    SettingsViewModel window(deps);
    // Spaces around the address and a missing scheme are both accepted. The value stored below is
    // trimmed, but the scheme is not added to it.
    window.setMarluneUrl(u" 127.0.0.1:%1 "_s.arg(port_));
    const QString title = checkedTitle(window);
    EXPECT_EQ(window.marluneState(), u"ok"_s) << window.marluneText().toStdString();
    EXPECT_TRUE(title.startsWith(u"\u2713  Connected"_s)) << title.toStdString();
    // The server may or may not give a version text, so both forms of the title are allowed and
    // the expected one is built from the text the window reports.
    EXPECT_EQ(title, window.marluneText().isEmpty()
                         ? u"\u2713  Connected"_s
                         : u"\u2713  Connected  \u00B7  Marlune Server "_s + window.marluneText());
    EXPECT_EQ(settings.settings().marluneServerUrl, u"127.0.0.1:%1"_s.arg(port_));

    // A second window on the same settings, with only the fallback password changed, so the
    // refusal can be traced to the login.
    SettingsViewModel::Dependencies wrongDeps{settings, http};
    wrongDeps.fallbackLogin = {u"dj"_s, u"nope"_s};
    SettingsViewModel refused(wrongDeps);
    refused.setMarluneUrl(u"http://127.0.0.1:%1"_s.arg(port_));
    // After a refusal the button goes back to its usual title, ready for another try, and the
    // reason is shown in the separate text.
    EXPECT_EQ(checkedTitle(refused), u"Save Server"_s);
    EXPECT_EQ(refused.marluneText(), u"Couldn't connect: Wrong username or password."_s);
    // Stored before the check, whatever its outcome.
    EXPECT_EQ(settings.settings().marluneServerUrl, u"http://127.0.0.1:%1"_s.arg(port_));
}

// The login typed in the form, with no fallback login: the server answers the token form with
// error 10, so the check asks again with the password and connects.
TEST_F(PersonalServer, ALoginTypedInTheFormConnectsToAServerWithoutTokenLogins) {
    SettingsViewModel::Dependencies deps{settings, http};
    // An empty fallback login makes sure that a successful connection can come only from the user
    // and password typed below.
    deps.fallbackLogin = {};
    SettingsViewModel window(deps);
    window.setMarluneUrl(u"http://127.0.0.1:%1"_s.arg(port_));
    window.setMarluneUser(u"dj"_s);
    window.setMarlunePass(u"s3cret"_s);
    const QString title = checkedTitle(window);
    EXPECT_EQ(window.marluneState(), u"ok"_s) << window.marluneText().toStdString();
    EXPECT_TRUE(title.startsWith(u"\u2713  Connected"_s)) << title.toStdString();
    // The typed user name is stored with the settings as well, not just used for this one check.
    EXPECT_EQ(settings.settings().marluneServerUser, u"dj"_s);
}

} // namespace
