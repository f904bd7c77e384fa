// The settings files on a disk that fills up and in a folder that cannot be written: a real tmpfs
// and a read-only bind mount in this test process's own mount namespace (entered by main below).
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/Paths.h"
#include "Marlune/platform/SettingsFileProblems.h"

#include "PrivateMounts.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstring>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

namespace {

// Gives a marker text when the file can't be opened, so a file that has vanished is told apart
// from an empty one in the comparisons below.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes `filler` until the disk refuses more.
void fillDisk(QFile &filler) {
    // Unbuffered, so a refusal by the disk shows in the return value of the write that met it and
    // not at a later flush. A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray chunk(4096, 'f');
    // A short count or -1 ends the loop. The file stays open on return, and its blocks stay taken.
    while (filler.write(chunk) == chunk.size()) {
    }
}

class SettingsFilesTest : public ::testing::Test {
protected:
    // Must stay above `folder_`: members are initialised in the order they are declared, and
    // configDir() has to run once the temporary directories are set up.
    TempXdgDirs xdg_;
    const QString folder_ = paths::configDir();
    QString path(const char *name) const { return folder_ + u'/' + QLatin1String(name); }

    // Hidden files are listed too, so a leftover whose name starts with a dot would show. Sorting
    // by name lets tests compare the whole list.
    QStringList filesInFolder() const {
        return QDir(folder_).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    static qsizetype countStartingWith(const QStringList &lines, const QString &start) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const QString &l) { return l.startsWith(start); });
    }
};

} // namespace

TEST_F(SettingsFilesTest, AWriteOnAFullDiskFailsAndLeavesTheOldFileByteForByte) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    // The mount covers the folder, so whatever the test writes there shares 524,288 bytes. It
    // comes before the first file, as files already in the folder would be hidden beneath it.
    const auto disk = ScopedMount::tmpfs(folder_, 512 * 1024);
    ASSERT_EQ(disk.problem(), QString());
    const QByteArray old = QByteArray(1374, 's');
    ASSERT_TRUE(paths::writePrivateFile(path("settings.json"), old));
    QFile filler(path("filler"));
    fillDisk(filler);
    // Bytes that stay in the file's buffer until the commit, and bytes written at once.
    for (const qsizetype size : {qsizetype(100), qsizetype(20'000), qsizetype(600'000)}) {
        // 100 and 20,000 bytes fail because the filler took the room; 600,000 would not fit even
        // on this disk when empty.
        SCOPED_TRACE(size);
        QString error;
        EXPECT_FALSE(paths::writePrivateFile(path("settings.json"), QByteArray(size, 'n'), &error));
        EXPECT_EQ(error, u"No space left on device"_s);
        EXPECT_EQ(readFile(path("settings.json")), old);
        EXPECT_EQ(filesInFolder(), (QStringList{u"filler"_s, u"settings.json"_s}))
            << "no copy is left behind";
    }
}

// Each pass fills the disk after one good save, makes two changes that can't be saved, then frees
// the room and checks that one more change brings the held-back ones to disk.
TEST_F(SettingsFilesTest, ChangesOnAFullDiskStayInMemoryAreSaidOnceAndSavedWhenThereIsRoom) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    const QByteArray cache(1'200'000, 'c');
    // A small file is written before the change returns, a large one by a background thread.
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "small");
        // A folder for each pass, hiding the fixture's own, so the second pass doesn't start from
        // the first one's file.
        TempXdgDirs xdg;
        const QString folder = paths::configDir();
        const QString file = folder + u"/settings.json";
        const auto disk = ScopedMount::tmpfs(folder, 8 * 1024 * 1024);
        ASSERT_EQ(disk.problem(), QString());
        UserDefaults defaults(file);
        defaults.setValue(u"a"_s, 1);
        if (large) defaults.setData(u"cache"_s, cache);
        // The large file is written by another thread, so `before` may be read only once the flush
        // has finished that write.
        defaults.flush();
        const QByteArray before = readFile(file);

        QFile filler(folder + u"/filler");
        fillDisk(filler);
        // Starts after the good save and before the first failing one, so the single line expected
        // below covers both failed saves.
        LogCapture log("marlune.settings.files");
        defaults.setValue(u"b"_s, 2);
        defaults.flush();
        defaults.setValue(u"c"_s, 3);
        defaults.flush();
        EXPECT_EQ(readFile(file), before);
        EXPECT_EQ(defaults.value(u"b"_s), nlohmann::json(2));
        EXPECT_EQ(defaults.value(u"c"_s), nlohmann::json(3));
        EXPECT_EQ(log.lines(), QStringList{u"Can't save settings.json: No space left on device"_s});
        // The notice belongs to the whole process and may hold lines from other tests, so one line
        // is looked for instead of comparing the full text.
        EXPECT_TRUE(SettingsFileProblems::shared().notice().split(u'\n').contains(
            u"Marlune can't save its settings: No space left on device"_s))
            << SettingsFileProblems::shared().notice().toStdString();

        // On Linux a removed file keeps its blocks while it is still open, so it has to be closed
        // first for the room to come back.
        filler.close();
        ASSERT_TRUE(QFile::remove(folder + u"/filler"));
        // The later change is what sets off the save; `b` and `c`, until now held in memory, go to
        // the file along with `d`.
        defaults.setValue(u"d"_s, 4);
        defaults.flush();
        // A second object reads the file from disk, so values that `defaults` merely remembers
        // can't satisfy the checks.
        UserDefaults reopened(file);
        for (const char *key : {"a", "b", "c", "d"})
            EXPECT_TRUE(reopened.contains(QLatin1String(key))) << key;
        EXPECT_EQ(reopened.data(u"cache"_s).has_value(), large);
    }
}

TEST_F(SettingsFilesTest, AReadOnlyConfigFolderIsSaidOnceWithItsCauseAndChangesStayInMemory) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    UserDefaults defaults(path("settings.json"));
    defaults.setValue(u"a"_s, 1);
    const QByteArray before = readFile(path("settings.json"));
    QFile damaged(path("group.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"values\": ");
    // Closing pushes the cut-short JSON out of QFile's buffer, which has to happen while the
    // folder can still be written.
    damaged.close();
    const auto readOnly = ScopedMount::readOnly(folder_);
    ASSERT_EQ(readOnly.problem(), QString());

    // Set up before the stores below are created, so a message about the unreadable group.json is
    // caught as well.
    LogCapture log("marlune.settings.files");
    CloudKeyValueStore cloud(path("cloud.json"));
    UserDefaults group(path("group.json")); // cannot be read, nor moved aside
    // Two changes to the same file, so the count of one below shows that the second failure is not
    // logged again.
    defaults.setValue(u"b"_s, 2);
    defaults.setValue(u"c"_s, 3);
    cloud.setValue(u"favorites"_s, nlohmann::json::array({"7"}));
    group.setValue(u"widget"_s, 1);

    EXPECT_EQ(defaults.value(u"c"_s), nlohmann::json(3));
    EXPECT_EQ(cloud.value(u"favorites"_s), nlohmann::json::array({"7"}));
    EXPECT_EQ(readFile(path("settings.json")), before);
    // The damaged bytes must survive: the change to `group` can't replace them while the folder is
    // read-only.
    EXPECT_EQ(readFile(path("group.json")), "{\"values\": ");
    EXPECT_FALSE(QFile::exists(path("cloud.json")));

    // Each file's real cause once; nothing about a lock held by another writer.
    const QStringList lines = log.lines();
    EXPECT_EQ(countStartingWith(lines, u"Can't save settings.json: "_s), 1)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(countStartingWith(lines, u"Can't save cloud.json: "_s), 1);
    EXPECT_EQ(countStartingWith(lines, u"Can't save group.json: "_s), 1);
    EXPECT_EQ(countStartingWith(lines, u"group.json could not be read ("_s), 1);
    // Three files that can't be saved and one that can't be read make four lines; a fifth would be
    // a repeat or a second cause.
    EXPECT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    for (const QString &line : lines)
        EXPECT_TRUE(line.endsWith(u"Read-only file system"_s)) << line.toStdString();

    // One notice line says the folder cannot be written, whichever files failed.
    const QStringList notice = SettingsFileProblems::shared().notice().split(u'\n');
    // Three stores failed to save, yet the line about the folder appears once, since it names the
    // folder and not a file.
    EXPECT_EQ(notice.count(u"Marlune can't save its settings: %1 is not writable"_s.arg(folder_)), 1)
        << notice.join(u'\n').toStdString();
    EXPECT_EQ(notice.count(u"Marlune couldn't read group.json."_s), 1);
}

int main(int argc, char **argv) {
    bool listing = false;
    // Looked for before Qt and GoogleTest get the arguments, as both may take entries out of argv.
    // Listing the tests runs none of them, so it needs no mounts.
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    // Has to come before QGuiApplication: on Linux a thread belongs to the mount namespace it was
    // started in, so one already running would not see the mounts made later.
    if (!listing) enterPrivateMounts();
    // A platform chosen by the caller is kept; otherwise Qt runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
