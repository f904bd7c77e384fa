#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/Paths.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

using namespace marlune::app;
using marlune::test::TempXdgDirs;
using marlune::test::unixMode;
using marlune::test::waitUntil;

namespace {

class KeyValueStoreTest : public ::testing::Test {
protected:
    TempXdgDirs xdg_;
    QString path(const char *name) const { return paths::configDir() + u'/' + QLatin1String(name); }
};

} // namespace

TEST_F(KeyValueStoreTest, BytesThatAreNearlyUtf8RoundTripExactly) {
    // Only strict UTF-8 may be stored as text: the JSON writer refuses anything else.
    const std::vector<QByteArray> cases{
        QByteArray("\xed\xa0\x80"),                  // an encoded surrogate
        QByteArray("\xc0\xaf"),                      // overlong "/"
        QByteArray("\xf4\x90\x80\x80"),              // above U+10FFFF
        QByteArray("ok \xe2\x82"),                   // cut off in a character
        QByteArray("\xf0\x9f\x98\x80 \xef\xbf\xbf"), // four-byte and U+FFFF: valid
    };
    {
        UserDefaults defaults(path("settings.json"));
        for (std::size_t i = 0; i < cases.size(); ++i)
            defaults.setData(QString::number(i), cases[i]);
    }
    UserDefaults reopened(path("settings.json"));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(reopened.data(QString::number(i)), cases[i]) << i;
}

TEST_F(KeyValueStoreTest, ConfigFolderFollowsXdgAndIsOwnerOnly) {
    EXPECT_EQ(paths::configDir(), xdg_.configHome() + u"/marlune");
    EXPECT_EQ(paths::cacheDir(), xdg_.cacheHome() + u"/marlune");
    EXPECT_EQ(unixMode(paths::configDir()), 0700);
}

TEST_F(KeyValueStoreTest, DataAndValuesSurviveAReopenByteForByteInAnOwnerOnlyFile) {
    const QByteArray bytes("{\"b\":1,  \"a\":\"\xc3\xa9\"}\n\x00\xff", 22);
    {
        UserDefaults defaults(path("settings.json"));
        defaults.setData(QStringLiteral("appSettings"), bytes);
        defaults.setValue(QStringLiteral("section_name_music"), "Tunes");
        defaults.setValue(QStringLiteral("count"), 9007199254740993LL);
    }
    UserDefaults reopened(path("settings.json"));
    EXPECT_EQ(reopened.data(QStringLiteral("appSettings")), bytes);
    EXPECT_EQ(reopened.value(QStringLiteral("section_name_music")), nlohmann::json("Tunes"));
    // Integers stay exact (no trip through a double).
    EXPECT_EQ(reopened.value(QStringLiteral("count"))->get<long long>(), 9007199254740993LL);
    EXPECT_FALSE(reopened.data(QStringLiteral("missing")));
    EXPECT_EQ(unixMode(path("settings.json")), 0600);
    // Text bytes, other bytes and JSON values are all listed.
    reopened.setData(QStringLiteral("binary"), QByteArray("\xff\x00", 2));
    QStringList keys = reopened.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("appSettings"), QStringLiteral("binary"),
                                 QStringLiteral("count"), QStringLiteral("section_name_music")}));

    // A key holds one kind: writing a value replaces the data.
    reopened.setValue(QStringLiteral("appSettings"), 1);
    EXPECT_FALSE(reopened.data(QStringLiteral("appSettings")));
    reopened.remove(QStringLiteral("appSettings"));
    EXPECT_FALSE(reopened.contains(QStringLiteral("appSettings")));
}

TEST_F(KeyValueStoreTest, AnUnreadableFileCountsAsEmptyAndIsReplacedOnlyByAWrite) {
    QFile file(path("group.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not json");
    file.close();
    UserDefaults group(path("group.json"));
    EXPECT_TRUE(group.keys().isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not json");
    file.close();

    group.setValue(QStringLiteral("only"), 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto doc = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["values"], nlohmann::json({{"only", 1}}));
    EXPECT_TRUE(doc["text"].empty());
    EXPECT_TRUE(doc["data"].empty());
}

TEST_F(KeyValueStoreTest, TwoStoresOnOneFileKeepEachOthersKeys) {
    UserDefaults first(path("settings.json"));
    UserDefaults second(path("settings.json"));
    first.setValue(QStringLiteral("a"), 1);
    second.setData(QStringLiteral("b"), "two");
    first.setValue(QStringLiteral("c"), 3);
    second.remove(QStringLiteral("a"));

    UserDefaults reopened(path("settings.json"));
    QStringList keys = reopened.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(reopened.data(QStringLiteral("b")), QByteArray("two"));
    EXPECT_EQ(reopened.value(QStringLiteral("c")), nlohmann::json(3));
    // Each store also sees what the other saved before its own last write.
    EXPECT_EQ(second.value(QStringLiteral("c")), nlohmann::json(3));
    EXPECT_EQ(first.data(QStringLiteral("b")), QByteArray("two"));
}

TEST_F(KeyValueStoreTest, TakeValueDecidesOnTheNewestFileAndRemovesOnlyWhatItTakes) {
    UserDefaults ours(path("group.json"));
    UserDefaults other(path("group.json")); // another process
    const auto nonEmptyText = [](const nlohmann::json &v) {
        return v.is_string() && !v.get<std::string>().empty();
    };
    other.setValue(QStringLiteral("pending"), "");
    EXPECT_FALSE(ours.takeValue(QStringLiteral("pending"), nonEmptyText));
    EXPECT_EQ(UserDefaults(path("group.json")).value(QStringLiteral("pending")), nlohmann::json(""));

    other.setValue(QStringLiteral("pending"), "42"); // after ours last read the file
    EXPECT_EQ(ours.takeValue(QStringLiteral("pending"), nonEmptyText), nlohmann::json("42"));
    EXPECT_FALSE(UserDefaults(path("group.json")).contains(QStringLiteral("pending")));
    EXPECT_FALSE(ours.takeValue(QStringLiteral("pending"), nonEmptyText));

    // A key the other writer added meanwhile survives our removal.
    other.setValue(QStringLiteral("pending"), "7");
    other.setValue(QStringLiteral("kept"), 1);
    EXPECT_EQ(ours.takeValue(QStringLiteral("pending"), nonEmptyText), nlohmann::json("7"));
    EXPECT_EQ(UserDefaults(path("group.json")).value(QStringLiteral("kept")), nlohmann::json(1));
}

TEST_F(KeyValueStoreTest, LargeFilesWrittenInTheBackgroundStillKeepEveryWritersKeys) {
    // Past a megabyte the file is written by a background thread under the lock: a second store
    // writing meanwhile waits for it, and nothing of either is lost. Each entry alone is past the
    // megabyte; no larger, as the test also runs under ThreadSanitizer.
    QByteArray cache;
    for (int i = 0; cache.size() < 1'200'000; ++i)
        cache += "{\"id\":\"" + QByteArray::number(i) + "\",\"name\":\"Channel \\u00e9\"},";
    const QByteArray binary = QByteArray(1'100'000, '\xff') + "tail";
    {
        UserDefaults first(path("settings.json"));
        UserDefaults second(path("settings.json"));
        first.setData(QStringLiteral("cache"), cache);
        EXPECT_TRUE(first.hasUnsavedChanges()) << "written in the background";
        EXPECT_EQ(first.data(QStringLiteral("cache")), cache); // visible at once
        second.setValue(QStringLiteral("b"), 2);
        first.setValue(QStringLiteral("a"), 1);
        second.setData(QStringLiteral("blob"), binary);
        first.flush();
        UserDefaults midway(path("settings.json"));
        EXPECT_EQ(midway.data(QStringLiteral("cache")), cache);
        EXPECT_EQ(midway.value(QStringLiteral("a")), nlohmann::json(1));
        EXPECT_EQ(midway.value(QStringLiteral("b")), nlohmann::json(2));
        // Changes made while the file is being written are saved after it by themselves.
        first.setData(QStringLiteral("cache"), cache + "more");
        EXPECT_TRUE(first.hasUnsavedChanges());
        first.setValue(QStringLiteral("late"), 3);
        first.remove(QStringLiteral("a"));
        EXPECT_EQ(first.value(QStringLiteral("late")), nlohmann::json(3));
        EXPECT_FALSE(first.contains(QStringLiteral("a")));
        ASSERT_TRUE(waitUntil([&] { return !first.hasUnsavedChanges(); }));
        {
            UserDefaults now(path("settings.json"));
            EXPECT_EQ(now.value(QStringLiteral("late")), nlohmann::json(3));
            EXPECT_FALSE(now.contains(QStringLiteral("a")));
            EXPECT_EQ(now.data(QStringLiteral("cache")), cache + "more");
        }
        first.setValue(QStringLiteral("a"), 1);
        first.remove(QStringLiteral("late"));
        first.remove(QStringLiteral("cache")); // the destructors wait for what is still being written
    }
    UserDefaults reopened(path("settings.json"));
    QStringList keys = reopened.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("blob")}));
    EXPECT_EQ(reopened.data(QStringLiteral("blob")), binary);
    EXPECT_EQ(unixMode(path("settings.json")), 0600);
}

TEST_F(KeyValueStoreTest, CloudStoreReportsKeysItPickedUpWhileSavingItsOwn) {
    CloudKeyValueStore ours(path("cloud.json"));
    CloudKeyValueStore other(path("cloud.json"));
    QSignalSpy external(&ours, &CloudKeyValueStore::changedExternally);
    other.setValue(QStringLiteral("theirs"), 1);
    ours.setValue(QStringLiteral("mine"), 2); // picks up "theirs" before saving
    ours.synchronize();
    ASSERT_EQ(external.count(), 1);
    EXPECT_EQ(external.takeFirst().at(0).toStringList(), QStringList{QStringLiteral("theirs")});
    QCoreApplication::processEvents();
    ours.synchronize();
    EXPECT_EQ(external.count(), 0);
}

TEST_F(KeyValueStoreTest, CloudStoreReportsChangesFromOtherWritersButNotItsOwn) {
    CloudKeyValueStore ours(path("cloud.json"));
    QSignalSpy external(&ours, &CloudKeyValueStore::changedExternally);
    ours.setData(QStringLiteral("appSettings"), "mine");
    QCoreApplication::processEvents();
    ours.synchronize();
    EXPECT_EQ(external.count(), 0);

    // Another instance of the app, in this process.
    CloudKeyValueStore other(path("cloud.json"));
    EXPECT_EQ(other.data(QStringLiteral("appSettings")), QByteArray("mine"));
    other.setData(QStringLiteral("appSettings"), "theirs");
    ASSERT_TRUE(waitUntil([&] { return external.count() >= 1; }));
    EXPECT_EQ(external.takeFirst().at(0).toStringList(), QStringList{QStringLiteral("appSettings")});
    EXPECT_EQ(ours.data(QStringLiteral("appSettings")), QByteArray("theirs"));

    // Another process replacing the file by rename, as an atomic writer does.
    const QString script = QStringLiteral(
        "import base64, json, os, sys\n"
        "p = sys.argv[1]\n"
        "doc = {'data': {'appSettings': base64.b64encode(b'python').decode()}, 'values': {'x': 1}}\n"
        "open(p + '.tmp', 'w').write(json.dumps(doc))\n"
        "os.replace(p + '.tmp', p)\n");
    ASSERT_EQ(QProcess::execute(QString(marlune::test::kPython),
                                {QStringLiteral("-c"), script, path("cloud.json")}),
              0);
    ASSERT_TRUE(waitUntil([&] { return ours.data(QStringLiteral("appSettings")) == QByteArray("python"); }));
    ASSERT_TRUE(waitUntil([&] { return !external.isEmpty(); }));
    QStringList keys = external.takeFirst().at(0).toStringList();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("appSettings"), QStringLiteral("x")}));

    // The watch survives the rename: a second external write arrives too.
    ASSERT_EQ(
        QProcess::execute(QString(marlune::test::kPython),
                          {QStringLiteral("-c"),
                           QString(script).replace(QStringLiteral("b'python'"), QStringLiteral("b'again'")),
                           path("cloud.json")}),
        0);
    EXPECT_TRUE(waitUntil([&] { return ours.data(QStringLiteral("appSettings")) == QByteArray("again"); }));
}

TEST_F(KeyValueStoreTest, TextBytesStayReadableInTheFile) {
    const QByteArray settings = R"({"serverUrl":"http://p.test","appTheme":"dark"})";
    UserDefaults(path("settings.json")).setData(QStringLiteral("appSettings"), settings);
    QFile file(path("settings.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto doc = nlohmann::json::parse(file.readAll().toStdString());
    EXPECT_EQ(doc["text"]["appSettings"], settings.toStdString());
    EXPECT_EQ(UserDefaults(path("settings.json")).data(QStringLiteral("appSettings")), settings);
}
