#pragma once
// What the main-window tests run against: the provider and radio directory fixture server
// (tests/fixtures/sources/fixture_server.py), the scriptable metadata server as the service API
// (crowd feed, now-playing feed, event stream) and the look-around cache, stores in a private XDG
// folder, a fake clock and fake media players (tests that need audio swap in libVLC). The two
// servers are started once per test program and reset before every test.
//
//   class ControllerTest : public AppFixture {};
//   TEST_F(ControllerTest, ...) { useProvider(); auto &env = environment(); ... }

#include "MetadataServer.h"

#include "Marlune/app/AppStores.h"
#include "Marlune/metadata/XMRealtime.h"
#include "Marlune/model/AppSettings.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/platform/SecretStore.h"
#include "Marlune/playback/DisconnectLog.h"
#include "playback/FakeMediaPlayer.h"
#include "support/FixtureServer.h"
#include "support/TestEnvironment.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace marlune::test {

class AppFixture : public ::testing::Test {
protected:
    AppFixture();
    void SetUp() override;
    void TearDown() override;

    // The environment the stores are made from (valid for the test's life).
    app::AppEnvironment environment();
    QString sourcesBase(const QString &path = {}) const;
    // Merges `update` into the provider fixture's state.
    void configureSources(const nlohmann::json &update);
    // Targets the provider fixture saw ("/player_api.php?..."), in order.
    QStringList sourcesTargets();
    // Saves a provider login for the fixture (user "user", password "pass").
    app::AppSettings providerSettings() const;
    // The provider's lineup: three satellite channels ("Hits 1", "The Pulse", "Octane": ids 101-103)
    // and two Music Choice channels (201, 203).
    void useLineup();

    TempXdgDirs dirs;
    FixtureServer *sources = nullptr;
    MetadataServer &meta;
    std::unique_ptr<app::HttpClient> http;
    app::FakeClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    std::unique_ptr<app::UserDefaults> defaults;
    std::unique_ptr<app::UserDefaults> appGroup;
    std::unique_ptr<app::CloudKeyValueStore> cloud;
    app::RuntimeConfig config;
    std::unique_ptr<app::SecretStore> secrets;
    FakePlayerFactory players;
    std::unique_ptr<app::DisconnectLog> disconnectLog;
    std::unique_ptr<app::XMRealtime> realtime;
};

} // namespace marlune::test
