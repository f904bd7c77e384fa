/*
 * Seeds two key-value files in a temporary config directory with raw JSON, opens a SettingsStore
 * over them, and checks what it loads and what it writes back. Loading takes effect during
 * construction, so a test seeds first, then opens, then looks at the settings, the applied theme,
 * the redaction secrets and the bytes on disk. The theme and the secret list are shared by the
 * whole process, which is why they are reset before each test. Later changes arrive through save,
 * setSettings or a rewrite of the cloud file by another process.
 */
#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/model/Theme.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/Paths.h"
#include "Marlune/platform/SecretStore.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>

using namespace marlune::app;
using marlune::test::waitUntil;

namespace {

using marlune::test::s;
// Both files hold the encoded settings under this one key. The Python script further down writes
// the same name literally, so the two must stay equal.
const QString kKey = s("appSettings");

// Members are destroyed in reverse order, so the two key-value stores go before the temporary
// directories that hold their files. A settings store made in a test body goes earlier still,
// before the objects it was built on.
class SettingsStoreTest : public ::testing::Test {
protected:
    // Both values outlive a single test. Without the reset, a theme or a secret list left by one
    // test could decide the result of the next.
    void SetUp() override {
        applyTheme(AppTheme::light);
        ErrorLog::setRedactionSecrets({});
    }
    void TearDown() override { applyTheme(AppTheme::light); }
    QString cloudPath() const { return paths::configDir() + u"/cloud.json"; }
    QString localPath() const { return paths::configDir() + u"/settings.json"; }
    // Replaces both key-value stores on each call, so a settings store from an earlier call must
    // be gone by then, or it would refer to destroyed objects. Files have to be seeded before the
    // call.
    std::unique_ptr<SettingsStore> open() {
        cloud_ = std::make_unique<CloudKeyValueStore>(cloudPath());
        local_ = std::make_unique<UserDefaults>(localPath());
        return std::make_unique<SettingsStore>(*cloud_, *local_);
    }
    // The temporary object is gone when the statement ends, so a later open() gets the bytes from
    // the file and not from an object still in memory.
    void seed(const QString &path, const QByteArray &bytes) { UserDefaults(path).setData(kKey, bytes); }

    marlune::test::TempXdgDirs xdg_;
    std::unique_ptr<CloudKeyValueStore> cloud_;
    std::unique_ptr<UserDefaults> local_;
};

} // namespace

TEST_F(SettingsStoreTest, FirstLaunchUsesDefaultsAndWritesNothing) {
    // Starting from dark makes the later check for light meaningful: only opening the store can
    // have changed it.
    applyTheme(AppTheme::dark);
    auto store = open();
    AppSettings defaults{QString(), QString(), QString()};
    EXPECT_EQ(store->settings(), defaults);
    EXPECT_EQ(currentTheme(), AppTheme::light);
    EXPECT_TRUE(RedactionSecretsBox::shared().secrets().isEmpty());
    // Opening must not create either file. The defaults exist in memory alone until something is
    // saved.
    EXPECT_FALSE(QFile::exists(cloudPath()));
    EXPECT_FALSE(QFile::exists(localPath()));
}

TEST_F(SettingsStoreTest, LocalCopyIsUsedAndCopiedByteForByteIntoAnEmptyCloudStore) {
    // The odd spacing and the unknown field are deliberate. Decoding and encoding again would
    // change these bytes, so the comparisons below pass only if the original bytes are copied.
    const QByteArray bytes = R"({ "serverUrl": "http://p.test", "appTheme": "dark", "unknown": [1, 2] })";
    seed(localPath(), bytes);
    auto store = open();
    EXPECT_EQ(store->settings().serverUrl, s("http://p.test"));
    EXPECT_EQ(currentTheme(), AppTheme::dark);
    EXPECT_EQ(cloud_->data(kKey), bytes);
    // A second object on the same path reads the file itself, which shows that the copy reached
    // the disk and not just the open object.
    EXPECT_EQ(CloudKeyValueStore(cloudPath()).data(kKey), bytes);
}

TEST_F(SettingsStoreTest, CloudCopyWinsAndTheLocalCopyStaysUntilSave) {
    seed(cloudPath(), R"({"serverUrl":"cloud"})");
    seed(localPath(), R"({"serverUrl":"local"})");
    auto store = open();
    EXPECT_EQ(store->settings().serverUrl, s("cloud"));
    // Loading the cloud value leaves the older local value alone, although the two now differ.
    EXPECT_EQ(local_->data(kKey), QByteArray(R"({"serverUrl":"local"})"));

    AppSettings next = store->settings();
    next.serverUrl = s("saved");
    store->save(next);
    const auto cloudBytes = CloudKeyValueStore(cloudPath()).data(kKey);
    // Stops the test here if nothing was stored, because the optional is dereferenced below.
    ASSERT_TRUE(cloudBytes);
    // One save writes identical bytes to both files, which ends the difference seen above.
    EXPECT_EQ(UserDefaults(localPath()).data(kKey), cloudBytes);
    EXPECT_EQ(decode<AppSettings>(*cloudBytes)->serverUrl, s("saved"));
    // The settings can contain passwords, so both files must be readable and writable by their
    // owner alone.
    EXPECT_EQ(marlune::test::unixMode(cloudPath()), 0600);
    EXPECT_EQ(marlune::test::unixMode(localPath()), 0600);
}

TEST_F(SettingsStoreTest, UnreadableCloudValueIsReplacedByTheReadableLocalCopy) {
    // Valid JSON, but useSecondary is a text where a boolean is expected. That one field makes the
    // whole value unreadable; its good serverUrl is not salvaged, and "local" is the result.
    const QByteArray unreadable = R"({"serverUrl":"cloud","useSecondary":"yes"})";
    const QByteArray local = R"({"serverUrl":"local"})";
    seed(cloudPath(), unreadable);
    seed(localPath(), local);
    auto store = open();
    EXPECT_EQ(store->settings().serverUrl, s("local"));
    // The bad cloud bytes are overwritten with the local bytes, so the next launch finds a
    // readable cloud value.
    EXPECT_EQ(CloudKeyValueStore(cloudPath()).data(kKey), local);
    EXPECT_EQ(UserDefaults(localPath()).data(kKey), local);
}

// With no readable copy to repair from, the unreadable bytes stay in both files. Replacing them
// with defaults would destroy data that might still be recovered.
TEST_F(SettingsStoreTest, NothingReadableGivesTheDefaultsAndRewritesNothing) {
    seed(cloudPath(), "cloud garbage");
    seed(localPath(), "garbage");
    auto store = open();
    EXPECT_EQ(store->settings(), (AppSettings{QString(), QString(), QString()}));
    EXPECT_EQ(CloudKeyValueStore(cloudPath()).data(kKey), QByteArray("cloud garbage"));
    EXPECT_EQ(UserDefaults(localPath()).data(kKey), QByteArray("garbage"));
}

TEST_F(SettingsStoreTest, UnknownThemeAppliesLightAndKeepsTheText) {
    seed(localPath(), R"({"appThemeV3":"neon"})");
    // Any theme but light would do here; it shows that the unknown name really applies light and
    // does not just leave the current theme in place.
    applyTheme(AppTheme::paper);
    auto store = open();
    EXPECT_EQ(currentTheme(), AppTheme::light);
    // The setting is kept as text, so a name this build does not know survives loading.
    EXPECT_EQ(store->settings().appTheme, s("neon"));
}

TEST_F(SettingsStoreTest, ChangeFromAnotherProcessReachesTheStoreThemeAndSecrets) {
    // Opened before the cloud file exists, so the change below also covers a file that appears for
    // the first time.
    auto store = open();
    QSignalSpy changed(store.get(), &SettingsStore::settingsChanged);
    // Writes the key-value file format by hand: a data map with base64 values beside a values map.
    // The document goes to a temporary name and is then renamed over the target, so a reader sees
    // the old file or the complete new one, not a half-written one.
    const QString script =
        s("import base64, json, os, sys\n"
          "p = sys.argv[1]\n"
          "settings = sys.argv[2].encode()\n"
          "doc = {'data': {'appSettings': base64.b64encode(settings).decode()}, 'values': {}}\n"
          "open(p + '.tmp', 'w').write(json.dumps(doc))\n"
          "os.replace(p + '.tmp', p)\n");
    ASSERT_EQ(QProcess::execute(
                  QString(marlune::test::kPython),
                  {s("-c"), script, cloudPath(),
                   s(R"({"serverUrl":"tv.example.test:8080","password":"hunter2","appThemeV3":"paper"})")}),
              0);
    ASSERT_TRUE(waitUntil([&] { return store->settings().password == s("hunter2"); }));
    // At least one, since a single file change may be noticed more than once.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(currentTheme(), AppTheme::paper);
    // The address gives two entries, the full text with its port and then the bare host, so a log
    // line holding just the host is covered too. The absent user name adds nothing.
    EXPECT_EQ(RedactionSecretsBox::shared().secrets(),
              (QStringList{s("tv.example.test:8080"), s("tv.example.test"), s("hunter2")}));
    // The local copy is refreshed only by the next save.
    EXPECT_FALSE(UserDefaults(localPath()).data(kKey));

    // An unreadable change leaves everything as it was.
    ASSERT_EQ(QProcess::execute(QString(marlune::test::kPython),
                                {s("-c"), script, cloudPath(), s(R"({"password":7})")}),
              0);
    // Waits until the key-value store has seen the bad bytes, then handles pending events.
    // Checking the password sooner could pass merely because the change had not arrived yet.
    ASSERT_TRUE(waitUntil([&] { return cloud_->data(kKey) == QByteArray(R"({"password":7})"); }));
    QCoreApplication::processEvents();
    // The password is a number in the new value, so decoding fails and the earlier settings
    // remain.
    EXPECT_EQ(store->settings().password, s("hunter2"));
}

TEST_F(SettingsStoreTest, SecretListHoldsTrimmedValuesHostsAndUrlsInOrder) {
    // Entries are trimmed, and an address is followed by its host when it has one. The blank
    // password is skipped. "second.test" appears twice, as address and as host, so duplicates are
    // kept; "[::1]" yields "::1" without brackets; "not a url" has no host and stands alone.
    // Names, ids and the station's logo address are left out.
    auto store = open();
    AppSettings settings;
    settings.serverUrl = s("  http://user@prov.test:81/path \n");
    settings.username = s(" bob ");
    settings.password = s("   ");
    settings.secondaryServerUrl = s("second.test");
    settings.secondaryPassword = s("pw2");
    settings.marluneServerUrl = s("https://[::1]:4533");
    settings.marluneServerPass = s("libpass");
    settings.customPlaylists = {{s("cpl-1"), s("Name"), s("http://lists.test/a.m3u")}};
    settings.customStations = {{s("cst-1"), s("Station"), s("not a url"), s("http://logo")}};
    store->save(settings);
    EXPECT_EQ(RedactionSecretsBox::shared().secrets(),
              (QStringList{s("http://user@prov.test:81/path"), s("prov.test"), s("bob"), s("second.test"),
                           s("second.test"), s("pw2"), s("https://[::1]:4533"), s("::1"), s("libpass"),
                           s("http://lists.test/a.m3u"), s("lists.test"), s("not a url")}));
    // A password of spaces counts as present.
    EXPECT_TRUE(store->hasPrimarySource());
}

TEST_F(SettingsStoreTest, PlexTokenJoinsTheSecretList) {
    // The token is written before the settings store is built, so it is there to be found at
    // startup. open() cannot be used because it passes no secret store.
    SecretStore secrets(SecretStore::Backend::File);
    ASSERT_TRUE(marlune::test::runTask(secrets.write(s("plexToken"), s("plex-tok"))));
    cloud_ = std::make_unique<CloudKeyValueStore>(cloudPath());
    local_ = std::make_unique<UserDefaults>(localPath());
    SettingsStore store(*cloud_, *local_, &secrets);
    // The token is not required to be in the list when the constructor returns, so the test waits
    // for it.
    ASSERT_TRUE(waitUntil([] { return RedactionSecretsBox::shared().secrets().contains(s("plex-tok")); }));
}

TEST_F(SettingsStoreTest, SourceTests) {
    auto store = open();
    // An xtreamCodes source needs address, user and password, so an empty password gives false.
    // The fourth row passes without credentials because its path ends in a playlist name, even
    // with a query behind it. An empty address is never a source, whatever the credentials.
    const struct {
        const char *url, *user, *pass;
        SourceType type;
        bool has;
    } cases[] = {
        {"http://p", "u", "p", SourceType::xtreamCodes, true},
        {"http://p", "u", "", SourceType::xtreamCodes, false},
        {"http://p/get.php?x=1", "", "", SourceType::m3u, true},
        {"http://p/list.m3u8?token=1", "", "", SourceType::xtreamCodes, true},
        {"", "u", "p", SourceType::m3u, false},
    };
    for (const auto &c : cases) {
        AppSettings settings;
        settings.serverUrl = s(c.url);
        settings.username = s(c.user);
        settings.password = s(c.pass);
        settings.primarySourceType = c.type;
        // The same values go into the secondary fields, so one table proves that both sources
        // follow the same rule.
        settings.secondaryServerUrl = settings.serverUrl;
        settings.secondaryUsername = settings.username;
        settings.secondaryPassword = settings.password;
        settings.secondarySourceType = c.type;
        store->setSettings(settings);
        EXPECT_EQ(store->hasPrimarySource(), c.has) << c.url;
        EXPECT_EQ(store->hasSecondarySource(), c.has) << c.url;
    }
}

TEST_F(SettingsStoreTest, ActiveSourceSettings) {
    auto store = open();
    AppSettings settings(s("http://primary"), s("u"), s("p"));
    settings.useSecondary = true;
    settings.secondaryServerUrl = s("http://second/list.m3u");
    store->setSettings(settings);
    // Secondary of type xtreamCodes whose URL is a playlist: carried as m3u.
    AppSettings active = store->activeSourceSettings();
    EXPECT_EQ(active.serverUrl, s("http://second/list.m3u"));
    // The primary's user "u" must not leak into the result: the user name comes from the
    // secondary, which has none here.
    EXPECT_EQ(active.username, QString());
    EXPECT_EQ(active.primarySourceType, SourceType::m3u);
    // The secondary fields stay filled in the result; they are copied into the primary fields, not
    // moved.
    EXPECT_EQ(active.secondaryServerUrl, settings.secondaryServerUrl);

    settings.secondaryServerUrl = s("http://second");
    // A plain server address with a user but no password is incomplete, so the primary stays
    // active although useSecondary is set.
    settings.secondaryUsername = s("u2");
    store->setSettings(settings);
    EXPECT_EQ(store->activeSourceSettings(), settings); // incomplete secondary: unchanged
    // The reverse case: the secondary is now complete, but the switch is off, so the settings
    // again come back unchanged.
    settings.useSecondary = false;
    settings.secondaryPassword = s("p2");
    store->setSettings(settings);
    EXPECT_EQ(store->activeSourceSettings(), settings);
}
