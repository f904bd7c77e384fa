// The picker and the rooms volume presenters over a real speaker manager whose speakers answer through
// a stand-in (no network; time on a fake clock).
#include "Marlune/sonos/views/SonosPickerPresenter.h"
#include "Marlune/sonos/views/SonosRoomsVolume.h"

#include "SonosViewRig.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace marlune;
using namespace marlune::sonos::views;
using namespace marlune::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Drives the picker against the rig. Speaker replies arrive only when a test calls answerAll(),
// directly or through playOn(), so the state in the middle of a play can be checked between play()
// and that call.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        picker_.setManagerObject(rig_.managerObject());
        picker_.setChannel(SonosViewRig::channel());
    }

    // Shows the sheet; discovery starts and lists the household again.
    void show() {
        picker_.shown();
        // A failed ASSERT here leaves only show(), not the test that called it.
        ASSERT_TRUE(rig_.browsing());
        rig_.setRooms();
    }

    // Looks a room up by id, so tests do not depend on row order. A room that is not listed gives
    // an invalid QVariant, which reads as false or as an empty string. The const_cast is there
    // because rooms() is called from a const helper.
    QVariant row(const QString &id, SonosRoomRows::Role role) const {
        auto *rows = const_cast<SonosPickerPresenter &>(picker_).rooms();
        for (int i = 0; i < rows->rowCount(); ++i) {
            const QModelIndex index = rows->index(i);
            if (index.data(SonosRoomRows::RoomIdRole).toString() == id) return index.data(role);
        }
        return {};
    }

    // Declared before the picker so that the manager outlives it; the model tester comes last and
    // goes first, since it watches the picker's rows. In Fatal mode a breach of the item model
    // rules aborts the test program.
    SonosViewRig rig_;
    SonosPickerPresenter picker_;
    QAbstractItemModelTester tester_{picker_.rooms(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(PickerTest, OpenedWhileAGroupPlaysTicksThePlayingRoomsAndOffersNothingNew) {
    rig_.setRooms();
    rig_.playOn({u"Kitchen"_s, u"Bath"_s});
    ASSERT_EQ(rig_.manager().sessionRoomIds(), (QStringList{u"RINCON_K"_s, u"RINCON_B"_s}));

    picker_.shown();
    // Discovery empties the list first.
    EXPECT_EQ(picker_.listState(), u"searching"_s);
    // Refresh is off while a search runs, as a search is already under way.
    EXPECT_FALSE(picker_.refreshEnabled());
    rig_.setRooms();

    EXPECT_EQ(picker_.listState(), u"rooms"_s);
    // The ticks come from the manager's session, in its order, although the room list was emptied
    // and filled again in between.
    EXPECT_EQ(picker_.picked(), (QStringList{u"RINCON_K"_s, u"RINCON_B"_s}));
    EXPECT_TRUE(picker_.showsNowPlaying());
    EXPECT_EQ(picker_.activeName(), u"Kitchen + 1"_s);
    EXPECT_EQ(picker_.playButtonTitle(), u"Playing on Kitchen + 1"_s);
    EXPECT_FALSE(picker_.playEnabled());
    for (const QString &id : {u"RINCON_K"_s, u"RINCON_B"_s}) {
        EXPECT_TRUE(row(id, SonosRoomRows::TickedRole).toBool()) << id.toStdString();
        EXPECT_EQ(row(id, SonosRoomRows::SubtitleRole).toString(), u"Playing"_s) << id.toStdString();
        EXPECT_EQ(row(id, SonosRoomRows::HintRole).toString(), u"Ticked"_s) << id.toStdString();
    }
    EXPECT_FALSE(row(u"RINCON_D"_s, SonosRoomRows::TickedRole).toBool());
    // This also shows that Den has a row: a missing row would pass the check for false above, but
    // not this text.
    EXPECT_EQ(row(u"RINCON_D"_s, SonosRoomRows::HintRole).toString(), u"Not ticked"_s);

    // Seeding happens once: a later change of the group does not re-tick.
    picker_.toggle(u"RINCON_B"_s);
    // A published change and a second shown() are two occasions on which the ticks could be seeded
    // again. Bath still plays but was unticked by hand, so only Kitchen may remain.
    rig_.manager().setPublishedVolume(20);
    picker_.shown();
    EXPECT_EQ(picker_.picked(), QStringList{u"RINCON_K"_s});
}

// The speakers already play, so this computer has nothing to stop and the signal for it must stay
// silent.
TEST_F(PickerTest, AddingARoomToAPlayingGroupRegroupsWithoutStoppingThisComputer) {
    rig_.setRooms();
    rig_.playOn({u"Kitchen"_s, u"Bath"_s});
    show();
    QSignalSpy localStops(&picker_, &SonosPickerPresenter::stopLocalPlayback);
    QSignalSpy dismissed(&picker_, &SonosPickerPresenter::dismissRequested);

    picker_.toggle(u"RINCON_D"_s);
    // Two rooms ticked by seeding plus Den make three.
    EXPECT_EQ(picker_.playButtonTitle(), u"Play on 3 rooms"_s);
    EXPECT_TRUE(picker_.playEnabled());
    EXPECT_EQ(row(u"RINCON_D"_s, SonosRoomRows::TickedRole), QVariant(true));

    rig_.clearActions();
    picker_.play();
    // The play is held here because its requests have no answer yet, which makes the "Starting…"
    // state visible.
    EXPECT_TRUE(picker_.applying());
    EXPECT_EQ(picker_.playButtonTitle(), u"Starting…"_s);
    EXPECT_FALSE(picker_.playEnabled());
    rig_.answerAll();

    EXPECT_EQ(localStops.count(), 0);
    EXPECT_FALSE(picker_.applying());
    // The room ticked last is added at the end, so Kitchen keeps the first place.
    EXPECT_EQ(rig_.manager().sessionRoomIds(), (QStringList{u"RINCON_K"_s, u"RINCON_B"_s, u"RINCON_D"_s}));
    EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(PickerTest, PlayingFromIdleStopsThisComputerFirstThenAsksTheSpeakers) {
    show();
    EXPECT_TRUE(picker_.picked().isEmpty());
    EXPECT_FALSE(picker_.showsNowPlaying());
    EXPECT_EQ(picker_.playButtonTitle(), u"Tick one or more rooms"_s);

    picker_.toggle(u"RINCON_D"_s);
    EXPECT_EQ(picker_.playButtonTitle(), u"Play on Den"_s);
    // Starts at -1 so that a signal that never fires fails the check below; 0 can only come from
    // the slot running before any request was sent.
    int requestsWhenStopped = -1;
    QObject::connect(&picker_, &SonosPickerPresenter::stopLocalPlayback, &picker_,
                     [&] { requestsWhenStopped = int(rig_.http().sent().size()); });
    QSignalSpy dismissed(&picker_, &SonosPickerPresenter::dismissRequested);
    picker_.play();
    rig_.answerAll();

    EXPECT_EQ(requestsWhenStopped, 0) << "this computer stops before any speaker request";
    EXPECT_GT(rig_.count(u"Play"_s), 0);
    EXPECT_EQ(rig_.manager().activeDevice()->name, u"Den"_s);
    EXPECT_EQ(dismissed.count(), 1);
}

// A refused play must leave the ticks and the sheet in place, so that the user can simply press
// Play again.
TEST_F(PickerTest, AFailedPlayKeepsTheSheetOpenWithTheErrorAndTheNextPlayClearsIt) {
    show();
    picker_.toggle(u"RINCON_K"_s);
    QSignalSpy dismissed(&picker_, &SonosPickerPresenter::dismissRequested);
    rig_.failing = {u"Play"_s};
    picker_.play();
    rig_.answerAll();
    // Cleared after the replies, not before: the rig looks at the list at the moment it answers
    // each request.
    rig_.failing.clear();

    EXPECT_EQ(dismissed.count(), 0);
    EXPECT_FALSE(picker_.applying());
    EXPECT_TRUE(picker_.errorText().startsWith(u"Sonos: "_s)) << picker_.errorText().toStdString();
    EXPECT_TRUE(picker_.playEnabled());

    picker_.play();
    // The old error goes as soon as the new play starts, before any speaker has replied.
    EXPECT_TRUE(picker_.errorText().isEmpty());
    rig_.answerAll();
    EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(PickerTest, WithoutAChannelOrTickedRoomsPlaySendsNothing) {
    show();
    // An invalid QVariant takes the channel away, leaving a ticked room with nothing to play.
    picker_.setChannelItem(QVariant());
    picker_.toggle(u"RINCON_K"_s);
    EXPECT_EQ(picker_.playButtonTitle(), u"Play a station first"_s);
    EXPECT_FALSE(picker_.playEnabled());
    picker_.play();
    EXPECT_FALSE(picker_.applying());

    picker_.setChannelItem(rig_.channelItem());
    // The second toggle unticks Kitchen, which gives the opposite case: a channel but no room.
    picker_.toggle(u"RINCON_K"_s);
    picker_.play();
    EXPECT_FALSE(picker_.applying());
    // Covers both attempts, since nothing has cleared the list of sent requests.
    EXPECT_TRUE(rig_.http().sent().isEmpty());
}

// Ticks are kept by room id, apart from the list of rooms found; the title counts only ticked
// rooms that are listed now.
TEST_F(PickerTest, RoomsThatVanishStayTickedButDoNotCount) {
    show();
    picker_.toggle(u"RINCON_K"_s);
    picker_.toggle(u"RINCON_D"_s);
    EXPECT_EQ(picker_.playButtonTitle(), u"Play on 2 rooms"_s);

    rig_.advance(5000); // the first search ends
    // Starts a new search, which empties the list; it would do nothing while the first one still
    // ran.
    picker_.refresh();
    rig_.setRooms({u"Kitchen"_s});
    EXPECT_EQ(picker_.playButtonTitle(), u"Play on Kitchen"_s);
    EXPECT_EQ(picker_.picked(), (QStringList{u"RINCON_K"_s, u"RINCON_D"_s}));
    // Den is listed again and its kept tick counts once more, without another toggle.
    rig_.setRooms();
    EXPECT_EQ(picker_.playButtonTitle(), u"Play on 2 rooms"_s);
}

TEST_F(PickerTest, DiscoveryStatesAndRefresh) {
    picker_.shown();
    EXPECT_EQ(picker_.listState(), u"searching"_s);
    EXPECT_FALSE(picker_.refreshEnabled());
    picker_.refresh(); // disabled: no second browse
    EXPECT_EQ(rig_.browser().browsesStarted(), 1);

    rig_.advance(5000);
    // Five seconds pass with no room found, so the search ends as "empty" and Refresh becomes
    // available.
    EXPECT_EQ(picker_.listState(), u"empty"_s);
    EXPECT_TRUE(picker_.refreshEnabled());
    EXPECT_EQ(picker_.emptyText(), u"No Sonos speakers found. This Computer and your speakers need to be on "
                                   u"the same Wi-Fi; click Refresh to look again."_s);

    picker_.refresh();
    EXPECT_EQ(rig_.browser().browsesStarted(), 2);
    EXPECT_EQ(picker_.listState(), u"searching"_s);
}

TEST_F(PickerTest, StopClosesAtOnceAndTheSpeakersStopAfter) {
    rig_.setRooms();
    rig_.playOn({u"Kitchen"_s});
    show();
    QSignalSpy dismissed(&picker_, &SonosPickerPresenter::dismissRequested);
    rig_.clearActions();
    picker_.stop();
    EXPECT_EQ(dismissed.count(), 1) << "closing does not wait for the speakers";
    // The speaker's record of calls fills only while answerAll() runs, so no Stop has reached it
    // yet.
    EXPECT_EQ(rig_.count(u"Stop"_s), 0);
    rig_.answerAll();
    EXPECT_FALSE(rig_.manager().activeDevice().has_value());
    EXPECT_EQ(rig_.count(u"Stop"_s), 1);
}

// The manager may be set after the sheet is shown. Until then the list reads "empty"; setting it
// must catch up on both things shown() would have done, seeding the ticks and starting a browse.
TEST_F(PickerTest, AManagerGivenAfterShowingStillSeedsAndDiscovers) {
    rig_.setRooms();
    rig_.playOn({u"Bath"_s});
    SonosPickerPresenter late;
    late.shown();
    EXPECT_EQ(late.listState(), u"empty"_s);
    late.setManagerObject(rig_.managerObject());
    EXPECT_EQ(late.picked(), QStringList{u"RINCON_B"_s});
    EXPECT_TRUE(rig_.browsing());
}

// Runs the volume presenter on the rig's fake clock, so its periodic reads happen only when a test
// calls advance().
class RoomsVolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        volume_.setClock(rig_.clock());
        volume_.setManagerObject(rig_.managerObject());
        rig_.setRooms();
    }

    // Adds group and room reads together, so tests can compare whole rounds without knowing how
    // many requests one round takes.
    int reads() const { return rig_.count(u"GetGroupVolume"_s) + rig_.count(u"GetVolume"_s); }

    SonosViewRig rig_;
    SonosRoomsVolume volume_;
    QAbstractItemModelTester tester_{volume_.rooms(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(RoomsVolumeTest, TheButtonShowsOnlyForAGroupOfTwoOrMore) {
    EXPECT_FALSE(volume_.showsButton());
    rig_.playOn({u"Kitchen"_s});
    // One playing room is not enough: the button needs a second one.
    EXPECT_FALSE(volume_.showsButton());
    rig_.playOn({u"Kitchen"_s, u"Bath"_s});
    EXPECT_TRUE(volume_.showsButton());
    EXPECT_EQ(volume_.rooms()->rowCount(), 2);
    rig_.stopSpeakers();
    EXPECT_FALSE(volume_.showsButton());
    EXPECT_EQ(volume_.rooms()->rowCount(), 0);
}

// While a drag lasts, the manager's value follows each move but no command goes out; the end of
// the drag sends one. This is checked for the group and then for a single room.
TEST_F(RoomsVolumeTest, DraggingWritesAtOnceAndSendsOneCommandWhenTheDragEnds) {
    rig_.playOn({u"Kitchen"_s, u"Bath"_s});
    rig_.clearActions();

    volume_.beginDrag();
    for (double v : {31.0, 40.2, 42.5}) {
        volume_.moveGroup(v);
        // Lets any command sent by this move reach the speaker's record, so the check for no
        // actions below is meaningful.
        rig_.answerAll();
    }
    // Only the text is rounded: 42.5 shows as 43 while the manager keeps 42.5.
    EXPECT_EQ(volume_.groupVolumeText(), u"43"_s);
    EXPECT_EQ(rig_.manager().volume(), 42.5);
    EXPECT_TRUE(rig_.actions().isEmpty()) << rig_.actions().join(u',').toStdString();
    volume_.endGroupDrag();
    rig_.answerAll();
    EXPECT_FALSE(volume_.editing());
    EXPECT_EQ(rig_.count(u"SetGroupVolume"_s), 1);

    rig_.clearActions();
    volume_.beginDrag();
    volume_.moveRoom(u"RINCON_B"_s, 12.4);
    // Rows follow the order of the play, so index 1 is Bath.
    const QModelIndex bath = volume_.rooms()->index(1);
    EXPECT_EQ(bath.data(SonosRoomVolumeRows::VolumeTextRole).toString(), u"12"_s);
    EXPECT_EQ(bath.data(SonosRoomVolumeRows::AccessibleNameRole).toString(), u"Bath volume"_s);
    EXPECT_TRUE(rig_.actions().isEmpty());
    volume_.endRoomDrag(u"RINCON_B"_s);
    rig_.answerAll();
    EXPECT_EQ(rig_.count(u"SetVolume"_s), 1);
    const SoapCall set = *std::find_if(rig_.speaker().calls.begin(), rig_.speaker().calls.end(),
                                       [](const SoapCall &c) { return c.action == u"SetVolume"; });
    // The command goes to Bath's own host, not to Kitchen, which leads the group. The 12.4 of the
    // drag is sent as the whole number 12.
    EXPECT_EQ(set.host, u"192.0.2.11"_s);
    EXPECT_TRUE(set.body.contains(u"<DesiredVolume>12</DesiredVolume>"_s)) << set.body.toStdString();
}

TEST_F(RoomsVolumeTest, ARoomWithoutAReportedVolumeShowsZero) {
    rig_.playOn({u"Kitchen"_s, u"Bath"_s});
    // Reports Kitchen alone; Bath is in the group but has no entry, so its row must fall back to
    // 0.
    rig_.manager().setRoomVolumes({{u"RINCON_K"_s, 55}});
    EXPECT_EQ(volume_.rooms()->index(0).data(SonosRoomVolumeRows::VolumeRole).toDouble(), 55);
    EXPECT_EQ(volume_.rooms()->index(1).data(SonosRoomVolumeRows::VolumeRole).toDouble(), 0);
    EXPECT_EQ(volume_.rooms()->index(1).data(SonosRoomVolumeRows::VolumeTextRole).toString(), u"0"_s);
}

TEST_F(RoomsVolumeTest, TheSheetReadsEveryFourSecondsExceptDuringADragAndStopsWhenHidden) {
    rig_.playOn({u"Kitchen"_s, u"Bath"_s});
    rig_.clearActions();

    volume_.showSheet();
    rig_.answerAll();
    // The size of one round of reads, used as the unit for the counts below.
    const int first = reads();
    EXPECT_GT(first, 0) << "the first read happens at once";
    rig_.reportedVolume = u"64"_s;
    // 3900 ms is just short of the interval and must add no read; the next 100 ms complete the
    // 4000 and bring the second round, which picks up the new volume of 64.
    rig_.advance(3900);
    rig_.answerAll();
    EXPECT_EQ(reads(), first);
    rig_.advance(100);
    rig_.answerAll();
    EXPECT_EQ(reads(), 2 * first);
    EXPECT_EQ(volume_.groupVolumeText(), u"64"_s);

    // A drag longer than a refresh interval: the value under the pointer is not replaced.
    volume_.beginDrag();
    volume_.moveRoom(u"RINCON_K"_s, 90);
    // Two intervals pass during the drag without a read, so the speakers' 64 cannot overwrite the
    // 90 just set.
    rig_.advance(8000);
    rig_.answerAll();
    EXPECT_EQ(reads(), 2 * first);
    EXPECT_EQ(rig_.manager().roomVolumes().value(u"RINCON_K"_s), 90);
    volume_.endRoomDrag(u"RINCON_K"_s);
    rig_.answerAll();

    volume_.hideSheet();
    // Taken after the drag has ended and its requests are answered, so only reads made after
    // hiding could change it.
    const int afterHide = reads();
    // Three intervals long, so a timer still running would show up.
    rig_.advance(12000);
    rig_.answerAll();
    EXPECT_EQ(reads(), afterHide);
}

TEST_F(RoomsVolumeTest, TheSheetClosesWhenTheGroupFallsToOneRoom) {
    rig_.playOn({u"Kitchen"_s, u"Bath"_s, u"Den"_s});
    QSignalSpy closes(&volume_, &SonosRoomsVolume::closeRequested);
    volume_.showSheet();
    rig_.answerAll();
    rig_.playOn({u"Kitchen"_s, u"Bath"_s});
    // Three rooms down to two is still a group, so the sheet stays; only the step to one room asks
    // it to close.
    EXPECT_EQ(closes.count(), 0);
    rig_.playOn({u"Kitchen"_s});
    EXPECT_EQ(closes.count(), 1);
    // closeRequested is only a request; hiding the sheet is left to its owner, here the test.
    volume_.hideSheet();
}

} // namespace
