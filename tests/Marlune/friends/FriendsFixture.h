#pragma once
// Shared set-up of the friends store tests: the service fixture, a fresh user-defaults file, a
// fake clock for the 30 s poll, the 60 s heartbeat, the stream back-off and the 50 s presence rule,
// and the lines logged under "Friends".

#include "Marlune/friends/FriendsStore.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"

#include "FriendsServer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace marlune::test {

inline const QString kMe = QStringLiteral("11111111-2222-3333-4444-555555555555");
inline const QString kFriend = QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");

class FriendsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A store over this fixture's service, defaults and clock (kept in `store`).
    app::FriendsStore &makeStore();
    // A launch with this device known to the service and saved: the store is registered, its
    // event stream silent, and its first poll answered.
    app::FriendsStore &startJoined(const QString &displayName = QStringLiteral("Me"));
    void save(const char *key, const app::Json &value) { defaults.setValue(QLatin1String(key), value); }
    std::optional<app::Json> saved(const char *key) { return defaults.value(QLatin1String(key)); }
    // Waits for `pred` with the generous limit of every event wait.
    static bool eventually(const std::function<bool()> &pred) { return waitUntil(pred); }
    // Spins the event loop for `time` (for "nothing more happens" checks).
    static void settle(std::chrono::milliseconds time = std::chrono::milliseconds(200));

    TempXdgDirs dirs;
    app::KeyValueFile defaults{dirs.root() + QStringLiteral("/settings.json")};
    FriendsServer server;
    app::RuntimeConfig config;
    app::HttpClient http;
    app::FakeClock clock;
    LogCapture log{"Friends"};
    std::unique_ptr<app::FriendsStore> store;
};

} // namespace marlune::test
