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

TEST(SecretStore, WithoutASecretServiceItFallsBackToTheFile) {
    TempXdgDirs xdg;
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/marlune-test-bus");
    SecretStore store(SecretStore::Backend::Automatic);
    EXPECT_TRUE(runTask(store.write(QStringLiteral("plexToken"), QStringLiteral("tok"))));
    EXPECT_FALSE(store.usingKeychain());
    EXPECT_EQ(runTask(store.read(QStringLiteral("plexToken"))), QStringLiteral("tok"));
    EXPECT_TRUE(QFile::exists(paths::configDir() + u"/secrets.json"));
    if (bus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}
