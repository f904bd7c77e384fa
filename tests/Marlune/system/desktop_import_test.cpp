// The one-time import of the earlier desktop app's store: planning from small fixture stores
// (tests/fixtures/system/desktop_import/<case>.localstore.json, with the expected plan and the
// installation's current values in <case>.expected.json), and applying a plan to real stores.
#include "TestEnvironment.h"

#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/platform/SecretStore.h"
#include "Marlune/sources/FavoritesStore.h"
#include "Marlune/system/DesktopImport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace Import = marlune::app::DesktopImport;

namespace {

const QString kFixtures = QStringLiteral(MARLUNE_FIXTURES_DIR "/system/desktop_import/");

// A file that cannot be opened reads as empty, which parseStore() refuses, so a missing fixture
// store fails at the check of its result.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Random ids become "<uuid>" once they are checked to be upper-case UUIDs.
void maskIds(Json &value) {
    // An id in lower case or of another shape keeps its text and then differs from the <uuid> in
    // the expected file.
    static const QRegularExpression uuid(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    for (const char *list : {"customPlaylists", "customStations"})
        if (value.contains(list))
            for (Json &item : value[list])
                if (uuid.match(item["id"].get<QString>()).hasMatch()) item["id"] = "<uuid>";
}

template <class List> Json array(const List &items) {
    Json out = Json::array();
    for (const auto &item : items)
        out.push_back(item);
    return out;
}

// The store's text with more members put first.
QByteArray withMembers(QByteArray store, const QByteArray &members) {
    // {"a": 1} with the members "b": 2 becomes {"b": 2, "a": 1}. The comma is added without a look
    // at what follows, so the store needs at least one member of its own: a trailing comma is
    // refused by the parser.
    return store.insert(store.indexOf('{') + 1, members + ", ");
}

// Writes an optional field just when the plan has it. The test can then tell a field the plan
// leaves alone, which is missing here, from one it sets to an empty or false value.
Json planJson(const Import::Plan &plan) {
    Json out = Json::object();
    out["summary"] = array(plan.summary);
    if (plan.settings) {
        out["settings"] = *plan.settings;
        maskIds(out["settings"]);
    }
    if (plan.favorites) out["favorites"] = array(*plan.favorites);
    if (plan.radioSnapshots) out["radioSnapshots"] = array(*plan.radioSnapshots);
    if (plan.plexServer) out["plexServer"] = *plan.plexServer;
    if (plan.plexToken) out["plexToken"] = *plan.plexToken;
    if (plan.plexClientID) out["plexClientID"] = *plan.plexClientID;
    if (plan.plexEnabled) out["plexEnabled"] = *plan.plexEnabled;
    if (plan.lastChannelId) out["lastChannelId"] = *plan.lastChannelId;
    return out;
}

// A fixture without a "current" member describes an installation with default values. A missing
// token or last channel becomes an empty string.
Import::Current currentFrom(const Json &expected) {
    Import::Current current;
    if (!expected.contains("current")) return current;
    const Json &c = expected["current"];
    if (c.contains("settings")) current.settings = c["settings"].get<AppSettings>();
    if (c.contains("favorites"))
        for (const Json &key : c["favorites"])
            current.favorites << key.get<QString>();
    current.plexToken = QString::fromStdString(c.value("plexToken", std::string()));
    current.lastChannelId = QString::fromStdString(c.value("lastChannelId", std::string()));
    return current;
}

TEST(DesktopImportPlan, FixtureStoresGiveTheirSummaryLinesAndPlanFields) {
    const QStringList cases = QDir(kFixtures).entryList({u"*.localstore.json"_s}, QDir::Files, QDir::Name);
    // A wrong fixture folder gives an empty list, and the loop below would then pass without
    // testing anything.
    ASSERT_GE(cases.size(), 12);
    for (QString name : cases) {
        name.chop(QStringLiteral(".localstore.json").size());
        SCOPED_TRACE(name.toStdString());
        const auto store = Import::parseStore(readFile(kFixtures + name + u".localstore.json"_s));
        ASSERT_TRUE(store);
        const Json expected = Json::parse(readFile(kFixtures + name + u".expected.json"_s).toStdString());
        const Import::Current current = currentFrom(expected);
        const Json copy = *store;
        const Json plan = planJson(Import::makePlan(*store, current));
        EXPECT_EQ(*store, copy) << "the store is not changed";

        EXPECT_EQ(plan["summary"], expected["summary"]);
        // An absent field reads as null on both sides, so a value that is planned but not expected
        // fails just as one that is expected but not planned.
        for (const char *field : {"favorites", "radioSnapshots", "plexServer", "plexToken", "plexClientID",
                                  "plexEnabled", "lastChannelId"})
            EXPECT_EQ(plan.value(field, Json()), expected.value(field, Json())) << field;
        ASSERT_EQ(plan.contains("settings"), expected.contains("settings"));
        if (expected.contains("settings")) {
            // Compares the settings the fixture names and leaves the others alone. The plan is
            // const, and a const Json may not be indexed with a key it lacks, so a fixture has to
            // name keys that encoded settings have.
            for (const auto &[key, value] : expected["settings"].items())
                EXPECT_EQ(plan["settings"][key], value) << "settings." << key;
        }
    }
}

TEST(DesktopImportPlan, OnlyAJsonObjectIsAStoreAndTextMembersHoldingJsonAreDecoded) {
    for (const QByteArray bytes : {"not json", "[1, 2]", "\"text\"", "", "{\"a\": 1,}"})
        EXPECT_FALSE(Import::parseStore(bytes)) << bytes.toStdString();
    // A text member is replaced when its whole text is JSON: "12" gives the number 12 and "\"x\""
    // the text x, while plain text stays. This goes one level deep: the inner member of d keeps
    // "{}" as text.
    const auto store = Import::parseStore(
        R"({"o": "{\"a\": [1]}", "n": "12", "b": "true", "q": "\"x\"", "t": "plain text", "d": {"inner": "{}"}})");
    ASSERT_TRUE(store);
    EXPECT_EQ(*store, Json::parse(R"({"o": {"a": [1]}, "n": 12, "b": true, "q": "x", "t": "plain text",
                                      "d": {"inner": "{}"}})"));
}

// Whole numbers come out as plain digits, without fraction or exponent: 42.0 gives 42. The large
// cases sit at the edges of the integer types: 9223372036854775807 is the largest signed 64-bit
// value, 18446744073709551615 the largest unsigned one, and 1e19 and -1e19 are read as floating
// point, the latter below the signed range. Text is not trimmed.
TEST(DesktopImportPlan, TextFormOfAValue) {
    const QList<std::pair<const char *, std::optional<QString>>> cases{
        {R"("  as is ")", u"  as is "_s},
        {"42", u"42"_s},
        {"-7", u"-7"_s},
        {"42.0", u"42"_s},
        {"2.5", u"2.5"_s},
        {"-0.5", u"-0.5"_s},
        {"9223372036854775807", u"9223372036854775807"_s},
        {"18446744073709551615", u"18446744073709551615"_s},
        {"1e19", u"10000000000000000000"_s},
        {"-1e19", u"-10000000000000000000"_s},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto &[json, expected] : cases) {
        const Json value = Json::parse(json);
        EXPECT_EQ(Import::stringValue(&value), expected) << json;
    }
    EXPECT_EQ(Import::stringValue(nullptr), std::nullopt);
}

TEST(DesktopImportPlan, StoreIsFoundAtTheConfiguredPathUnderTheHomeFolder) {
    TempXdgDirs xdg;
    EXPECT_EQ(Import::storePath(RuntimeConfig()), xdg.configHome() + u"/marlune-desktop/localstore.json"_s);
    QProcessEnvironment env;
    env.insert(u"MARLUNE_DESKTOP_IMPORT_PATH"_s, u"old/app/localstore.json"_s);
    EXPECT_EQ(Import::storePath(RuntimeConfig({}, env), u"/home/ann"_s),
              u"/home/ann/old/app/localstore.json"_s);
    EXPECT_FALSE(Import::readStore(xdg.root() + u"/missing.json"_s));
    EXPECT_FALSE(Import::readStore(xdg.root())) << "a folder is no store";
}

// A Plex token storage in a secrets file of the test's own, or one that never answers.
struct Tokens {
    explicit Tokens(const QString &folder) : secrets(SecretStore::Backend::File, folder) {}
    // Counts the reads and passes both operations on to the real storage. The lambda keeps a
    // pointer to this object, so the result must not outlive it.
    Import::TokenStorage storage() {
        auto real = Import::TokenStorage::of(secrets);
        return {[this, real] {
                    ++reads;
                    return real.read();
                },
                real.write};
    }
    // The hour is far longer than the time limit the test sets. Being static and without
    // parameters, the coroutine refers to no fixture object if it is still suspended when the test
    // ends.
    static QCoro::Task<std::optional<QString>> neverAnswers() {
        co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return std::nullopt;
    }
    // Asks the secrets file directly and not through storage(), so this check does not add to
    // reads.
    std::optional<QString> stored() {
        return runTask(secrets.read(QLatin1String(SettingsStore::kPlexTokenSecret)));
    }
    SecretStore secrets;
    int reads = 0;
};

class DesktopImportRun : public ::testing::Test {
protected:
    // QFile creates no folders, so the store's folder is made here. The file itself is not, so a
    // test that writes none runs without a store.
    void SetUp() override { QDir().mkpath(QFileInfo(storeFile()).absolutePath()); }
    QString storeFile() const { return xdg.root() + u"/home/old/localstore.json"_s; }
    void writeStore(const QByteArray &bytes) {
        QFile file(storeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Made anew for each run over the same stores, so a second runIfNeeded() acts as the next
    // launch.
    Import::Environment environment() { return {defaults, cloud, tokens.storage(), storeFile()}; }
    // A missing key gives null, which differs from false and from an empty array.
    static Json valueOf(KeyValueFile &store, const char *key) {
        const auto value = store.value(QLatin1String(key));
        return value ? *value : Json();
    }
    static QByteArray bytesOf(KeyValueFile &store, const QString &key) {
        return store.data(key).value_or("");
    }

    // Members are made in this order: the stores below take their paths from the temporary
    // folders, so these come first.
    TempXdgDirs xdg;
    UserDefaults defaults{xdg.configHome() + u"/marlune/settings.json"_s};
    CloudKeyValueStore cloud{xdg.configHome() + u"/marlune/cloud.json"_s};
    Tokens tokens{xdg.root() + u"/secrets"_s};
};

TEST_F(DesktopImportRun, FirstLaunchImportsIntoBothStoresAndTheStoresFindIt) {
    writeStore(
        withMembers(readFile(kFixtures + u"favorites_one_of_three.localstore.json"_s),
                    R"("settings": {"serverUrl": "http://provider.test", "username": "ann", "password": "pw"},
                              "plexToken": "tok-1", "plexServer": {"name": "Den", "uri": "https://den.test"},
                              "lastChannelId": "1")"));
    Import::runIfNeeded(environment());

    EXPECT_EQ(valueOf(defaults, Import::kDoneKey), Json(true));
    // The summary lines come in this order, and the last channel is imported without one. The raw
    // string needs the x delimiter, because its text contains a closing bracket followed by a
    // quote, which would end a plain raw string.
    EXPECT_EQ(
        valueOf(defaults, Import::kSummaryKey),
        Json::parse(
            R"x(["provider sign-in", "1 favorite channel (2 no longer in the channel list)", "Plex"])x"));
    for (KeyValueFile *store :
         {static_cast<KeyValueFile *>(&defaults), static_cast<KeyValueFile *>(&cloud)}) {
        EXPECT_EQ(bytesOf(*store, u"favorites"_s), QByteArray(R"(["one"])"));
        const auto settings = decode<AppSettings>(bytesOf(*store, u"appSettings"_s));
        ASSERT_TRUE(settings);
        AppSettings expected(u"http://provider.test"_s, u"ann"_s, u"pw"_s);
        expected.appThemeV3 = u"light"_s; // what decoding gives every stored settings value
        EXPECT_EQ(*settings, expected) << "the defaults with the imported sign-in";
    }
    EXPECT_EQ(bytesOf(defaults, u"plexServer"_s), QByteArray(R"({"name":"Den","uri":"https://den.test"})"));
    EXPECT_FALSE(cloud.contains(u"plexServer"_s));
    EXPECT_EQ(valueOf(defaults, "plexEnabled"), Json(true));
    EXPECT_FALSE(defaults.contains(u"plexClientID"_s));
    EXPECT_EQ(valueOf(defaults, "lastChannelId"), Json("1"));
    EXPECT_EQ(tokens.stored(), u"tok-1"_s);

    // The stores made afterwards start with the imported values.
    SettingsStore settingsStore(cloud, defaults);
    EXPECT_EQ(settingsStore.settings().serverUrl, u"http://provider.test"_s);
    // The two constructors take the stores in opposite order: SettingsStore the synchronised one
    // first, FavoritesStore the local one.
    FavoritesStore favorites(defaults, cloud);
    EXPECT_EQ(favorites.favorites(), QStringList{u"one"_s});
}

TEST_F(DesktopImportRun, ImportRunsOnceAndASecondPlanChangesNothing) {
    writeStore(readFile(kFixtures + u"favorites_through_cache.localstore.json"_s));
    Import::runIfNeeded(environment());
    const QByteArray settingsFile = readFile(defaults.filePath());
    const QByteArray cloudFile = readFile(cloud.filePath());
    // Makes sure that the first run did write something, so the comparisons below are not between
    // two untouched files.
    ASSERT_TRUE(cloud.contains(u"favorites_radio_snapshots"_s));

    // Second launch: the flag is set, nothing is read or written.
    Import::runIfNeeded(environment());
    EXPECT_EQ(readFile(defaults.filePath()), settingsFile);
    EXPECT_EQ(readFile(cloud.filePath()), cloudFile);

    // Even run again, the installation now has everything the file offers.
    defaults.remove(QLatin1String(Import::kDoneKey));
    Import::runIfNeeded(environment());
    // An empty list, and not a missing one, shows that a plan was made and found nothing to take.
    // The settings file is not compared here, since this run has to write the removed flag and the
    // summary to it again.
    EXPECT_EQ(valueOf(defaults, Import::kSummaryKey), Json::array());
    EXPECT_EQ(readFile(cloud.filePath()), cloudFile);
}

TEST_F(DesktopImportRun, WithoutAReadableStoreOnlyTheFlagIsSet) {
    // No file, JSON that is no object, and JSON cut short. The first is a null array, which
    // isNull() tells from contents to write. Each round has to clear the flag the one before it
    // set, or runIfNeeded() would do nothing.
    for (const QByteArray &contents : {QByteArray(), QByteArray("[1]"), QByteArray("{\"settings\": ")}) {
        defaults.remove(QLatin1String(Import::kDoneKey));
        QFile::remove(storeFile());
        if (!contents.isNull()) writeStore(contents);
        Import::runIfNeeded(environment());
        EXPECT_EQ(valueOf(defaults, Import::kDoneKey), Json(true));
        EXPECT_FALSE(defaults.contains(QLatin1String(Import::kSummaryKey)));
    }
    EXPECT_EQ(tokens.reads, 0) << "the keyring is asked only for a store with a Plex sign-in";
}

TEST_F(DesktopImportRun, UnreadableCurrentSettingsCountAsTheDefaults) {
    // A number where text belongs makes the synchronised copy undecodable, while the local copy is
    // readable. The user name shows which one was used: "a" would come from the local copy, an
    // empty one comes from the defaults.
    cloud.setData(u"appSettings"_s, "{\"serverUrl\": 5}");
    defaults.setData(u"appSettings"_s, encode(AppSettings(u"http://local.test"_s, u"a"_s, u"b"_s)));
    writeStore(R"({"settings": {"serverUrl": "http://provider.test"}})");
    Import::runIfNeeded(environment());
    const auto written = decode<AppSettings>(bytesOf(cloud, u"appSettings"_s));
    ASSERT_TRUE(written) << "the synchronised store's copy is read first and, unreadable, is the defaults";
    EXPECT_EQ(written->serverUrl, u"http://provider.test"_s);
    EXPECT_EQ(written->username, QString());
}

TEST_F(DesktopImportRun, KeyringThatDoesNotAnswerCannotHoldUpStartAndKeepsItsToken) {
    writeStore(withMembers(readFile(kFixtures + u"plex.localstore.json"_s), R"("lastChannelId": "3")"));
    Import::Environment env = environment();
    env.token.read = &Tokens::neverAnswers;
    env.keyringTimeLimit = 300ms;
    Import::runIfNeeded(env);
    // Without an answer it is unknown whether a token is already stored, so the Plex part is left
    // out whole: no summary line, no server and no token. The last channel has no summary line in
    // any case, so the list is empty although it was imported.
    EXPECT_EQ(valueOf(defaults, Import::kSummaryKey), Json::array()) << "no Plex line";
    EXPECT_FALSE(defaults.contains(u"plexServer"_s));
    EXPECT_FALSE(tokens.stored());
    EXPECT_EQ(valueOf(defaults, "lastChannelId"), Json("3")) << "the rest is imported";
}

} // namespace
