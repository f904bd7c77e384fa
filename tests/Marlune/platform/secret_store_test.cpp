#include "Marlune/platform/Paths.h"
#include "Marlune/platform/SecretStore.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace marlune::app;
using marlune::test::runTask;
using marlune::test::TempXdgDirs;

TEST(SecretStore, FileBackendKeepsSecretsInAnOwnerOnlyFile) {
    TempXdgDirs xdg;
    SecretStore store(SecretStore::Backend::File);
    EXPECT_EQ(runTask(store.read(QStringLiteral("plexToken"))), std::nullopt);
    EXPECT_TRUE(runTask(store.write(QStringLiteral("plexToken"), QStringLiteral("tok-123"))));
    EXPECT_TRUE(runTask(store.write(QStringLiteral("other"), QStringLiteral("x"))));
    EXPECT_EQ(runTask(store.read(QStringLiteral("plexToken"))), QStringLiteral("tok-123"));

    const QString file = paths::configDir() + u"/secrets.json";
    EXPECT_EQ(marlune::test::unixMode(file), 0600);

    SecretStore reopened(SecretStore::Backend::File);
    EXPECT_EQ(runTask(reopened.read(QStringLiteral("plexToken"))), QStringLiteral("tok-123"));
    EXPECT_TRUE(runTask(reopened.remove(QStringLiteral("plexToken"))));
    EXPECT_EQ(runTask(reopened.read(QStringLiteral("plexToken"))), std::nullopt);
    EXPECT_EQ(runTask(reopened.read(QStringLiteral("other"))), QStringLiteral("x"));
}

// A file the store cannot use (damaged, or nested so deeply that writing it back would overflow the
// stack) reads as holding no secret, and the next write replaces it with a file that works.
TEST(SecretStore, AnUnusableFileReadsAsEmptyAndIsReplacedByTheNextWrite) {
    const QByteArray deep = QByteArray(100'000, '[') + QByteArray(100'000, ']');
    const std::pair<const char *, QByteArray> files[] = {
        {"nested 100,000 levels beside the token", R"({"plexToken": "old", "other": )" + deep + "}"},
        {"nested 100,000 levels", deep},
        {"cut short", R"({"plexToken": "ol)"},
        {"not an object", R"(["plexToken", "old"])"},
    };
    for (const auto &[name, bytes] : files) {
        SCOPED_TRACE(name);
        TempXdgDirs xdg;
        SecretStore store(SecretStore::Backend::File);
        {
            QFile file(store.filePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(bytes), bytes.size());
        }
        EXPECT_EQ(runTask(store.read(QStringLiteral("plexToken"))), std::nullopt);
        EXPECT_TRUE(runTask(store.remove(QStringLiteral("plexToken"))));
        EXPECT_TRUE(runTask(store.write(QStringLiteral("plexToken"), QStringLiteral("new"))));
        EXPECT_EQ(runTask(SecretStore(SecretStore::Backend::File).read(QStringLiteral("plexToken"))),
                  QStringLiteral("new"));
        EXPECT_EQ(marlune::test::unixMode(store.filePath()), 0600);
        EXPECT_LT(QFileInfo(store.filePath()).size(), 100);
    }
}

namespace {

// No session bus, so no Secret Service, while it lives.
struct WithoutSessionBus {
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    WithoutSessionBus() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/marlune-test-bus"); }
    ~WithoutSessionBus() {
        if (bus.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    }
};

} // namespace

TEST(SecretStore, WithoutASecretServiceItFallsBackToTheFile) {
    TempXdgDirs xdg;
    const WithoutSessionBus noBus;
    SecretStore store(SecretStore::Backend::Automatic);
    EXPECT_TRUE(runTask(store.write(QStringLiteral("plexToken"), QStringLiteral("tok"))));
    EXPECT_FALSE(store.usingKeychain());
    EXPECT_EQ(runTask(store.read(QStringLiteral("plexToken"))), QStringLiteral("tok"));
    EXPECT_TRUE(QFile::exists(paths::configDir() + u"/secrets.json"));

    // A copy written to the file by an earlier session is read (and stays, with nowhere to move
    // it); a service that does not exist fails nothing, removal included.
    ASSERT_TRUE(runTask(
        SecretStore(SecretStore::Backend::File).write(QStringLiteral("older"), QStringLiteral("kept"))));
    SecretStore fresh(SecretStore::Backend::Automatic);
    EXPECT_EQ(runTask(fresh.read(QStringLiteral("older"))), QStringLiteral("kept"));
    EXPECT_EQ(runTask(SecretStore(SecretStore::Backend::File).read(QStringLiteral("older"))),
              QStringLiteral("kept"));
    EXPECT_EQ(runTask(fresh.read(QStringLiteral("absent"))), std::nullopt);
    SecretStore remover(SecretStore::Backend::Automatic);
    EXPECT_TRUE(runTask(remover.remove(QStringLiteral("plexToken"))));
    EXPECT_EQ(runTask(remover.read(QStringLiteral("plexToken"))), std::nullopt);
    EXPECT_EQ(runTask(remover.read(QStringLiteral("older"))), QStringLiteral("kept"));
}

// Held (as the start-up holds it until the window's first frame), the calls that need the Secret
// Service wait for the release and then go on as before; a store without the service stays usable.
TEST(SecretStore, AHeldKeychainWaitsForTheRelease) {
    TempXdgDirs xdg;
    const WithoutSessionBus noBus;
    SecretStore store(SecretStore::Backend::Automatic);
    store.holdKeychain();
    auto read = store.read(QStringLiteral("plexToken"));
    auto write = store.write(QStringLiteral("other"), QStringLiteral("x"));
    // Meanwhile a store not held asks the service and learns there is none.
    EXPECT_EQ(runTask(SecretStore(SecretStore::Backend::Automatic).read(QStringLiteral("absent"))),
              std::nullopt);
    EXPECT_FALSE(read.isReady());
    EXPECT_FALSE(write.isReady());
    EXPECT_FALSE(QFile::exists(store.filePath()));

    store.releaseKeychain();
    EXPECT_EQ(runTask(std::move(read)), std::nullopt);
    EXPECT_TRUE(runTask(std::move(write)));
    EXPECT_EQ(runTask(store.read(QStringLiteral("other"))), QStringLiteral("x"));
    EXPECT_FALSE(store.usingKeychain());
}
