/*
 * Checks JSON key-value stores against real files in temporary folders: what they save, how
 * several of them share one file, and what happens to a file they cannot read. Tests mostly change
 * a store, destroy or flush it, then open another UserDefaults on the same path, so the check
 * reads the disk and not the first store's memory. Two live stores on one path act as two
 * processes, which works because a store merges with the file when it saves. Bytes go through
 * setData() and data(), JSON through setValue() and value(). CloudKeyValueStore adds
 * changedExternally, which lists keys that another writer changed.
 */
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/Paths.h"
#include "Marlune/platform/SettingsFileProblems.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace marlune::app;
using namespace Qt::StringLiterals;
using marlune::test::TempXdgDirs;
using marlune::test::unixMode;
using marlune::test::waitUntil;

namespace {

// xdg_ is set up before a test body runs and outlives it, and googletest builds a new fixture for
// each test. path() asks paths::configDir() again on each call, so a test that makes a TempXdgDirs
// of its own has to do so before it calls path().
class KeyValueStoreTest : public ::testing::Test {
protected:
    TempXdgDirs xdg_;
    QString path(const char *name) const { return paths::configDir() + u'/' + QLatin1String(name); }
    // ASSERT_* needs a function returning void and leaves only this helper when it fails; the test
    // body carries on. The QFile closes on return, so the bytes are on disk before a store opens
    // the path.
    static void writeFile(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A file that cannot be opened gives "<missing>" and not an empty array, so a lost copy cannot
    // pass for an empty one. That matters where the damaged file is itself empty.
    static QByteArray readFile(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The unreadable copies kept beside `name`, by file name.
    static QStringList keptCopies(const char *name) {
        // The wildcard below also matches names such as "settings.json.unreadable-mine"; this
        // pattern keeps only those with a UTC stamp. The optional "-1" style ending allows for
        // copies whose stamps fall in the same second.
        const QRegularExpression dated(u"\\.unreadable-\\d{4}-\\d\\d-\\d\\dT\\d{6}Z(-\\d+)?$"_s);
        return QDir(paths::configDir())
            .entryList({QLatin1String(name) + u".unreadable-*"}, QDir::Files, QDir::Name)
            .filter(dated);
    }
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
        // The inner scope destroys the writer before the reopen, so what is read back has come
        // from the file.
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
    // 0700 gives the owner full access, and group and others none.
    EXPECT_EQ(unixMode(paths::configDir()), 0700);
}

TEST_F(KeyValueStoreTest, DataAndValuesSurviveAReopenByteForByteInAnOwnerOnlyFile) {
    // The explicit length is needed because the bytes hold a NUL, where a constructor working from
    // a C string would stop. The count of 22 takes in the literal's own terminating NUL as well.
    // With the 0xFF byte the whole is not UTF-8, although it begins like JSON; the double space
    // shows that nothing reformats it.
    const QByteArray bytes("{\"b\":1,  \"a\":\"\xc3\xa9\"}\n\x00\xff", 22);
    {
        UserDefaults defaults(path("settings.json"));
        defaults.setData(QStringLiteral("appSettings"), bytes);
        defaults.setValue(QStringLiteral("section_name_music"), "Tunes");
        // This is 2^53 + 1, the smallest positive integer a double cannot hold: it would come back
        // as 9007199254740992.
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
    // The order of keys() is not part of what is tested, so the list is sorted before it is
    // compared.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("appSettings"), QStringLiteral("binary"),
                                 QStringLiteral("count"), QStringLiteral("section_name_music")}));

    // A key holds one kind: writing a value replaces the data.
    reopened.setValue(QStringLiteral("appSettings"), 1);
    EXPECT_FALSE(reopened.data(QStringLiteral("appSettings")));
    reopened.remove(QStringLiteral("appSettings"));
    EXPECT_FALSE(reopened.contains(QStringLiteral("appSettings")));
}

TEST_F(KeyValueStoreTest, AnUnreadableFileIsKeptAsideOwnerOnlyAndSaidOnce) {
    QByteArray noise(5'000'000, '\0');
    // Fills the buffer with a fixed pattern, so a failure can be repeated: the first bytes are 13
    // and 151, and the values stay within 0 to 250. The sum is done in qsizetype because the
    // product reaches about 39.6 billion, too much for a 32-bit int.
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    const QByteArray whole = R"({"text": {"appSettings": "{\"a\":1}"}, "data": {}, "values": {"x": 1}})";
    const struct {
        const char *name;
        QByteArray bytes;
    } damaged[] = {
        {"empty", {}},
        {"cut short", whole.left(whole.size() / 2)},
        {"not json", "not json"},
        {"a list", "[1, 2]"},
        {"megabytes of noise", noise},
        {"nested 100,000 levels deep",
         R"({"values": {"a": )" + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}}"},
    };
    // The problem list is one object shared by all the stores, so lines from earlier cases are
    // still in it. The checks below therefore compare with a count taken just before the store
    // opens, and the notice is dismissed first.
    SettingsFileProblems &problems = SettingsFileProblems::shared();
    for (const char *file : {"settings.json", "cloud.json", "group.json"}) {
        for (const auto &c : damaged) {
            SCOPED_TRACE(std::string(file) + ", " + c.name);
            // Hides the fixture's folder with a new one for each case. The same file name is
            // damaged six times, and in a shared folder the check for exactly one kept copy would
            // count the earlier ones too.
            TempXdgDirs xdg;
            writeFile(path(file), c.bytes);
            problems.dismissNotice();
            const qsizetype linesBefore = problems.logLines().size();
            std::unique_ptr<KeyValueFile> store;
            if (QLatin1String(file) == u"cloud.json")
                store = std::make_unique<CloudKeyValueStore>(path(file));
            else
                store = std::make_unique<UserDefaults>(path(file));
            // An unreadable file opens as an empty store and not as an error, whether the store is
            // a UserDefaults or a CloudKeyValueStore.
            EXPECT_TRUE(store->keys().isEmpty());

            // Beside it under a dated name, byte for byte and owner-only; the name is free again.
            const QStringList kept = keptCopies(file);
            ASSERT_EQ(kept.size(), 1);
            // Stricter than keptCopies(): the first copy in a folder must have no number after its
            // stamp. escape() is there for the dot in the file name, which would otherwise match
            // any character.
            EXPECT_TRUE(QRegularExpression(u"^%1\\.unreadable-\\d{4}-\\d\\d-\\d\\dT\\d{6}Z$"_s.arg(
                                               QRegularExpression::escape(QLatin1String(file))))
                            .match(kept[0])
                            .hasMatch())
                << kept[0].toStdString();
            const QString keptPath = paths::configDir() + u'/' + kept[0];
            EXPECT_EQ(readFile(keptPath), c.bytes);
            EXPECT_EQ(unixMode(keptPath), 0600);
            EXPECT_FALSE(QFileInfo::exists(path(file)));

            // One error-log line and one notice line, naming the file and where it went.
            ASSERT_EQ(problems.logLines().size(), linesBefore + 1);
            EXPECT_TRUE(
                problems.logLines().constLast().startsWith(QLatin1String(file) + u" could not be read ("))
                << problems.logLines().constLast().toStdString();
            EXPECT_TRUE(problems.logLines().constLast().endsWith(u"kept aside as "_s + keptPath));
            EXPECT_EQ(problems.notice(), u"Marlune couldn't read %1 and kept it aside as %2."_s.arg(
                                             QLatin1String(file), keptPath));

            // A change starts a new file; the kept one stays as it was.
            store->setValue(u"only"_s, 1);
            // A temporary store reads the value from disk, which shows the new file is valid. The
            // checks after it make sure that neither the save nor this reopen set a second copy
            // aside or logged again.
            EXPECT_EQ(UserDefaults(path(file)).value(u"only"_s), nlohmann::json(1));
            EXPECT_EQ(readFile(keptPath), c.bytes);
            EXPECT_EQ(keptCopies(file).size(), 1);
            EXPECT_EQ(problems.logLines().size(), linesBefore + 1);
        }
    }
}

TEST_F(KeyValueStoreTest, OnlyTheThreeNewestUnreadableCopiesAreKept) {
    writeFile(path("settings.json.unreadable-mine"), "the user's own file");
    // Opening the store is enough to move the damaged file away, so each round starts with the
    // name free. Rounds may fall within one second, so the stamp alone may not tell which copies
    // are newest.
    for (int round = 1; round <= 5; ++round) {
        writeFile(path("settings.json"), "damaged " + QByteArray::number(round));
        UserDefaults defaults(path("settings.json"));
    }
    QList<QByteArray> left;
    for (const QString &name : keptCopies("settings.json"))
        left << readFile(paths::configDir() + u'/' + name);
    // Sorting by content makes the check independent of how the kept names sort. Of the rounds 1
    // to 5, the copies of 1 and 2 must be gone; the undated file is neither counted nor deleted.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (QList<QByteArray>{"damaged 3", "damaged 4", "damaged 5"}));
    EXPECT_EQ(readFile(path("settings.json.unreadable-mine")), "the user's own file");
}

TEST_F(KeyValueStoreTest, AFileDamagedWhileTheAppRunsIsKeptAsideAndTheAppsKeysWrittenBack) {
    // Another program leaves a file that cannot be read: neither a save nor a re-read takes it as
    // "no keys", and the app's keys go back into the file.
    UserDefaults defaults(path("settings.json"));
    defaults.setValue(u"a"_s, 1);
    defaults.setData(u"b"_s, "two");
    // The JSON is cut off before its closing braces. Saving "c" has to read the file first, finds
    // it unreadable, sets it aside and writes all of a, b and c from memory; writing back "c"
    // alone would lose the other two.
    writeFile(path("settings.json"), "{\"values\": {\"a\": 1");
    defaults.setValue(u"c"_s, 3);
    {
        UserDefaults reopened(path("settings.json"));
        QStringList keys = reopened.keys();
        keys.sort();
        EXPECT_EQ(keys, (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    }
    ASSERT_EQ(keptCopies("settings.json").size(), 1);
    EXPECT_EQ(readFile(paths::configDir() + u'/' + keptCopies("settings.json")[0]), "{\"values\": {\"a\": 1");

    CloudKeyValueStore cloud(path("cloud.json"));
    cloud.setValue(u"favorites"_s, nlohmann::json::array({"1", "2"}));
    // The spy starts after the store's own write, so it counts only what synchronize() causes.
    // Taking the emptied file for "no keys" would report favorites as removed.
    QSignalSpy external(&cloud, &CloudKeyValueStore::changedExternally);
    writeFile(path("cloud.json"), QByteArray());
    cloud.synchronize();
    EXPECT_EQ(external.count(), 0);
    EXPECT_EQ(cloud.value(u"favorites"_s), nlohmann::json::array({"1", "2"}));
    EXPECT_EQ(UserDefaults(path("cloud.json")).value(u"favorites"_s), nlohmann::json::array({"1", "2"}));
    EXPECT_EQ(keptCopies("cloud.json").size(), 1);
}

TEST_F(KeyValueStoreTest, AFileOfMoreThanAMegabyteIsWrittenInTheBackgroundWhateverFillsIt) {
    // Whatever section makes the file large, a small change after a reopen leaves the main thread
    // at once; a small file is written before the change returns.
    const QByteArray text(1'200'000, 'a');
    // The "data" filler is only 1,000,000 bytes, but 0xFF is not UTF-8 and so is stored as base64:
    // 1,333,336 characters, past a megabyte in the file. The other two large fillers are past it
    // already as plain characters.
    const struct {
        const char *filler;
        std::function<void(KeyValueFile &)> fill;
        bool background;
    } cases[] = {
        {"values", [](KeyValueFile &f) { f.setValue(u"big"_s, std::string(1'200'000, 'v')); }, true},
        {"text", [&](KeyValueFile &f) { f.setData(u"big"_s, text); }, true},
        {"data", [](KeyValueFile &f) { f.setData(u"big"_s, QByteArray(1'000'000, '\xff')); }, true},
        {"nothing", [](KeyValueFile &f) { f.setValue(u"small"_s, 1); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filler);
        TempXdgDirs xdg;
        {
            UserDefaults first(path("settings.json"));
            c.fill(first);
        }
        // This store has saved nothing itself, so it has to learn that the file is large from
        // reading it.
        UserDefaults reopened(path("settings.json"));
        reopened.setValue(u"lastChannelId"_s, "42");
        // Asked straight after the change: true means the write was left to the background, false
        // that it was finished before setValue() returned. flush() then waits, so the reopen below
        // finds the value in both cases.
        EXPECT_EQ(reopened.hasUnsavedChanges(), c.background);
        reopened.flush();
        EXPECT_EQ(UserDefaults(path("settings.json")).value(u"lastChannelId"_s), nlohmann::json("42"));
    }
}

TEST_F(KeyValueStoreTest, LeftoverCopiesOfASaveAreSweptButNothingElse) {
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // A leftover is the file's own name, a dot and exactly six letters or digits, and it must also
    // be old. The entries each break one part of that: "ab_cd!" has other characters, "ushxQlx"
    // has seven, "lock" has four, and "q9Zk2P" fits but is new.
    const struct {
        const char *name;
        bool old;
        bool swept;
    } files[] = {
        {"settings.json.ushxQl", true, true}, // a save killed before its rename
        {"settings.json.A1b2C3", true, true},
        {"settings.json.q9Zk2P", false, false}, // a save in progress elsewhere
        {"settings.json.lock", true, false},
        {"settings.json.ab_cd!", true, false},
        {"settings.json.ushxQlx", true, false},
        {"settings.json.unreadable-2024-01-02T030405Z", true, false},
        {"cloud.json.ushxQl", true, false}, // another file's: its owner sweeps it
        {"settings.json", true, false},
    };
    for (const auto &f : files) {
        writeFile(path(f.name), "{\"password\": \"secret\"}");
        if (f.old) {
            // setFileTime() works only on an open file. It comes after writeFile() has closed its
            // handle, since a later write would set the modification time to now again.
            QFile file(path(f.name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }
    paths::sweepLeftoverCopies(path("settings.json"));
    for (const auto &f : files)
        EXPECT_EQ(QFileInfo::exists(path(f.name)), !f.swept) << f.name;
}

TEST_F(KeyValueStoreTest, TwoStoresOnOneFileKeepEachOthersKeys) {
    // Both stores open before anything is saved, so neither can rely on what it read at the start.
    // The file goes from {a} to {a, b}, then {a, b, c}, and the removal by second leaves {b, c}.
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
    // is_string() has to come first, because get<std::string>() throws on any other JSON type.
    const auto nonEmptyText = [](const nlohmann::json &v) {
        return v.is_string() && !v.get<std::string>().empty();
    };
    other.setValue(QStringLiteral("pending"), "");
    // The store read the file before "pending" was written, so takeValue() has to read it again to
    // see the key. The predicate turns "" down, and a value turned down must stay in the file.
    EXPECT_FALSE(ours.takeValue(QStringLiteral("pending"), nonEmptyText));
    EXPECT_EQ(UserDefaults(path("group.json")).value(QStringLiteral("pending")), nlohmann::json(""));

    other.setValue(QStringLiteral("pending"), "42"); // after ours last read the file
    EXPECT_EQ(ours.takeValue(QStringLiteral("pending"), nonEmptyText), nlohmann::json("42"));
    EXPECT_FALSE(UserDefaults(path("group.json")).contains(QStringLiteral("pending")));
    // The key is gone by now, so nothing is returned: one value can be taken only once.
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
    // 0xFF forces base64, and the different ending would show up a blob that was cut short or put
    // together wrongly.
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
        // Waits for the changes made through first. The blob belongs to second, which may still be
        // writing it, so it is checked only after both stores are destroyed.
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
        // No flush() here: the changes made during the write must reach the file without a further
        // call.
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
    // The new key reaches ours during its own save, not through a separate read. The signal must
    // still come, once, and name "theirs" without "mine".
    other.setValue(QStringLiteral("theirs"), 1);
    ours.setValue(QStringLiteral("mine"), 2); // picks up "theirs" before saving
    ours.synchronize();
    ASSERT_EQ(external.count(), 1);
    EXPECT_EQ(external.takeFirst().at(0).toStringList(), QStringList{QStringLiteral("theirs")});
    // Lets pending events be delivered first, so a late repeat of the signal would be counted.
    // takeFirst() has already emptied the spy.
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
    // Nobody calls synchronize() on ours here; it has to notice the change to the file by itself.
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
    // Waited for separately, as the new value may be visible before the signal has arrived.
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
    // The temporary store is destroyed at the end of this statement, so its save is finished
    // before the file is opened below.
    UserDefaults(path("settings.json")).setData(QStringLiteral("appSettings"), settings);
    QFile file(path("settings.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto doc = nlohmann::json::parse(file.readAll().toStdString());
    EXPECT_EQ(doc["text"]["appSettings"], settings.toStdString());
    EXPECT_EQ(UserDefaults(path("settings.json")).data(QStringLiteral("appSettings")), settings);
}
