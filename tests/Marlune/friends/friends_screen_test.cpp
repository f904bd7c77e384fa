// The friends screen's presenter over a real store and the friends service fixture: joining on
// first show, the terms before the first name, the card's controls, live rows, follow, unfollow,
// reports from both hosts and the followers' removal.
#include "Marlune/friends/FriendsScreen.h"

#include "FriendsFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Holds one screen over the fixture's store and, where a test needs it, a second store that acts
// as another device. A test builds its own store first, with makeStore or startJoined, and then
// passes it to makeScreen.
class FriendsScreenTest : public FriendsFixture {
protected:
    // The opener given to the screen just records the address in `opened`, so no browser starts
    // and a test can compare what would have been opened. The screen is handed the store's
    // address, so the store has to outlive it.
    FriendsScreen &makeScreen(FriendsStore &s) {
        screen = std::make_unique<FriendsScreen>(clock, [this](const QUrl &url) { opened.append(url); });
        screen->setTermsUrl(QUrl(u"https://account.example/terms"_s));
        screen->setStore(&s);
        return *screen;
    }
    // A second device on the service that this one can follow, sharing what it plays.
    FriendsStore &makeFriend(const QString &name) {
        // The second device gets a settings file of its own. A store saves its device id and name
        // there, so sharing `defaults` would give both stores the same identity.
        friendDefaults = std::make_unique<KeyValueFile>(dirs.root() + u"/friend.json"_s);
        friendStore = std::make_unique<FriendsStore>(http, clock, *friendDefaults, config);
        // The name has to be saved before joining, because registration sends the saved name;
        // without one the friend would be registered as "Listener".
        friendDefaults->setValue(QLatin1String(FriendsStore::kDisplayNameKey), name);
        runTask(friendStore->join());
        // Sharing has to be on before a test posts what the friend plays, since a presence is not
        // sent while it is off.
        runTask(friendStore->setPresenceOptIn(true));
        EXPECT_TRUE(friendStore->shareCode());
        return *friendStore;
    }
    // Reads a role through the model's data(), the way a view does, so the tests cover the mapping
    // from store to row as well as the store's list.
    QString row(int index, FollowingListModel::Role role) {
        auto *model = store->followingModel();
        return model->data(model->index(index), role).toString();
    }
    // The screen goes first because it still points at the store, then the second store, and last
    // whatever the base fixture tears down.
    void TearDown() override {
        screen.reset();
        friendStore.reset();
        FriendsFixture::TearDown();
    }

    std::unique_ptr<FriendsScreen> screen;
    // Declared before `friendStore`, which refers to it: members are destroyed in reverse order,
    // so the file outlives the store even if TearDown did not run.
    std::unique_ptr<KeyValueFile> friendDefaults;
    std::unique_ptr<FriendsStore> friendStore;
    QList<QUrl> opened;
};

} // namespace

TEST_F(FriendsScreenTest, ShowingTheScreenJoinsOnlyADeviceThatHasNotJoined) {
    FriendsStore &s = makeStore();
    FriendsScreen &view = makeScreen(s);
    EXPECT_EQ(view.nameText(), u"(no name)"_s);
    EXPECT_EQ(view.shareCodeText(), u"------"_s);
    EXPECT_EQ(view.followersText(), u"0 followers"_s);
    EXPECT_FALSE(view.followersEnabled());

    // Pressing the code while none is known leaves the clipboard alone.
    QGuiApplication::clipboard()->setText(u"kept"_s);
    view.copyShareCode();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"kept"_s);

    // The call returns before the service has answered, so the test waits for the store to report
    // the registration before it reads the name and the code.
    view.appeared();
    ASSERT_TRUE(eventually([&] { return s.registered(); }));
    EXPECT_EQ(view.nameText(), u"Listener"_s);
    ASSERT_TRUE(s.shareCode());
    EXPECT_EQ(view.shareCodeText(), *s.shareCode());
    view.appeared();
    // Gives a second registration time to reach the service; without this wait the count below
    // could be read too early and pass by luck.
    settle();
    EXPECT_EQ(server.count(u"POST"_s, u"/friends/register"_s), 1);

    view.copyShareCode();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *s.shareCode());
}

TEST_F(FriendsScreenTest, AFailedJoinShowsTheStoreErrorUntilDismissedAndTheNextShowingRetries) {
    // The last argument limits this answer to one request, so the second showing reaches the
    // service's own reply and can succeed.
    server.route(u"POST"_s, u"/friends/register"_s, 500, "oops", 1);
    FriendsStore &s = makeStore();
    FriendsScreen &view = makeScreen(s);
    QSignalSpy card(&view, &FriendsScreen::cardChanged);
    view.appeared();
    ASSERT_TRUE(eventually([&] { return view.showError(); }));
    EXPECT_EQ(view.errorText(), u"Friends couldn't connect right now. Try again in a moment."_s);
    EXPECT_FALSE(s.registered());
    // A lower bound, because the card may announce more than one change on the way to the error.
    EXPECT_GE(card.size(), 1);
    view.dismissError();
    EXPECT_FALSE(view.showError());

    // The failed join left the device unregistered, and that is what makes this showing try again.
    view.appeared();
    ASSERT_TRUE(eventually([&] { return s.registered(); }));
    EXPECT_FALSE(view.showError());
}

TEST_F(FriendsScreenTest, TheFirstNameWaitsForTheTermsThenOpensAfterTheAlertClosed) {
    FriendsStore &s = startJoined(u"Sam"_s);
    FriendsScreen &view = makeScreen(s);
    // The device already has the name "Sam", but a saved name does not count as acceptance, so the
    // terms still come first.
    view.editName();
    EXPECT_TRUE(view.showTerms());
    EXPECT_FALSE(view.showRename());

    // "Read the Terms" opens the page and accepts nothing; "Cancel" changes nothing.
    view.readTerms();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://account.example/terms"_s)});
    EXPECT_FALSE(view.showTerms());
    EXPECT_FALSE(s.termsAccepted());
    view.editName();
    // Closing the alert through its property is what "Cancel" amounts to: the flag goes down and
    // no acceptance is saved.
    view.setShowTerms(false);
    EXPECT_FALSE(s.termsAccepted());

    view.editName();
    view.agreeToTerms();
    EXPECT_FALSE(view.showTerms());
    EXPECT_TRUE(s.termsAccepted());
    EXPECT_EQ(saved(FriendsStore::kTermsAcceptedKey), Json(true));
    ASSERT_TRUE(eventually([&] { return clock.pendingCount() > 0; }));
    // Checks both sides of the delay: one millisecond short the name dialog is still closed, and
    // the last millisecond opens it. Opening it at once would put it up while the terms alert is
    // still closing.
    clock.advance(FriendsScreen::kRenameAfterTerms - 1ms);
    EXPECT_FALSE(view.showRename());
    clock.advance(1ms);
    ASSERT_TRUE(eventually([&] { return view.showRename(); }));
    EXPECT_EQ(view.renameCurrent(), u"Sam"_s);

    // "Save" hands the name over untrimmed; the store trims it.
    EXPECT_FALSE(view.canSaveName(u" Sam "_s));
    view.saveName(u"  Sammy "_s);
    // The dialog closes without waiting for the service; the new name shows up later, once the
    // store has its reply.
    EXPECT_FALSE(view.showRename());
    ASSERT_TRUE(eventually([&] { return s.displayNameText() == u"Sammy"_s; }));
    EXPECT_EQ(view.nameText(), u"Sammy"_s);

    // Accepted for good: the pencil goes straight to the name, also for a later launch.
    view.setShowRename(false);
    view.editName();
    EXPECT_TRUE(view.showRename());
    EXPECT_FALSE(view.showTerms());
    // This store shares the saved settings but is neither joined nor started, so the acceptance it
    // reports can come from nowhere but the settings file.
    FriendsStore later(http, clock, defaults, config);
    // Declared after `later`, so it is destroyed first and its pointer to that store stays valid
    // to the end.
    FriendsScreen laterView(clock, [](const QUrl &) {});
    laterView.setStore(&later);
    laterView.editName();
    EXPECT_TRUE(laterView.showRename());
}

TEST_F(FriendsScreenTest, ReadingTheTermsWithoutAnAccountSiteSaysSo) {
    FriendsStore &s = startJoined();
    FriendsScreen &view = makeScreen(s);
    // Replaces the address makeScreen has set, which leaves the screen with nothing to open.
    view.setTermsUrl({});
    view.editName();
    view.readTerms();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(view.showTerms());
    // The screen sets this text itself and shows it where the store's errors appear, so the user
    // gets an answer instead of a button that does nothing.
    EXPECT_EQ(view.errorText(), u"The terms page isn't set up in this build."_s);
}

TEST_F(FriendsScreenTest, SharingFollowsTheStoreAndAFailureLeavesItAsItWas) {
    FriendsStore &s = startJoined();
    FriendsScreen &view = makeScreen(s);
    EXPECT_EQ(view.sharingCaption(), u"Off - your followers see no live data."_s);
    view.setSharing(true);
    EXPECT_EQ(view.sharingCaption(), u"Off - your followers see no live data."_s); // not before the answer
    // The caption follows the store, and the store changes its state after the service has agreed,
    // hence the wait.
    ASSERT_TRUE(eventually([&] { return s.presenceOptIn(); }));
    EXPECT_EQ(view.sharingCaption(), u"Followers see your current station and song."_s);

    server.route(u"PATCH"_s, u"/friends/me"_s, 500, "down", 1);
    view.setSharing(false);
    ASSERT_TRUE(eventually([&] { return view.showError(); }));
    // The failed request leaves sharing on, so the screen goes on telling the truth about what
    // followers can see.
    EXPECT_TRUE(s.presenceOptIn());
    EXPECT_EQ(view.errorText(), u"Couldn't change sharing right now. Try again in a moment."_s);
}

TEST_F(FriendsScreenTest, RotatingAsksFirstThenShowsTheNewCode) {
    FriendsStore &s = startJoined();
    FriendsScreen &view = makeScreen(s);
    const QString before = view.shareCodeText();
    view.askRotate();
    EXPECT_TRUE(view.showConfirmRotate());
    // Closing the question without calling rotateCode is the cancel path; the count after settling
    // shows that asking alone sends nothing.
    view.setShowConfirmRotate(false);
    settle();
    EXPECT_EQ(server.count(u"POST"_s, u"/friends/rotate-code"_s), 0);

    view.askRotate();
    view.rotateCode();
    EXPECT_FALSE(view.showConfirmRotate());
    // The service picks the new code, so the test can tell no more than that it differs from the
    // old one.
    ASSERT_TRUE(eventually([&] { return view.shareCodeText() != before; }));
    EXPECT_EQ(server.count(u"POST"_s, u"/friends/rotate-code"_s), 1);
}

TEST_F(FriendsScreenTest, AFollowedFriendsRowFollowsTheirListeningAndTunesToTheirChannel) {
    // The friend joins first, so that their code is known to the service by the time this device
    // follows it.
    FriendsStore &other = makeFriend(u"Ann"_s);
    FriendsStore &s = makeStore();
    FriendsScreen &view = makeScreen(s);
    view.appeared();
    ASSERT_TRUE(eventually([&] { return s.registered(); }));
    // The first poll runs right after joining; its empty answer shows the empty state.
    ASSERT_TRUE(eventually([&] { return view.showEmptyState(); }));

    // Follow with the code as the dialog hands it over.
    view.addFriend();
    EXPECT_TRUE(view.showAddFriend());
    // The code is lowered on purpose: what sanitizeCode returns has to be accepted by canFollow
    // and by the service.
    const QString code = view.sanitizeCode(other.shareCode()->toLower());
    ASSERT_TRUE(view.canFollow(code));
    view.follow(code);
    EXPECT_FALSE(view.showAddFriend());
    ASSERT_TRUE(eventually([&] { return s.following().size() == 1; }));
    EXPECT_TRUE(view.showRows());
    EXPECT_FALSE(view.showEmptyState());
    const QString friendId = *other.deviceId();
    EXPECT_EQ(row(0, FollowingListModel::DisplayNameRole), u"Ann"_s);
    // The friend shares but has posted nothing yet, which gives the idle text rather than an empty
    // line.
    EXPECT_EQ(row(0, FollowingListModel::StatusTextRole), u"Not listening right now"_s);

    QSignalSpy tuned(&view, &FriendsScreen::tuneToFriend);
    view.tapFriend(friendId);
    // Without a current channel there is nothing to tune to, so the tap emits no signal.
    EXPECT_EQ(tuned.size(), 0);

    // The friend starts listening: the row changes through the event stream, without a poll.
    ASSERT_TRUE(eventually([&] { return server.state()["streams"] == 2; }));
    // The wait above is for the event streams of both stores. A presence posted before this device
    // listens could go by unseen, and the row would then change with a later poll, which is not
    // what is tested here.
    runTask(other.postPresence(u"Lounge"_s, u"Song A"_s, u"B"_s));
    ASSERT_TRUE(eventually([&] { return row(0, FollowingListModel::StatusTextRole) == u"Song A · B"_s; }));
    EXPECT_EQ(row(0, FollowingListModel::ChannelLineRole), u"Lounge"_s);
    view.tapFriend(friendId);
    // Stops the test here if the signal is missing, because the next line reads its first entry.
    ASSERT_EQ(tuned.size(), 1);
    EXPECT_EQ(tuned[0][0].toString(), u"Lounge"_s);

    // Unfollow acts at once; the row goes with the refresh that follows.
    view.unfollowFriend(friendId);
    ASSERT_TRUE(eventually([&] { return s.following().isEmpty(); }));
    // The screen was given a device id but the path carries the share code, so the screen has to
    // find the code in the following list before the row is gone.
    EXPECT_EQ(server.count(u"DELETE"_s, u"/friends/follow/"_s + *other.shareCode()), 1);
    EXPECT_TRUE(view.showEmptyState());
}

TEST_F(FriendsScreenTest, AnEmptyListWhileLoadingShowsNeitherRowsNorTheEmptyState) {
    FriendsStore &s = startJoined();
    FriendsScreen &view = makeScreen(s);
    EXPECT_TRUE(view.showEmptyState());
    // The delayed answer keeps the request under way long enough to look at the loading state.
    server.route(u"GET"_s, u"/friends/following"_s, 200, R"({"following":[],"follower_count":0})", 1, 1.0);
    view.refresh();
    EXPECT_TRUE(view.refreshing());
    ASSERT_TRUE(eventually([&] { return s.isLoading(); }));
    EXPECT_FALSE(view.showEmptyState());
    // True here does not mean that there are rows: it is the opposite of the empty state, so the
    // list area is shown with nothing in it.
    EXPECT_TRUE(view.showRows());
    ASSERT_TRUE(eventually([&] { return !view.refreshing(); }));
    EXPECT_TRUE(view.showEmptyState());
    EXPECT_FALSE(view.showRows());
}

TEST_F(FriendsScreenTest, ReportingAFollowedUserShowsTheOutcomeWithTheLongerThanks) {
    // Follow pairs read follower first, then followed: {kMe, kFriend} makes this device follow
    // Ann. Her `ref` is null on purpose, to bring out the device id as the fallback.
    server.seed(
        Json::array(
            {{{"device_id", kFriend}, {"display_name", "Ann"}, {"share_code", "ANN001"}, {"ref", nullptr}}}),
        Json::array({Json::array({kMe, kFriend})}));
    FriendsStore &s = startJoined();
    FriendsScreen &view = makeScreen(s);
    // Checked without waiting, so startJoined has to come back with the first poll already
    // applied.
    ASSERT_EQ(s.following().size(), 1);

    struct Case {
        const char *name;
        std::optional<int> status;
        bool sent;
    };
    for (const Case &c : {Case{"accepted", {}, true}, Case{"transport failure", 500, false}}) {
        if (c.status) server.route(u"POST"_s, u"/friends/report"_s, *c.status, "<html>", 1);
        view.reportFriend(kFriend);
        ASSERT_TRUE(view.reportOpen()) << c.name;
        EXPECT_EQ(view.reportTitle(), u"Report Ann"_s);
        // The first argument names the host: false is the screen's own report, true the one in the
        // followers sheet.
        view.sendReport(false, u"harassment"_s, u"  rude \n"_s);
        ASSERT_TRUE(eventually([&] { return view.reportResultShown(); })) << c.name;
        EXPECT_FALSE(view.reportOpen()) << "the sheet closes once the outcome is known";
        EXPECT_EQ(view.reportResultTitle(), c.sent ? u"Report sent"_s : u"Report not sent"_s);
        EXPECT_EQ(view.reportResultMessage(),
                  c.sent ? u"Thanks. We review every report and act on names or people that break the "
                           u"rules. You can also unfollow or remove them right away."_s
                         : u"Check your connection and try again."_s);
        EXPECT_FALSE(view.showError()) << "report failures set no error text";
        // Has to be cleared before the next case, whose wait would otherwise be met at once by
        // this outcome.
        view.clearReportResult(false);
        EXPECT_FALSE(view.reportResultShown());
    }
    // A friend without ref is reported by device id, with the details trimmed by the store.
    const Json body = server.requests(u"/friends/report"_s).front().json();
    EXPECT_EQ(body,
              Json({{"device_id", kMe}, {"ref", kFriend}, {"reason", "harassment"}, {"details", "rude"}}));

    // Cancel while sending: the sheet is gone at once, the outcome still shows.
    server.route(u"POST"_s, u"/friends/report"_s, 200, R"({"ok":true})", 1, 0.5);
    view.reportFriend(kFriend);
    view.sendReport(false, u"spam"_s, {});
    view.closeReport(false);
    EXPECT_FALSE(view.reportOpen());
    ASSERT_TRUE(eventually([&] { return view.reportResultShown(); }));
    EXPECT_EQ(view.reportResultTitle(), u"Report sent"_s);
    // Missing details travel as an empty string; the key is not left out.
    EXPECT_EQ(server.requests(u"/friends/report"_s).back().json()["details"], "");
}

TEST_F(FriendsScreenTest, FollowersAreRemovedAfterConfirmationAndReportedFromTheirSheet) {
    server.seed(
        Json::array(
            {{{"device_id", kFriend}, {"display_name", "Sam"}, {"share_code", "SAM001"}, {"ref", "ref-sam"}},
             {{"device_id", "D-NONAME"},
              {"display_name", ""},
              {"share_code", "NON001"},
              {"ref", "ref-none"}}}),
        Json::array({Json::array({kFriend, kMe}), Json::array({"D-NONAME", kMe})}));
    FriendsStore &s = startJoined();
    FriendsScreen &view = makeScreen(s);
    // The count comes with the following poll, while the followers themselves are loaded when the
    // sheet opens.
    ASSERT_TRUE(eventually([&] { return s.followerCount() == 2; }));
    EXPECT_EQ(view.followersText(), u"2 followers  ·  See all"_s);
    ASSERT_TRUE(view.followersEnabled());

    view.openFollowers();
    EXPECT_TRUE(view.showFollowers());
    ASSERT_TRUE(eventually([&] { return s.followers().size() == 2; }));

    view.askRemoveFollower(u"ref-none"_s);
    EXPECT_EQ(view.removeTitle(), u"Remove ?"_s);
    view.cancelRemoveFollower();
    EXPECT_FALSE(view.removeShown());
    settle();
    EXPECT_EQ(server.count(u"POST"_s, u"/friends/remove-follower"_s), 0);

    // A report from the sheet shows the sheet's own, shorter thanks.
    view.reportFollower(u"ref-sam"_s);
    EXPECT_EQ(view.followerReportTitle(), u"Report Sam"_s);
    // The two hosts keep separate state, so a report from the sheet must not open the screen's own
    // one beneath it.
    EXPECT_FALSE(view.reportOpen());
    view.sendReport(true, u"offensive_name"_s, u"x"_s);
    ASSERT_TRUE(eventually([&] { return view.followerReportResultShown(); }));
    EXPECT_FALSE(view.followerReportOpen());
    EXPECT_EQ(view.followerReportResultMessage(),
              u"Thanks. We review every report and act on names or people that break the rules."_s);
    EXPECT_FALSE(view.reportResultShown()) << "the screen's own alert stays closed";
    // A follower with a ref is reported by that ref, not by device id as Ann was in the test
    // above.
    EXPECT_EQ(server.requests(u"/friends/report"_s).back().json()["ref"], "ref-sam");
    view.clearReportResult(true);

    view.askRemoveFollower(u"ref-sam"_s);
    EXPECT_EQ(view.removeTitle(), u"Remove Sam?"_s);
    view.confirmRemoveFollower();
    EXPECT_FALSE(view.removeShown()) << "the confirmation closes at once";
    EXPECT_EQ(s.followers().size(), 2) << "the row stays until the reload";
    ASSERT_TRUE(eventually([&] { return s.followers().size() == 1; }));
    EXPECT_EQ(s.followers()[0].ref, u"ref-none"_s);
    // In a blocked pair the device that did the removing stands first.
    EXPECT_EQ(server.state()["blocked"], Json::array({Json::array({kMe, kFriend})}));

    // A report whose sheet's host closed meanwhile shows no outcome.
    QSignalSpy finished(&view, &FriendsScreen::reportFinished);
    view.reportFollower(u"ref-none"_s);
    view.sendReport(true, u"spam"_s, {});
    view.setShowFollowers(false);
    EXPECT_FALSE(view.followerReportOpen());
    // The outcome is not shown, so this signal is the sign that the report has ended; checking the
    // alert earlier would prove nothing.
    ASSERT_TRUE(eventually([&] { return finished.size() == 1; }));
    EXPECT_FALSE(view.followerReportResultShown());
}

TEST_F(FriendsScreenTest, TheFollowersControlIsInertWithoutFollowers) {
    FriendsStore &s = startJoined();
    FriendsScreen &view = makeScreen(s);
    EXPECT_EQ(view.followersText(), u"0 followers"_s);
    // Called although the control is disabled, to show that the method itself refuses and does not
    // rely on the button.
    view.openFollowers();
    EXPECT_FALSE(view.showFollowers());
    settle();
    EXPECT_EQ(server.count(u"GET"_s, u"/friends/followers"_s), 0);
}
