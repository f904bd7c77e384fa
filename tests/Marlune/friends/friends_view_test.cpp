// The friends screen as drawn: every state, alert and sheet in each look, saved as
// build/screenshots/friends-<state>-<look>.png with pixel checks, and what a user does with mouse
// and keyboard, against a real store and the friends service fixture.
#include "Marlune/friends/FriendsScreen.h"
#include "Marlune/model/Theme.h"

#include "FriendsFixture.h"
#include "ViewHarness.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Loads the friends page into a harness window, backed by a store that talks to the fixture's
// server, and checks both sides: pixels and item properties on the page, requests and store values
// behind it. The fixture class below seeds the service, builds the page and finds its items and
// popups. The first test sets dialog state straight on the screen object, while the other two go
// through mouse and key events. A test needs a store before it calls show(), and may call show()
// again to rebuild the page in another look. Popups animate, so the tests wait for one to open or
// close before they go on.
Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_FriendsPlugin)

using namespace marlune;
using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Each name is passed to setTheme() and also ends the screenshot's file name, so an entry added
// here adds a full pass through the first test.
const char *const kLooks[] = {"light", "dark", "paper", "classic"};

// An empty title and artist, as for D2, make a friend who is on a channel with no song to name.
Json presence(const char *channel, const char *title, const char *artist) {
    return {{"channel", channel}, {"song_title", title}, {"song_artist", artist}, {"last_presence_at", 1}};
}

class FriendsViewTest : public FriendsFixture {
protected:
    // The order follows who points at whom: the spy watches the page's root, and the page holds
    // the screen and the store, so the page goes before the screen and the fixture's own store
    // goes last. Warnings are read after that, so one raised while the page is being destroyed
    // fails the test too.
    void TearDown() override {
        tuned.reset();
        view.reset();
        screen.reset();
        FriendsFixture::TearDown();
        const QStringList failures = warnings.failures();
        EXPECT_TRUE(failures.isEmpty()) << "warnings: " << failures.join(u'\n').toStdString();
        // The appearance flag and the theme belong to the whole process, so they are put back or
        // the next test would start in the last look used here.
        app::setSystemAppearanceDark(false);
        app::applyTheme(app::AppTheme::light);
    }

    // Three friends (listening, on a channel, not sharing), one follower, sharing on, terms accepted;
    // the store joined before, or a new one.
    FriendsStore &startWithFriends() {
        // The first array holds the people, the second the follow pairs as [follower, followed].
        // The three pairs that start with kMe give the three friends checked below, and ["F1",
        // kMe] makes Sam a follower. Sam's "ref" is what his row's object name is built from.
        server.seed(Json::array({{{"device_id", "D1"},
                                  {"display_name", "Ann"},
                                  {"share_code", "ANN001"},
                                  {"presence_opt_in", true},
                                  {"presence", presence("Lounge", "Song A", "Night Shift")}},
                                 {{"device_id", "D2"},
                                  {"display_name", "<b>Bo</b> & co"},
                                  {"share_code", "BO0002"},
                                  {"presence_opt_in", true},
                                  {"presence", presence("Jazz Café", "", "")}},
                                 {{"device_id", "D3"}, {"display_name", "Cy"}, {"share_code", "CY0003"}},
                                 {{"device_id", "F1"}, {"display_name", "Sam"}, {"ref", "ref-sam"}}}),
                    Json::array({Json::array({kMe, "D1"}), Json::array({kMe, "D2"}), Json::array({kMe, "D3"}),
                                 Json::array({"F1", kMe})}));
        FriendsStore &s = store && store->registered() ? *store : startJoined(u"Robin"_s);
        // Without this the rename button leads to the terms alert first, as the last test shows.
        s.acceptTerms();
        // A reused store still has the list it read before the seeding, so it must ask again.
        runTask(s.refreshFollowing());
        EXPECT_EQ(s.following().size(), 3);
        runTask(s.setPresenceOptIn(true));
        return s;
    }

    // Safe to repeat: the old page is destroyed when the new one is assigned, while the old screen
    // it points to still exists, and only then is the screen replaced. It returns void because the
    // ASSERT macros need that.
    void show(FriendsStore &s, const char *look = "light") {
        view = std::make_unique<ViewHarness>(QSize(460, 780));
        view->setTheme(QLatin1String(look));
        // The screen takes the fixture's clock, so its delays pass only when a test advances it,
        // and links land in the list instead of a browser.
        screen = std::make_unique<FriendsScreen>(clock, [this](const QUrl &url) { opened.append(url); });
        screen->setTermsUrl(QUrl(u"https://account.example/terms"_s));
        ASSERT_TRUE(view->load(u"qrc:/Marlune/Friends/FriendsView.qml"_s,
                               {{u"store"_s, QVariant::fromValue<QObject *>(&s)},
                                {u"screen"_s, QVariant::fromValue(screen.get())}}));
        // The string form of the signal is used because tuneToFriend is reached through the loaded
        // page's root, not through a C++ class with a member to point to.
        tuned = std::make_unique<QSignalSpy>(view->root(), SIGNAL(tuneToFriend(QString)));
        ASSERT_TRUE(view->waitStill());
    }

    // Any item in the window by object name, popups included.
    QQuickItem *item(const QString &name) {
        // Depth first from the window's content item, since an open popup's items hang in the
        // window's overlay and not below the page's root. Hidden matches are passed over, so a
        // name that several alerts share, such as "action-ok", gives the button of the one on
        // show, and null means nothing visible has that name.
        const std::function<QQuickItem *(QQuickItem *)> search = [&](QQuickItem *parent) -> QQuickItem * {
            for (QQuickItem *child : parent->childItems()) {
                if (child->objectName() == name && child->isVisible()) return child;
                if (QQuickItem *found = search(child)) return found;
            }
            return nullptr;
        };
        return search(view->window().contentItem());
    }
    // A popup is not itself a visual item, so it is looked up in the object tree, where it is
    // found even while closed.
    QObject *popup(const char *name) { return view->root()->findChild<QObject *>(QLatin1String(name)); }
    bool opened_(const char *name) { return popup(name) && popup(name)->property("opened").toBool(); }
    // Waits until a popup has finished opening (or closing) and its content is laid out.
    bool waitOpen(const char *name, bool open = true) {
        // Both properties are needed: while a popup animates, in either direction, it is visible
        // but not "opened", so neither wanted state matches until the movement ends. A popup that
        // can't be found counts as not ready, even when waiting for it to close.
        return eventually([&] {
            view->grab();
            QObject *p = popup(name);
            return p && p->property("opened").toBool() == open && p->property("visible").toBool() == open;
        });
    }
    // A negative x, the default, means the middle: an item of 100 by 40 is clicked at (50, 20).
    // The event goes to the window at that scene position, so an item lying on top of the target
    // would get it, as with a real mouse.
    void click(QQuickItem *target, QPointF at = {-1, -1}) {
        ASSERT_TRUE(target);
        const QPointF local = at.x() < 0 ? QPointF(target->width() / 2, target->height() / 2) : at;
        QTest::mouseClick(&view->window(), Qt::LeftButton, {}, target->mapToScene(local).toPoint());
    }
    // Types ASCII text into the focused field.
    void typeText(const QString &text) {
        for (QChar c : text)
            QTest::keyClick(&view->window(), c.toLatin1());
    }
    // Scene coordinates are used directly as image coordinates, which holds only while a shot has
    // one pixel per scene unit.
    QColor pixel(const QImage &shot, QQuickItem *target, QPointF local) {
        return shot.pixelColor(target->mapToScene(local).toPoint());
    }

    // As the first member it is built before the page and the screen and destroyed after them.
    WarningCatcher warnings;
    std::unique_ptr<FriendsScreen> screen;
    std::unique_ptr<ViewHarness> view;
    // Links the screen asked to open, oldest first; show() does not empty it.
    QList<QUrl> opened;
    std::unique_ptr<QSignalSpy> tuned;
};

} // namespace

// The stages go forward from joining, to joined with no friends, to three friends, and the last
// one builds on the store the second one left. Within a stage every look gets a new page over the
// same store.
TEST_F(FriendsViewTest, EveryStateAlertAndSheetInEveryLook) {
    QHash<QString, QList<std::pair<QString, QImage>>> sheets; // look -> shots, for one overview per look
    const auto shoot = [&](const QString &state, const char *look) {
        // A page that won't settle is reported under its state's name, but the shot is still taken
        // so there is a picture to look at.
        EXPECT_TRUE(view->waitStill()) << "still moving: " << state.toStdString();
        const QImage shot = view->screenshot(u"friends-"_s + state, QLatin1String(look));
        sheets[QLatin1String(look)].append({state, shot});
        return shot;
    };

    // Joining: only the spinner (the service takes its time to answer each showing's join).
    server.route(u"POST"_s, u"/friends/register"_s, 200,
                 R"({"share_code":"SLOW01","display_name":"Listener"})", 4, 60);
    FriendsStore &joining = makeStore();
    for (const char *look : kLooks) {
        SCOPED_TRACE(look);
        show(joining, look);
        // The page is examined only once the request has reached the server. Requests from earlier
        // looks stay in the count, hence "at least one".
        ASSERT_TRUE(eventually([&] { return server.count(u"POST"_s, u"/friends/register"_s) >= 1; }));
        ASSERT_TRUE(item(u"joining"_s));
        EXPECT_FALSE(item(u"youCard"_s));
        const QImage shot = shoot(u"joining"_s, look);
        QQuickItem *spinner = item(u"joiningSpinner"_s);
        ASSERT_TRUE(spinner);
        int inked = 0;
        // Samples every second pixel both ways and counts those that differ clearly from the
        // page's ground; a 40 by 40 spinner would give 400 samples, of which more than 10 must
        // differ.
        for (int y = 0; y < int(spinner->height()); y += 2)
            for (int x = 0; x < int(spinner->width()); x += 2)
                inked += !ViewHarness::near(pixel(shot, spinner, {qreal(x), qreal(y)}),
                                            currentPalette().ground, 24);
        EXPECT_GT(inked, 10) << "the spinner stands out from the page";
    }

    // Joined, following no one.
    FriendsStore &empty = startJoined(u"Robin"_s);
    for (const char *look : kLooks) {
        SCOPED_TRACE(look);
        show(empty, look);
        ASSERT_TRUE(item(u"emptyFollowing"_s));
        const QImage shot = shoot(u"empty"_s, look);
        QQuickItem *card = item(u"youCard"_s);
        ASSERT_TRUE(card);
        EXPECT_TRUE(ViewHarness::near(pixel(shot, card, {20, 6}), currentPalette().card, 3));
    }

    FriendsStore &s = startWithFriends();
    // The store was already registered, so startWithFriends() must have reused it instead of
    // joining a second time.
    ASSERT_EQ(&s, &empty);
    for (const char *look : kLooks) {
        SCOPED_TRACE(look);
        show(s, look);
        // Read after show(), which switches the look and with it the palette.
        const auto &palette = currentPalette();
        ASSERT_TRUE(item(u"friend-D3"_s));
        EXPECT_FALSE(item(u"emptyFollowing"_s));
        QImage shot = shoot(u"following"_s, look);
        QQuickItem *row = item(u"friend-D1"_s);
        EXPECT_TRUE(ViewHarness::near(pixel(shot, row, {6, row->height() / 2}), palette.card, 3));
        EXPECT_TRUE(ViewHarness::near(pixel(shot, row, {16, row->height() / 2}), palette.cardHi, 3))
            << "the note tile";
        QQuickItem *add = item(u"addFriendButton"_s);
        EXPECT_TRUE(ViewHarness::near(pixel(shot, add, {3, add->height() / 2}), palette.accent, 3));
        QQuickItem *code = item(u"shareCodeButton"_s);
        EXPECT_TRUE(ViewHarness::near(pixel(shot, code, {6, code->height() / 2}), palette.cardHi, 3));
        // Markup in a name is shown as typed.
        EXPECT_EQ(item(u"friend-D2"_s)->findChild<QQuickItem *>(u"friendName"_s)->property("text"),
                  u"<b>Bo</b> & co"_s);

        // From here each dialog is closed and waited for before the next opens, so that two don't
        // end up in one shot by accident.
        screen->addFriend();
        ASSERT_TRUE(waitOpen("addFriendAlert"));
        // The field drops the spaces and turns this into ABCD23, a full code, so the alert is
        // shown with its "Follow" button ready.
        typeText(u"abc d2 3"_s);
        shoot(u"add-friend"_s, look);
        screen->setShowAddFriend(false);
        ASSERT_TRUE(waitOpen("addFriendAlert", false));

        screen->editName();
        ASSERT_TRUE(waitOpen("renameAlert"));
        shoot(u"rename"_s, look);
        screen->setShowRename(false);
        ASSERT_TRUE(waitOpen("renameAlert", false));

        // Set directly, because the terms are already accepted and renaming no longer leads here.
        screen->setShowTerms(true);
        ASSERT_TRUE(waitOpen("termsAlert"));
        shoot(u"terms"_s, look);
        screen->setShowTerms(false);
        ASSERT_TRUE(waitOpen("termsAlert", false));

        screen->askRotate();
        ASSERT_TRUE(waitOpen("rotateAlert"));
        shoot(u"rotate"_s, look);
        screen->setShowConfirmRotate(false);
        ASSERT_TRUE(waitOpen("rotateAlert", false));

        screen->openFollowers();
        ASSERT_TRUE(waitOpen("followersSheet"));
        // The row can appear later than the sheet, and the shot needs it.
        ASSERT_TRUE(eventually([&] { return item(u"follower-ref-sam"_s) != nullptr; }));
        shoot(u"followers"_s, look);
        // Asked while the sheet is still open, so this shot has the alert above the followers. It
        // is then cancelled, not confirmed, because the next look needs Sam again.
        screen->askRemoveFollower(u"ref-sam"_s);
        ASSERT_TRUE(waitOpen("removeAlert"));
        shoot(u"remove-follower"_s, look);
        screen->cancelRemoveFollower();
        ASSERT_TRUE(waitOpen("removeAlert", false));
        screen->setShowFollowers(false);
        ASSERT_TRUE(waitOpen("followersSheet", false));

        screen->reportFriend(u"D1"_s);
        ASSERT_TRUE(waitOpen("reportSheet"));
        shoot(u"report"_s, look);
        screen->sendReport(false, u"spam"_s, {});
        ASSERT_TRUE(waitOpen("reportResultAlert"));
        EXPECT_FALSE(opened_("reportSheet"));
        shoot(u"report-sent"_s, look);
        screen->clearReportResult(false);
        ASSERT_TRUE(waitOpen("reportResultAlert", false));

        // The error is put into the store without any request; the alert follows the store's error
        // state.
        s.showError(u"Couldn't follow: no such code"_s);
        ASSERT_TRUE(waitOpen("errorAlert"));
        shoot(u"error"_s, look);
        screen->dismissError();
        ASSERT_TRUE(waitOpen("errorAlert", false));
    }

    // One overview per look, for reviewers.
    for (auto it = sheets.cbegin(); it != sheets.cend(); ++it) {
        const auto &shots = it.value();
        // Half the size of the first shot, used for all of them, so the shots of a look are
        // expected to share one size.
        const QSize cell = shots.front().second.size() / 2;
        const int columns = 4;
        // The row count is rounded up: 12 shots give (12 + 3) / 4 = 3 rows, and a 13th would give
        // 4.
        QImage overview(cell.width() * columns, cell.height() * ((shots.size() + columns - 1) / columns),
                        QImage::Format_RGB32);
        // A new image starts with undefined pixels, which would show wherever the last row is not
        // full.
        overview.fill(Qt::gray);
        QPainter painter(&overview);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < shots.size(); ++i)
            painter.drawImage(
                QRect(QPoint((i % columns) * cell.width(), (i / columns) * cell.height()), cell),
                shots[i].second);
        // The painter must let go of the image before it is saved.
        painter.end();
        overview.save(ViewHarness::screenshotDir() + u"/friends-overview-"_s + it.key() + u".png"_s);
    }
}

// One page and one store serve the whole test, so later steps rely on what earlier ones left, such
// as the three friends still being there for the final unfollow.
TEST_F(FriendsViewTest, ClicksAndTypingReachTheStore) {
    FriendsStore &s = startWithFriends();
    show(s);

    // A listening friend tunes in; one who is not sharing does nothing.
    click(item(u"friend-D3"_s), {60, 10});
    // D3 is clicked first on purpose of the count: a signal from that row would make two here, and
    // the first would not be "Lounge".
    click(item(u"friend-D1"_s), {60, 10});
    ASSERT_EQ(tuned->size(), 1);
    EXPECT_EQ(tuned->at(0).at(0).toString(), u"Lounge"_s);

    // The code field keeps six upper-case letters or digits; "Follow" waits for all six.
    click(item(u"addFriendButton"_s));
    ASSERT_TRUE(waitOpen("addFriendAlert"));
    QQuickItem *field = item(u"codeField"_s);
    ASSERT_TRUE(field);
    // The dash and the space are dropped, leaving five characters. Of the next two, "3" fills the
    // sixth place and "x" no longer fits.
    typeText(u"ab-c d2"_s);
    EXPECT_EQ(field->property("text"), u"ABCD2"_s);
    EXPECT_FALSE(item(u"action-follow"_s)->isEnabled());
    typeText(u"3x"_s);
    EXPECT_EQ(field->property("text"), u"ABCD23"_s);
    ASSERT_TRUE(item(u"action-follow"_s)->isEnabled());
    click(item(u"action-follow"_s));
    ASSERT_TRUE(waitOpen("addFriendAlert", false));
    ASSERT_TRUE(eventually([&] { return server.count(u"POST"_s, u"/friends/follow"_s) == 1; }));
    EXPECT_EQ(server.requests(u"/friends/follow"_s).back().json()["share_code"], "ABCD23");
    // No such code: the service refuses and the "Friends" alert says so until dismissed.
    ASSERT_TRUE(waitOpen("errorAlert"));
    EXPECT_TRUE(s.errorText().startsWith(u"Couldn't follow: "_s)) << s.errorText().toStdString();
    click(item(u"action-ok"_s));
    ASSERT_TRUE(waitOpen("errorAlert", false));
    EXPECT_FALSE(s.hasError());

    // The switch shows the store's value: it turns only once the store has the answer.
    server.route(u"PATCH"_s, u"/friends/me"_s, 200, R"({"updated":true,"presence_opt_in":false})", 1, 0.5);
    QQuickItem *sharing = item(u"sharingSwitch"_s);
    ASSERT_TRUE(sharing->property("checked").toBool());
    click(sharing);
    // Read straight after the click, before the answer is in: a switch that flipped by itself
    // would fail here.
    EXPECT_TRUE(sharing->property("checked").toBool());
    ASSERT_TRUE(eventually([&] { return !s.presenceOptIn(); }));
    EXPECT_FALSE(sharing->property("checked").toBool());
    EXPECT_EQ(item(u"sharingCaption"_s)->property("text"), u"Off - your followers see no live data."_s);

    // A report goes out once, with the chosen reason; its sheet closes for the outcome.
    server.route(u"POST"_s, u"/friends/report"_s, 200, R"({"ok":true})", 1, 0.5);
    // Every friend's row has a button of this name, so it is looked up inside the row; item()
    // would return the first one in the window.
    click(item(u"friend-D1"_s)->findChild<QQuickItem *>(u"reportButton"_s));
    ASSERT_TRUE(waitOpen("reportSheet"));
    EXPECT_EQ(item(u"reportTitle"_s)->property("text"), u"Report Ann"_s);
    click(item(u"reason-spam"_s));
    click(item(u"detailsField"_s));
    typeText(u"bot"_s);
    click(item(u"reportSend"_s));
    EXPECT_FALSE(item(u"reportSend"_s)->isEnabled());
    // With the report still under way this click meets a disabled button. Had it counted, the
    // server would have seen two reports below.
    click(item(u"reportSend"_s));
    ASSERT_TRUE(waitOpen("reportResultAlert"));
    EXPECT_FALSE(opened_("reportSheet"));
    EXPECT_EQ(server.count(u"POST"_s, u"/friends/report"_s), 1);
    const Json body = server.requests(u"/friends/report"_s).back().json();
    EXPECT_EQ(body["reason"], "spam");
    EXPECT_EQ(body["details"], "bot");
    click(item(u"action-ok"_s));
    ASSERT_TRUE(waitOpen("reportResultAlert", false));

    // A second report starts over at the first reason with empty details.
    click(item(u"friend-D3"_s)->findChild<QQuickItem *>(u"reportButton"_s));
    ASSERT_TRUE(waitOpen("reportSheet"));
    // The first report chose "spam" and typed "bot", so leftovers from it would show in these two
    // checks.
    EXPECT_EQ(popup("reportSheet")->property("reason"), u"offensive_name"_s);
    EXPECT_EQ(item(u"detailsField"_s)->property("text"), QString());
    click(item(u"reportCancel"_s));
    ASSERT_TRUE(waitOpen("reportSheet", false));
    // Cancelling must also clear the screen's own state, not just hide the popup.
    EXPECT_FALSE(screen->reportOpen());

    // Unfollow at once, without a confirmation.
    click(item(u"friend-D3"_s)->findChild<QQuickItem *>(u"unfollowButton"_s));
    // The store's list shrinks first and the drawn list follows, so each is waited for.
    ASSERT_TRUE(eventually([&] { return s.following().size() == 2; }));
    ASSERT_TRUE(eventually([&] { return item(u"friendsList"_s)->property("count").toInt() == 2; }));
}

// Starts from a plain joined store, because startWithFriends() would accept the terms.
TEST_F(FriendsViewTest, TheFirstRenameGoesThroughTheTerms) {
    FriendsStore &s = startJoined(u"Robin"_s);
    show(s);
    click(item(u"renameButton"_s));
    ASSERT_TRUE(waitOpen("termsAlert"));
    click(item(u"action-read"_s));
    ASSERT_TRUE(waitOpen("termsAlert", false));
    // Reading opens the link and closes the alert but accepts nothing, so the next click on rename
    // asks again.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://account.example/terms"_s)});
    EXPECT_FALSE(s.termsAccepted());

    click(item(u"renameButton"_s));
    ASSERT_TRUE(waitOpen("termsAlert"));
    click(item(u"action-agree"_s));
    ASSERT_TRUE(waitOpen("termsAlert", false));
    EXPECT_TRUE(s.termsAccepted());
    EXPECT_FALSE(opened_("renameAlert"));
    // The rename alert comes after a delay on the test's clock. The delay must be pending before
    // the clock moves, or the advance would pass it by and the alert would never open.
    ASSERT_TRUE(eventually([&] { return clock.pendingCount() > 0; }));
    clock.advance(FriendsScreen::kRenameAfterTerms);
    ASSERT_TRUE(waitOpen("renameAlert"));

    // The field opens with the current name; "Save" waits for a different, visible name.
    QQuickItem *field = item(u"nameField"_s);
    EXPECT_EQ(field->property("text"), u"Robin"_s);
    EXPECT_FALSE(item(u"action-save"_s)->isEnabled());
    // Puts the cursor after the name, so what is typed next is added to it.
    QTest::keyClick(&view->window(), Qt::Key_End);
    // Trailing spaces alone don't make a different name. Once "x" follows, they are inside the
    // name and are kept: "Robin  x".
    typeText(u"  "_s);
    EXPECT_FALSE(item(u"action-save"_s)->isEnabled());
    typeText(u"x"_s);
    ASSERT_TRUE(item(u"action-save"_s)->isEnabled());
    click(item(u"action-save"_s));
    ASSERT_TRUE(eventually([&] { return s.displayNameText() == u"Robin  x"_s; }));
    EXPECT_EQ(server.requests(u"/friends/me"_s).back().json()["display_name"], "Robin  x");
    EXPECT_EQ(item(u"displayName"_s)->property("text"), u"Robin  x"_s);
}
