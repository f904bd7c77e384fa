// Discovery for real: avahi-daemon on a private system bus inside the test's own network namespace
// announces speaker services with avahi-publish; the manager browses with the Avahi client library and
// reads each speaker's topology from a fake speaker at the published address.
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/sonos/AvahiBrowser.h"
#include "Marlune/sonos/SonosManager.h"

#include "AvahiSandbox.h"
#include "FakeSpeakers.h"
#include "PrivateNetwork.h"
#include "SonosTestDoubles.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <unistd.h>

using namespace marlune;
using namespace marlune::sonos;
using namespace marlune::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_PRIVATE_NETWORK();
        sandbox_ = std::make_unique<AvahiSandbox>();
        if (!sandbox_->start()) {
            // Without root the daemon cannot take its runtime folder, even in our own namespace.
            if (::geteuid() != 0)
                GTEST_SKIP() << "avahi-daemon needs root: " << sandbox_->problem().toStdString();
            FAIL() << sandbox_->problem().toStdString();
        }
        defaults_ = std::make_unique<app::KeyValueFile>(dirs_.configHome() + u"/settings.json"_s);
        disconnects_ = std::make_unique<app::DisconnectLog>(*defaults_, app::Clock::system());
        manager_ = std::make_unique<SonosManager>(SonosManager::Dependencies{
            server_, http_, app::Clock::system(), *defaults_, *disconnects_, browser_});
    }

    QTemporaryDir folder_;
    QTemporaryDir otherHousehold_;
    TempXdgDirs dirs_;
    std::unique_ptr<AvahiSandbox> sandbox_;
    app::HttpClient http_;
    FakeStreamServer server_{app::Clock::system()};
    AvahiBrowser browser_;
    std::unique_ptr<app::KeyValueFile> defaults_;
    std::unique_ptr<app::DisconnectLog> disconnects_;
    std::unique_ptr<SonosManager> manager_;
    SonosLog log_;
};

// First: the daemon is shared by the tests of one process and remembers what was published.
TEST_F(DiscoveryTest, NoSpeakersLeavesTheListEmptyWithoutAnError) {
    runTask(manager_->discover());
    EXPECT_TRUE(manager_->devices().isEmpty());
    EXPECT_TRUE(manager_->errorText().isEmpty());
    EXPECT_FALSE(log_.contains(u"browse failed"_s));
}

TEST_F(DiscoveryTest, PublishedSpeakersAreFoundAtTheirAddresses) {
    FakeHousehold home(folder_.path());
    home.add({u"RINCON_X"_s, u"Kitchen"_s, u"127.0.0.2"_s});
    ASSERT_TRUE(home.start());
    // A speaker of another household whose topology cannot be read: listed by its service name alone.
    FakeHousehold other(otherHousehold_.path());
    other.add({u"RINCON_Y"_s, u"Den"_s, u"127.0.0.3"_s})
        .script({{"fail", {{"GetZoneGroupState", {{"status", 500}}}}}});
    ASSERT_TRUE(other.start());
    ASSERT_TRUE(sandbox_->publishSpeaker(u"RINCON_X@Kitchen"_s, u"speaker-x.local"_s, u"127.0.0.2"_s))
        << sandbox_->problem().toStdString();
    ASSERT_TRUE(sandbox_->publishSpeaker(u"RINCON_Y@Den"_s, u"speaker-y.local"_s, u"127.0.0.3"_s))
        << sandbox_->problem().toStdString();

    runTask(manager_->discover());
    EXPECT_FALSE(manager_->isDiscovering());
    // Topology reads may still be landing after the browse window.
    ASSERT_TRUE(waitUntil([&] { return manager_->devices().size() == 2; }, 10s))
        << manager_->devices().size();
    EXPECT_EQ(manager_->devices().at(0), SonosDevice::bonjourOnly(u"Den"_s, u"127.0.0.3"_s));
    EXPECT_EQ(
        manager_->devices().at(1),
        (SonosDevice{u"RINCON_X"_s, u"Kitchen"_s, u"127.0.0.2"_s, std::nullopt, 1400, u"RINCON_X"_s, {}}));
    EXPECT_TRUE(log_.contains(u"[Sonos] found a speaker service (room Kitchen)"_s));
    EXPECT_TRUE(log_.contains(u"[Sonos] found a speaker service (room Den)"_s));
}

} // namespace
