// The speaker picker against fake speakers inside the test's own network namespace: the rooms are
// announced by avahi-daemon and found by the app's Avahi browser, their topology is read from the
// speakers, the picker plays a channel on two of them as one group and stops them again. The stream
// server is a stand-in (the stream itself is covered by the playback and end-to-end tests).
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/sonos/AvahiBrowser.h"
#include "Marlune/sonos/SonosManager.h"
#include "Marlune/sonos/views/SonosPickerPresenter.h"

#include "AvahiSandbox.h"
#include "FakeSpeakers.h"
#include "PrivateNetwork.h"
#include "SonosTestDoubles.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

#include <unistd.h>

using namespace marlune;
using namespace marlune::sonos;
using namespace marlune::sonos::views;
using namespace marlune::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const app::Channel kJazzChannel{u"mrl-7"_s, u"Jazz"_s, {}, u"Music"_s, u"http://radio.example/jazz.mp3"_s};

class PickerSpeakersTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_PRIVATE_NETWORK();
        sandbox_ = std::make_unique<AvahiSandbox>();
        if (!sandbox_->start()) {
            // Without root a daemon that cannot start only skips the test; as root the same
            // problem is a failure. Both macros return from SetUp(), and gtest then does not run
            // the test body.
            if (::geteuid() != 0)
                GTEST_SKIP() << "avahi-daemon needs root: " << sandbox_->problem().toStdString();
            FAIL() << sandbox_->problem().toStdString();
        }
        household_ = std::make_unique<FakeHousehold>(folder_.path());
        defaults_ = std::make_unique<app::KeyValueFile>(dirs_.configHome() + u"/settings.json"_s);
        disconnects_ = std::make_unique<app::DisconnectLog>(*defaults_, app::Clock::system());
        manager_ = std::make_unique<SonosManager>(SonosManager::Dependencies{
            server_, http_, app::Clock::system(), *defaults_, *disconnects_, browser_});
    }

    // A picker shown on the manager, its discovery finished with `rooms` listed.
    std::unique_ptr<SonosPickerPresenter> showPicker(int rooms) {
        // Checks are EXPECT rather than ASSERT because a fatal gtest assertion can only be used in
        // a function that returns void. A failed wait is therefore recorded and the picker is
        // still returned.
        auto picker = std::make_unique<SonosPickerPresenter>();
        picker->setManagerObject(manager_.get());
        picker->setChannel(kJazzChannel);
        picker->shown();
        // Read before the first wait, while the discovery that shown() started is still running.
        EXPECT_EQ(picker->listState(), u"searching"_s);
        EXPECT_TRUE(waitUntil([&] { return !manager_->isDiscovering(); }, 30s));
        // The end of discovery and the room count are awaited separately, so rooms that are listed
        // a little later still count.
        EXPECT_TRUE(waitUntil([&] { return manager_->devices().size() == rooms; }, 20s))
            << manager_->devices().size();
        return picker;
    }

    QTemporaryDir folder_;
    TempXdgDirs dirs_;
    std::unique_ptr<AvahiSandbox> sandbox_;
    std::unique_ptr<FakeHousehold> household_;
    app::HttpClient http_;
    FakeStreamServer server_{app::Clock::system()};
    AvahiBrowser browser_;
    std::unique_ptr<app::KeyValueFile> defaults_;
    std::unique_ptr<app::DisconnectLog> disconnects_;
    // Declared last so that it is destroyed first: it was built on the server, client, browser,
    // settings and log above.
    std::unique_ptr<SonosManager> manager_;
};

// Follows one group through its whole life, checking both sides at each step: what the picker
// shows and what the speakers were asked to do.
TEST_F(PickerSpeakersTest, FindsTheRoomsPlaysOnTwoAsOneGroupAndStops) {
    FakeSpeaker &kitchen = household_->add({u"RINCON_K"_s, u"Kitchen"_s, u"127.0.0.2"_s});
    FakeSpeaker &bath = household_->add({u"RINCON_B"_s, u"Bath"_s, u"127.0.0.3"_s});
    // The speakers listen before they are announced, since a room that is found is then asked for
    // its topology.
    ASSERT_TRUE(household_->start());
    ASSERT_TRUE(sandbox_->publishSpeaker(u"RINCON_K@Kitchen"_s, u"kitchen.local"_s, u"127.0.0.2"_s))
        << sandbox_->problem().toStdString();
    ASSERT_TRUE(sandbox_->publishSpeaker(u"RINCON_B@Bath"_s, u"bath.local"_s, u"127.0.0.3"_s))
        << sandbox_->problem().toStdString();

    auto picker = showPicker(2);
    ASSERT_EQ(picker->listState(), u"rooms"_s);
    ASSERT_EQ(picker->rooms()->rowCount(), 2);
    // Bath is in the first row although Kitchen was added and announced first, so the rows do not
    // follow the order of announcement.
    EXPECT_EQ(picker->rooms()->index(0).data(SonosRoomRows::NameRole).toString(), u"Bath"_s);
    EXPECT_TRUE(picker->picked().isEmpty());

    QSignalSpy localStops(picker.get(), &SonosPickerPresenter::stopLocalPlayback);
    QSignalSpy dismissed(picker.get(), &SonosPickerPresenter::dismissRequested);
    // The order of ticking matters: Kitchen is ticked first and is expected to lead the group that
    // Bath joins.
    picker->toggle(u"RINCON_K"_s);
    picker->toggle(u"RINCON_B"_s);
    ASSERT_EQ(picker->playButtonTitle(), u"Play on 2 rooms"_s);
    picker->play();
    ASSERT_TRUE(waitUntil([&] { return !picker->applying(); }, 60s));
    ASSERT_TRUE(picker->errorText().isEmpty()) << picker->errorText().toStdString();
    // Nothing played on the speakers before, so playback on this computer is told to stop, exactly
    // once.
    EXPECT_EQ(localStops.count(), 1);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(household_->groupOf(u"RINCON_B"_s), u"RINCON_K"_s);
    EXPECT_TRUE(kitchen.actions().contains(u"Play"_s));
    // One local list supplies both iterators of the search below.
    const QList<SpeakerRequest> bathRequests = bath.requests();
    EXPECT_TRUE(std::any_of(bathRequests.begin(), bathRequests.end(), [](const SpeakerRequest &r) {
        return r.action == u"SetAVTransportURI" &&
               r.body().contains("<CurrentURI>x-rincon:RINCON_K</CurrentURI>");
    })) << "the second room joins the first";

    // Shown again while the group plays: both rooms come back ticked and Stop releases them.
    picker.reset();
    // The new picker has no ticks of its own, so what it shows as picked must come from the
    // manager, which kept running.
    auto again = showPicker(2);
    // Kitchen comes first here although Bath has the first row: the ticks follow the order of the
    // group, not of the list.
    EXPECT_EQ(again->picked(), (QStringList{u"RINCON_K"_s, u"RINCON_B"_s}));
    // The title names the first room and counts the others, so two rooms give "Kitchen + 1".
    EXPECT_EQ(again->playButtonTitle(), u"Playing on Kitchen + 1"_s);
    EXPECT_FALSE(again->playEnabled());
    // Drops the requests of the play, so the Stop found at the end belongs to this stop.
    kitchen.clearRequests();
    QSignalSpy closed(again.get(), &SonosPickerPresenter::dismissRequested);
    again->stop();
    // Checked without a wait: the sheet asks to close before the speakers are done.
    EXPECT_EQ(closed.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return !manager_->activeDevice().has_value(); }, 30s));
    // A room that leads its own group has left Kitchen's. This is polled separately because the
    // manager can drop its active device before the speaker has regrouped.
    ASSERT_TRUE(waitUntil([&] { return household_->groupOf(u"RINCON_B"_s) == u"RINCON_B"_s; }, 30s));
    EXPECT_TRUE(kitchen.actions().contains(u"Stop"_s));
}

} // namespace
