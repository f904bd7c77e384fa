// Every settings page, pushed page and sheet, and every setup wizard step, in each look, with
// fixture data, saved as build/screenshots/<view>-<look>.png; pixel checks of the card plates, the
// grey tile of a dim row, a switch that is on, the disabled Save and the selected wizard card.
#include "Marlune/settings/AppIconPicker.h"
#include "Marlune/settings/AutoPlayPicker.h"
#include "Marlune/settings/DisconnectLogModel.h"
#include "Marlune/settings/ErrorLogViewModel.h"
#include "Marlune/settings/LayoutSettings.h"
#include "Marlune/settings/OnboardingModel.h"
#include "Marlune/settings/SettingsViewModel.h"

#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/model/Theme.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"

#include "TestEnvironment.h"
#include "ViewHarness.h"

#include <QDir>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// A QML plugin linked statically has to be named in the executable, or nothing pulls it in.
// Without these two imports the wrapper that shoot() builds could not resolve "import Marlune.Ui"
// and "import Marlune.Settings", and its loads would fail.
Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_SettingsPlugin)

using namespace marlune;
using namespace marlune::settings;
using namespace Qt::StringLiterals;
using test::ViewHarness;

namespace {

// The names serve twice: shoot() passes them to the harness as the theme, and they end the
// screenshot's file name. A new look added here is picked up by the tests that loop over this
// table.
const char *const kLooks[] = {"light", "dark", "paper", "classic"};

// Stand-ins for the Plex store and the speaker manager: the properties the pages read.
const QByteArray kFakes = R"(
    QtObject { id: plex; property bool enabled: true; property int authState: 4; property string authMessage: ""
               property bool hasServer: true; property string serverName: "Living Room Plex"
               function signIn() {} function signOut() {} }
    QtObject { id: sonos; property bool enabled: true }
)";

// The fixture seeds real stores in a temporary directory, makes view models on them with window(),
// and draws a piece of QML with shoot(). The tests then look up items by object name in the live
// view and compare pixels of the returned image at those items' positions, so the view has to
// outlive the checks.
class SettingsScreenshots : public test::ViewTest {
protected:
    // Runs after the members are built. The two stores already hold paths inside configHome(), so
    // the directory is created before anything is saved to them.
    void SetUp() override {
        QDir().mkpath(dirs.configHome());
        // The primary source gets a full login and the secondary a playlist address, so both kinds
        // of form have content. Tests that need an incomplete or different form change the view
        // model afterwards and leave these saved values alone.
        app::AppSettings s(u"http://provider.example:8080"_s, u"listener"_s, u"secret"_s);
        s.secondaryServerUrl = u"http://backup.example/list.m3u"_s;
        s.secondarySourceType = app::SourceType::m3u;
        s.marluneServerUrl = u"https://music.example.com"_s;
        s.customPlaylists = {{u"P1"_s, u"Friends' mix"_s, u"http://lists.example/friends.m3u"_s}};
        // The name carries tags on purpose of display: the screenshot shows whether a row prints
        // them as plain text or interprets them.
        s.customStations = {{u"S1"_s, u"Local FM <b>live</b>"_s, u"http://radio.example/stream"_s, {}}};
        // Must match an id in the channels list below; "2" is Classic Vinyl.
        s.autoPlayChannelId = u"2"_s;
        settings.save(s);
        // Written straight to the key-value store, under the keys as stored, because
        // LayoutSettings is later constructed on this same store.
        defaults.setValue(u"hiddenTabs"_s, "3");
        defaults.setValue(u"sonos_buffer"_s, "high");
        // The log is shared by the whole process, so entries left by an earlier test would still
        // be in it. Clearing first makes the count below exact.
        auto &log = app::ErrorLog::shared();
        log.clear();
        log.log(u"channels"_s, u"error"_s, u"fetchChannels failed: HTTP 500 from the provider"_s);
        log.log(u"sonos"_s, u"warning"_s, u"Speaker did not answer in time"_s);
        log.log({}, u"info"_s,
                u"A very long message that wraps over several lines because it keeps going and going, "
                "past the edge of the card, so nothing is cut off"_s);
        // Polls instead of reading the count once, so the entries are in before a page draws them.
        // The number has to follow the log calls above.
        test::waitUntil([&] { return log.count() == 3; });
    }
    // The theme is global state that shoot() changes. It is put back to light so that the next
    // test does not inherit the last look of this one.
    void TearDown() override {
        app::applyTheme(app::AppTheme::light);
        test::ViewTest::TearDown();
    }
    // Builds a view model over the saved settings, with the fake HTTP client and the fixed
    // channels. The fixture's owner object is its parent, so callers must not delete it. The tests
    // that loop over the looks call this anew for each one, so unsaved edits such as a changed
    // password or source type do not carry over.
    SettingsViewModel *window() {
        SettingsViewModel::Dependencies deps{settings, http};
        deps.availableChannels = channels;
        deps.appVersion = u"0.1.0"_s;
        deps.buildVersion = u"1"_s;
        auto *vm = new SettingsViewModel(deps, &owner);
        vm->setShowCustomPlaylists(true);
        vm->setShowCustomStations(true);
        return vm;
    }
    // Loads `body` (QML using `settings`, `layout`, `plex`, `sonos`, ...) in a wrapper and saves it.
    QImage shoot(ViewHarness &view, const QString &name, const QString &look, const QByteArray &body,
                 const QVariantMap &properties) {
        // Set before the QML loads, and still in force after the return. That is why callers can
        // compare the image with app::currentPalette() without naming the look again.
        view.setTheme(look);
        // The body needs a root to fill and a background like the app's own, since the pages are
        // drawn straight onto it and blended colours depend on what lies beneath.
        QByteArray qml = "import QtQuick\nimport Marlune.Ui\nimport Marlune.Settings\nRectangle {\n"
                         "  color: Theme.isDaylightLook && Theme.isLight ? Theme.ground2 : Theme.ground\n";
        // Initial properties can only be set if the root declares them, so each key becomes a
        // declaration: "vm" gives "property var vm", and "settings: vm" in the body then finds it.
        // Keys should differ from the property they are bound to, because "settings: settings"
        // would resolve to the item's own property and bind it to itself.
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            qml += "  property var " + it.key().toUtf8() + "\n";
        // The fakes go inside the root, in the same component as the body, so that their ids plex
        // and sonos can be used there.
        qml += kFakes + body + "\n}\n";
        // EXPECT and not ASSERT, because the fatal macros return without a value and cannot be
        // used in a function that returns an image.
        EXPECT_TRUE(view.loadText(qml, properties)) << name.toStdString();
        // A picture taken during a transition would hold in-between colours and positions, and the
        // pixel checks would vary from run to run.
        EXPECT_TRUE(view.waitStill()) << name.toStdString() << ": still moving";
        return view.screenshot(name, look);
    }
    // Gives the item's middle in scene coordinates, which the tests use directly as image pixels.
    // A missing item fails the test and yields (0, 0), so the caller does not crash on it.
    QPointF centerOf(ViewHarness &view, const QString &objectName) {
        QQuickItem *item = view.find(objectName);
        EXPECT_NE(item, nullptr) << objectName.toStdString();
        if (!item) return {};
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }

    // Whether some pixel of the item's area is the colour (the glyph or text drawn in it).
    static bool drawsColour(ViewHarness &view, const QImage &shot, const QString &objectName,
                            const QColor &colour) {
        // A missing item counts as not drawing the colour, so a check that expects the colour
        // fails when the object name changes.
        QQuickItem *item = view.find(objectName);
        if (!item) return false;
        // Rounds outwards to whole pixels, then clips to the image so pixelColor() is not asked
        // for a point outside it. An item from x 10.4 to 30.4 covers columns 10 to 30. If the item
        // lies wholly outside, the rectangle is empty, the loops do not run and the result is
        // false.
        const QRect area =
            item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect() & shot.rect();
        // One matching pixel is enough. The tolerance of 24 is wide because thin glyphs are
        // smoothed and may hold few pixels of the pure colour.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (ViewHarness::near(shot.pixelColor(x, y), colour, 24)) return true;
        return false;
    }

    QObject owner;
    // Members are initialised in the order declared: the directories come before the two stores
    // whose paths use them, and the stores before the SettingsStore built on them. Keep this order
    // when adding members.
    test::TempXdgDirs dirs;
    app::UserDefaults defaults{dirs.configHome() + u"/settings.json"_s};
    app::CloudKeyValueStore cloud{dirs.configHome() + u"/cloud.json"_s};
    app::SettingsStore settings{cloud, defaults};
    // Requests wait in this client until a test answers them with respond(), so no provider is
    // contacted and a test can hold a connection check in its running state.
    app::FakeHttpClient http;
    // The ids are referred to from SetUp(), which saves "2" as the auto-play channel.
    QList<app::Channel> channels{
        {u"1"_s, u"Hits 1"_s, {}, {}, u"http://s/1"_s},
        {u"2"_s, u"Classic Vinyl"_s, {}, {}, u"http://s/2"_s},
        {u"3"_s, u"US: Music Choice Pop"_s, {}, {}, u"http://s/3"_s},
        {u"4"_s, u"US: Music Choice Jazz"_s, {}, {}, u"http://s/4"_s},
    };
};

// Draws the settings window and then its four pages by themselves. The window, layout and app
// shots are checked for an image only; the sources and playback pages also have a pixel compared
// with the palette.
TEST_F(SettingsScreenshots, WindowAndPagesInEveryLook) {
    for (const char *lookName : kLooks) {
        const QString look = QString::fromLatin1(lookName);
        SCOPED_TRACE(lookName);
        auto *vm = window();
        // Declared outside the blocks below so that it outlives the views whose items are bound to
        // it.
        LayoutSettings layout(defaults);
        AppIconPicker icons(defaults);
        const QVariantMap props{{u"vm"_s, QVariant::fromValue(vm)},
                                {u"layoutSettings"_s, QVariant::fromValue(&layout)},
                                {u"icons"_s, QVariant::fromValue(&icons)}};
        {
            // Each view lives in its own block, so it is gone before the next one is created and
            // before the models it shows are destroyed.
            ViewHarness view({620, 760});
            const QImage shot =
                shoot(view, u"settings-window"_s, look,
                      "SettingsWindow { anchors.fill: parent; settings: vm; layout: layoutSettings; "
                      "plexStore: plex; sonosManager: sonos; iconPicker: icons }",
                      props);
            EXPECT_FALSE(shot.isNull());
        }
        {
            // The page gets a position and a width but no height, so it takes the height of its
            // content. The view has to be tall enough for all of it, or the lower cards are
            // missing from the picture; keep this in mind when a page grows.
            ViewHarness view({600, 2050});
            const QImage shot =
                shoot(view, u"settings-sources"_s, look,
                      "SourcesPage { x: 16; y: 18; width: parent.width - 32; settings: vm; plexStore: plex }",
                      props);
            const QPointF plate = centerOf(view, u"plexSwitch"_s);
            // The Plex switch is on: its track is the accent colour.
            QQuickItem *track = view.find(u"plexSwitch"_s)->findChild<QQuickItem *>(u"track"_s);
            ASSERT_NE(track, nullptr);
            // Eight pixels in from the left end, halfway down. The knob of a switch that is on
            // sits at the other end, so this point shows bare track. The fake plex object has
            // enabled set to true, which is what turns the switch on.
            const QPointF inTrack = track->mapToScene(QPointF(8, track->height() / 2));
            EXPECT_TRUE(ViewHarness::near(shot.pixelColor(inTrack.toPoint()), app::currentPalette().accent))
                << shot.pixelColor(inTrack.toPoint()).name().toStdString();
            (void)plate;
        }
        {
            ViewHarness view({600, 1100});
            const QImage shot =
                shoot(view, u"settings-layout"_s, look,
                      "LayoutPage { x: 16; y: 18; width: parent.width - 32; layout: layoutSettings }", props);
            EXPECT_FALSE(shot.isNull());
        }
        {
            ViewHarness view({600, 520});
            const QImage shot = shoot(view, u"settings-playback"_s, look,
                                      "PlaybackPage { x: 16; y: 18; width: parent.width - 32; settings: vm; "
                                      "layout: layoutSettings; sonosManager: sonos }",
                                      props);
            // The row is looked up by object name and checked first, since the next step maps a
            // point through it.
            QQuickItem *row = view.find(u"autoPlayRow"_s);
            ASSERT_NE(row, nullptr);
            // The auto-play row's tile is tinted dim: the system grey in the Daylight looks.
            const QPointF tile = row->mapToScene(QPointF(14 + 8, row->height() / 2 - 8));
            // In the other looks the tile is a tenth of dim over the card colour. With a card
            // channel of 200 and a dim channel of 100 the expected value is 0.9 * 200 + 0.1 * 100
            // = 190.
            const QColor expected =
                app::isDaylightLook()
                    ? QColor(0x8E, 0x8E, 0x93)
                    : ViewHarness::blend(app::currentPalette().card, app::currentPalette().dim, 0.1);
            // A tolerance of 10 absorbs rounding in the blend, yet is tight enough to tell a
            // tinted tile from a strongly coloured one.
            EXPECT_TRUE(ViewHarness::near(shot.pixelColor(tile.toPoint()), expected, 10))
                << shot.pixelColor(tile.toPoint()).name().toStdString() << " vs "
                << expected.name().toStdString();
        }
        {
            ViewHarness view({600, 1500});
            const QImage shot =
                shoot(view, u"settings-app"_s, look,
                      "AppPage { x: 16; y: 18; width: parent.width - 32; settings: vm; iconPicker: icons; "
                      "hasWelcomeTour: true }",
                      props);
            EXPECT_FALSE(shot.isNull());
        }
    }
}

// Draws the pages and sheets that open from the settings, from a table of name, size and QML, so a
// new one needs just a row here and any model it uses in the properties.
TEST_F(SettingsScreenshots, PushedPagesAndSheetsInEveryLook) {
    // A fixed clock stamps the events, so the times in the picture do not change with the moment
    // of the run.
    app::FakeClock clock(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    // Filled once, outside the loop, so all four looks show the same two events and the list does
    // not grow from look to look.
    app::DisconnectLog disconnects(defaults, clock);
    disconnects.record(app::DisconnectLog::Kind::NetworkLost, u"Hits 1"_s, u"Wi-Fi dropped"_s);
    // No detail text for this one: the picture then covers a row with a detail and a row without.
    disconnects.record(app::DisconnectLog::Kind::StreamFailed, u"Classic Vinyl"_s, std::nullopt);
    for (const char *lookName : kLooks) {
        const QString look = QString::fromLatin1(lookName);
        SCOPED_TRACE(lookName);
        auto *vm = window();
        LayoutSettings layout(defaults);
        // The upload function is a stub that finishes at once with a default result, so nothing
        // leaves the machine.
        ErrorLogViewModel errors(app::ErrorLog::shared(), []() -> QCoro::Task<app::ErrorLogUploadResult> {
            co_return app::ErrorLogUploadResult{};
        });
        // The locale is fixed so that the rows are formatted the same whatever the machine's own
        // settings are.
        DisconnectLogModel rows(disconnects, QLocale(QLocale::English, QLocale::UnitedStates));
        AutoPlayPicker *picker = vm->makeAutoPlayPicker(u"Satellite"_s, u"Music"_s);
        const QVariantMap props{{u"vm"_s, QVariant::fromValue(vm)},
                                {u"layoutSettings"_s, QVariant::fromValue(&layout)},
                                {u"errors"_s, QVariant::fromValue(&errors)},
                                {u"eventRows"_s, QVariant::fromValue(&rows)},
                                {u"channelPicker"_s, QVariant::fromValue(picker)}};
        // The QML strings name their models by the keys of the map above, so renaming a key means
        // changing these strings too.
        struct Page {
            const char *name;
            QSize size;
            const char *qml;
        } pages[] = {
            {"settings-error-log",
             {560, 720},
             "MacBackRow { anchors.fill: parent; ErrorLogView { anchors.fill: parent; log: errors } }"},
            {"settings-disconnect-log",
             {560, 480},
             "MacBackRow { anchors.fill: parent; DisconnectLogView { anchors.fill: parent; model: eventRows "
             "} }"},
            {"settings-auto-play",
             {560, 520},
             "MacBackRow { anchors.fill: parent; AutoPlayChannelPicker { anchors.fill: parent; picker: "
             "channelPicker } }"},
            {"settings-sonos-buffer",
             {460, 560},
             "ProfilePickerSheet { anchors.fill: parent; title: \"Sonos buffer\"; "
             "options: layoutSettings.profileOptions(\"sonos\"); footnote: \"Applies the next time a speaker "
             "starts.\" }"},
            {"settings-add-station",
             {460, 420},
             "AddSourceSheet { anchors.fill: parent; settings: vm; playlist: false }"},
        };
        for (const Page &page : pages) {
            ViewHarness view(page.size);
            const QImage shot = shoot(view, QString::fromLatin1(page.name), look, page.qml, props);
            EXPECT_FALSE(shot.isNull());
            // Not all of these have a page title, so the colour check depends on finding one. The
            // else branch keeps that from hiding a mistake: the error log must have a title, and
            // if its object name were lost the test fails instead of skipping the check.
            if (view.find(u"pageTitle"_s))
                EXPECT_TRUE(drawsColour(view, shot, u"pageTitle"_s, app::currentPalette().ink));
            else
                EXPECT_NE(QString::fromLatin1(page.name), u"settings-error-log"_s)
                    << "the error log has a title";
        }
    }
}

TEST_F(SettingsScreenshots, SaveIsDisabledWhileThePrimaryFormIsIncomplete) {
    auto *vm = window();
    // The saved form is complete, so clearing this one field is what makes it incomplete.
    vm->setPassword({});
    LayoutSettings layout(defaults);
    ViewHarness view({620, 760});
    shoot(view, u"settings-window-incomplete"_s, u"light"_s,
          "SettingsWindow { anchors.fill: parent; settings: vm; layout: layoutSettings }",
          {{u"vm"_s, QVariant::fromValue(vm)}, {u"layoutSettings"_s, QVariant::fromValue(&layout)}});
    QQuickItem *save = view.find(u"saveButton"_s);
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());
    // The same view stays open: one character completes the form again, and the button's binding
    // has to follow the view model without a reload.
    vm->setPassword(u"x"_s);
    EXPECT_TRUE(save->isEnabled());
}

// Answers the fake requests by hand to reach a known result, then checks that each result is drawn
// in its colour: cyan for success, coral for failure.
TEST_F(SettingsScreenshots, ConnectionResultsInEveryLook) {
    // The smallest answer that still counts as a working provider: a list holding one category.
    const QByteArray categories = R"([{"category_id":"1","category_name":"SiriusXM | Hits"}])";
    const app::HttpResponse rejected{401, {}, {}};
    for (const char *lookName : kLooks) {
        const QString look = QString::fromLatin1(lookName);
        SCOPED_TRACE(lookName);
        {
            // The settings window: the primary found categories, the secondary's login was refused.
            auto *vm = window();
            LayoutSettings layout(defaults);
            vm->setSecondaryUrl(u"http://backup.example:8080"_s);
            // The saved secondary is a playlist. It is switched to the type with a login, because
            // a refused login is what this block wants to show. The change stays in this view
            // model and is not saved.
            vm->setSecondarySourceType(0);
            vm->setSecondaryUsername(u"b"_s);
            vm->setSecondaryPassword(u"b"_s);
            // The order matters: the primary's request is queued first and the secondary's second,
            // and the answers below rely on it.
            vm->startTest(false);
            vm->startTest(true);
            // Also shows that the previous look left nothing waiting in the shared client; a
            // leftover request would shift the positions used below.
            ASSERT_EQ(http.pendingCount(), 2);
            http.respond(0, app::HttpResponse{200, {}, categories});
            // Position 0 again: the answered request has left the queue, so the secondary's has
            // moved up from 1 to 0.
            http.respond(0, rejected);
            ASSERT_EQ(vm->testState(), u"ok"_s);
            ASSERT_EQ(vm->secondaryTestState(), u"fail"_s);
            ViewHarness view({600, 900});
            const QImage shot = shoot(
                view, u"settings-sources-tested"_s, look,
                "SourcesPage { x: 16; y: 18; width: parent.width - 32; settings: vm; plexStore: plex }",
                {{u"vm"_s, QVariant::fromValue(vm)}, {u"layoutSettings"_s, QVariant::fromValue(&layout)}});
            EXPECT_TRUE(drawsColour(view, shot, u"primaryStatus"_s, app::currentPalette().cyan));
            EXPECT_TRUE(drawsColour(view, shot, u"secondaryStatus"_s, app::currentPalette().coral));
        }
        {
            // The wizard's credentials page after a refused login.
            OnboardingModel wizard({settings, http, defaults}, false);
            // Two steps on from the first page, counted from 0, is index 2, which the wizard shows
            // as step 3 and the screenshot name repeats.
            wizard.advance();
            wizard.advance();
            wizard.setPrimaryUrl(u"http://provider.example:8080"_s);
            wizard.setPrimaryUser(u"listener"_s);
            wizard.setPrimaryPass(u"wrong"_s);
            wizard.runPrimaryTest();
            ASSERT_EQ(http.pendingCount(), 1);
            http.respond(0, rejected);
            ASSERT_EQ(wizard.primaryTestState(), u"fail"_s);
            ViewHarness view({560, 720});
            const QImage shot = shoot(view, u"wizard-step3-failed"_s, look,
                                      "OnboardingView { anchors.fill: parent; wizard: model }",
                                      {{u"model"_s, QVariant::fromValue(&wizard)}});
            EXPECT_TRUE(drawsColour(view, shot, u"testSymbol"_s, app::currentPalette().coral));
            QQuickItem *text = view.find(u"testStatus"_s);
            ASSERT_NE(text, nullptr);
            EXPECT_TRUE(text->isVisible());
            // Only the start is compared, so the message may go on with further advice.
            EXPECT_TRUE(text->property("text").toString().startsWith(u"Your provider rejected the login."_s));
        }
    }
}

// The wizard's last page after a failed test (and its question before finishing) and after a
// passing one: the coral cross and what failed, or the cyan tick.
TEST_F(SettingsScreenshots, TheWizardsLastPageTellsTheTruthInEveryLook) {
    const app::HttpResponse rejected{401, {}, {}};
    const QByteArray categories = R"([{"category_id":"1","category_name":"SiriusXM | Hits"}])";
    for (const char *lookName : kLooks) {
        const QString look = QString::fromLatin1(lookName);
        SCOPED_TRACE(lookName);
        OnboardingModel wizard({settings, http, defaults}, false);
        // The test is run while the wizard is still on its first page. The result belongs to the
        // model and not to a page, so it is still there when the last page is reached.
        wizard.setPrimaryUrl(u"http://provider.example:8080"_s);
        wizard.setPrimaryUser(u"listener"_s);
        wizard.setPrimaryPass(u"wrong"_s);
        wizard.runPrimaryTest();
        ASSERT_EQ(http.pendingCount(), 1);
        http.respond(0, rejected);
        // Ends only if every page on the way lets advance() through. A page that starts to refuse
        // these fields would make this loop run forever.
        while (wizard.step() != OnboardingModel::Done)
            wizard.advance();
        {
            ViewHarness view({560, 720});
            const QImage shot = shoot(view, u"wizard-done-failed"_s, look,
                                      "OnboardingView { anchors.fill: parent; wizard: model }",
                                      {{u"model"_s, QVariant::fromValue(&wizard)}});
            EXPECT_TRUE(drawsColour(view, shot, u"doneSymbol"_s, app::currentPalette().coral));
            // Both colours are checked, since a tick left visible beside the cross would pass a
            // check for coral alone.
            EXPECT_FALSE(drawsColour(view, shot, u"doneSymbol"_s, app::currentPalette().cyan));
            EXPECT_TRUE(drawsColour(view, shot, u"doneFailure"_s, app::currentPalette().coral));
            EXPECT_TRUE(view.find(u"backButton"_s)->isVisible());
        }
        // After a failed test, advancing from the last page raises a question instead of
        // finishing, and the model keeps that state for the view loaded below.
        wizard.advance(); // asks first
        ASSERT_TRUE(wizard.confirmingFinish());
        {
            // The sheet in a window at its minimum size.
            ViewHarness view({560, 540});
            shoot(view, u"wizard-done-confirm"_s, look,
                  "OnboardingView { anchors.fill: parent; wizard: model }",
                  {{u"model"_s, QVariant::fromValue(&wizard)}});
            EXPECT_TRUE(view.find(u"confirmFinish"_s)->isVisible());
        }
        // The question is closed and the last page left before the password changes, so that the
        // page is entered afresh with the new result.
        wizard.cancelFinish();
        wizard.goBack();
        wizard.setPrimaryPass(u"secret"_s);
        wizard.runPrimaryTest();
        // The first test was answered earlier, so this second request is the one at position 0.
        http.respond(0, app::HttpResponse{200, {}, categories});
        while (wizard.step() != OnboardingModel::Done)
            wizard.advance();
        ViewHarness view({560, 720});
        const QImage shot = shoot(view, u"wizard-done-ready"_s, look,
                                  "OnboardingView { anchors.fill: parent; wizard: model }",
                                  {{u"model"_s, QVariant::fromValue(&wizard)}});
        EXPECT_TRUE(drawsColour(view, shot, u"doneSymbol"_s, app::currentPalette().cyan));
        // Back is offered on the failed version of this page, as checked above, and hidden once
        // the test has passed.
        EXPECT_FALSE(view.find(u"backButton"_s)->isVisible());
    }
}

// The small spinners of "Testing…" and the sign-in rows are drawn: the accent colour shows in the
// spinner's square in every look, at the sizes the rows use.
TEST_F(SettingsScreenshots, SpinnersAreDrawnInEveryLook) {
    for (const char *lookName : kLooks) {
        const QString look = QString::fromLatin1(lookName);
        SCOPED_TRACE(lookName);
        auto *vm = window();
        // This test never calls respond(), so requests from earlier looks may still be queued; do
        // not address them by position here without accounting for that.
        vm->startTest(false); // the fake provider never answers: testing
        ASSERT_EQ(vm->testState(), u"testing"_s);
        OnboardingModel wizard({settings, http, defaults}, false);
        // The spinner is on the credentials page, which is two steps on. The running test is then
        // started with the fields filled in.
        wizard.advance();
        wizard.advance();
        wizard.setPrimaryUrl(u"http://provider.example:8080"_s);
        wizard.setPrimaryUser(u"listener"_s);
        wizard.setPrimaryPass(u"secret"_s);
        wizard.runPrimaryTest();
        {
            // Just the two rows that hold a spinner, at the width the settings pages use, so a
            // small view is enough.
            ViewHarness view({600, 200});
            const QImage shot = shoot(view, u"settings-testing"_s, look,
                                      "Column { x: 16; y: 18; width: parent.width - 32; spacing: 12\n"
                                      "  TestStatusLine { testState: vm.testState; text: vm.testText }\n"
                                      "  ProgressRow { text: \"Waiting for browser authorization\u2026\" } }",
                                      {{u"vm"_s, QVariant::fromValue(vm)}});
            EXPECT_TRUE(drawsColour(view, shot, u"progressSpinner"_s, app::currentPalette().accent));
        }
        {
            ViewHarness view({560, 720});
            const QImage shot = shoot(view, u"wizard-testing"_s, look,
                                      "OnboardingView { anchors.fill: parent; wizard: model }",
                                      {{u"model"_s, QVariant::fromValue(&wizard)}});
            // The running test's button is disabled, drawn at 0.45 over the wizard's ground.
            const auto &palette = app::currentPalette();
            // The expected colour is worked out as 0.55 of the ground plus 0.45 of the accent:
            // channels of 200 and 100 give 155. The plain accent would be the wrong colour to look
            // for on a disabled button.
            EXPECT_TRUE(drawsColour(view, shot, u"testSpinner"_s,
                                    ViewHarness::blend(palette.ground, palette.accent, 0.45)));
        }
    }
}

// Covers bad input in two places: a source address without a scheme, whose failed test must offer
// a button to mend it, and a station address without one, which must be named as the problem and
// block adding.
TEST_F(SettingsScreenshots, AFailedTestOffersItsFixAndTheAddSheetSaysWhatIsWrong) {
    for (const char *lookName : kLooks) {
        const QString look = QString::fromLatin1(lookName);
        SCOPED_TRACE(lookName);
        auto *vm = window();
        vm->setPrimarySourceType(1);
        vm->setServerUrl(u"127.0.0.1:8080/list.m3u"_s);
        vm->startTest(false);
        // No answer is given through the fake client, so the failure comes without one. It is
        // waited for because it need not be there when startTest() returns.
        ASSERT_TRUE(test::waitUntil([&] { return vm->testState() == u"fail"_s; }));
        {
            ViewHarness view({600, 700});
            shoot(view, u"settings-sources-fix"_s, look,
                  "SourcesPage { x: 16; y: 18; width: parent.width - 32; settings: vm; plexStore: plex }",
                  {{u"vm"_s, QVariant::fromValue(vm)}});
            QQuickItem *fix = view.find(u"fixButton"_s);
            ASSERT_NE(fix, nullptr);
            EXPECT_TRUE(fix->isVisible());
        }
        vm->openAddStation();
        // Set by property name, the way the sheet's QML reaches them. The name is filled in so
        // that the address alone is what keeps Add disabled.
        vm->setProperty("newStationName", u"Local FM"_s);
        vm->setProperty("newStationUrl", u"radio.example/stream"_s);
        ViewHarness view({460, 460});
        const QImage shot = shoot(view, u"settings-add-station-invalid"_s, look,
                                  "AddSourceSheet { anchors.fill: parent; settings: vm; playlist: false }",
                                  {{u"vm"_s, QVariant::fromValue(vm)}});
        EXPECT_TRUE(drawsColour(view, shot, u"urlProblem"_s, app::currentPalette().coral));
        EXPECT_FALSE(view.find(u"addButton"_s)->isEnabled());
        // The fields stand out from their plate.
        QQuickItem *plate = view.find(u"fieldPlate"_s);
        QQuickItem *field = view.find(u"urlField"_s);
        // Both are checked together before either is used to map a point.
        ASSERT_TRUE(plate && field);
        // One point is near the plate's lower left corner, the other near the right end of the
        // field, past the short text, so neither should land on a letter.
        const QPoint onPlate = plate->mapToScene(QPointF(4, plate->height() - 4)).toPoint();
        const QPoint inField = field->mapToScene(QPointF(field->width() - 6, field->height() / 2)).toPoint();
        // Colours within 4 of each other count as the same, so the field has to differ from its
        // plate by more than that.
        EXPECT_FALSE(ViewHarness::near(shot.pixelColor(onPlate), shot.pixelColor(inField), 4))
            << shot.pixelColor(onPlate).name().toStdString() << " vs "
            << shot.pixelColor(inField).name().toStdString();
    }
}

// The smallest window (a single page with its tab bar, 420 by 580) leaves the settings and the
// wizard 378 by 538 inside their sheet's border: the settings window, its buffer sheet and the
// wizard's failed last page with its question still show every control whole, in every look.
TEST_F(SettingsScreenshots, EverythingFitsAtTheSmallestWindowInEveryLook) {
    const QSize smallest{378, 538};
    // A missing or hidden item counts as not inside, so a lost control fails the check too. The
    // whole area must lie within the view, edges included: a button 100 wide at x 278 ends at 378
    // and passes, at x 279 it fails.
    const auto inside = [&](QQuickItem *item) {
        if (!item || !item->isVisible()) return false;
        const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return QRectF(QPointF(0, 0), QSizeF(smallest)).contains(area);
    };
    for (const char *lookName : kLooks) {
        const QString look = QString::fromLatin1(lookName);
        SCOPED_TRACE(lookName);
        auto *vm = window();
        LayoutSettings layout(defaults);
        // The buffer row is on the playback page, so that tab has to be selected before the window
        // is drawn.
        vm->setSelectedTab(SettingsViewModel::Playback);
        {
            ViewHarness view(smallest);
            shoot(view, u"settings-window-smallest"_s, look,
                  "SettingsWindow { anchors.fill: parent; settings: vm; layout: layoutSettings; "
                  "sonosManager: sonos }",
                  {{u"vm"_s, QVariant::fromValue(vm)}, {u"layoutSettings"_s, QVariant::fromValue(&layout)}});
            for (const QString &name : {u"cancelButton"_s, u"saveButton"_s, u"bufferRow"_s})
                EXPECT_TRUE(inside(view.find(name))) << name.toStdString();
            QQuickItem *row = view.find(u"bufferRow"_s);
            ASSERT_TRUE(row);
            // Emits the row's signal by name instead of sending a mouse click, so the test does
            // not depend on where the row lies. The call returns false if the signal is renamed.
            ASSERT_TRUE(QMetaObject::invokeMethod(row, "tapped"));
            // The sheet is a popup and not an item in the page, so it is looked up as a plain
            // QObject and read through its properties.
            auto *sheet = view.root()->findChild<QObject *>(u"sheet"_s);
            ASSERT_TRUE(sheet);
            // A popup reports opened once its opening transition has ended; measuring earlier
            // could catch it off its final place.
            ASSERT_TRUE(test::waitUntil([&] { return sheet->property("opened").toBool(); }));
            ASSERT_TRUE(view.waitStill());
            view.screenshot(u"settings-buffer-smallest"_s, look);
            auto *content = sheet->property("contentItem").value<QQuickItem *>();
            ASSERT_TRUE(content);
            EXPECT_TRUE(inside(content));
            // Searched from the sheet's own content, because the settings window behind it has a
            // button with the same object name.
            QQuickItem *cancel = content->findChild<QQuickItem *>(u"cancelButton"_s);
            EXPECT_TRUE(inside(cancel)) << "the buffer sheet's Cancel";
        }
        OnboardingModel wizard({settings, http, defaults}, false);
        wizard.setPrimaryUrl(u"provider.example:8080"_s);
        wizard.setPrimaryUser(u"listener"_s);
        wizard.setPrimaryPass(u"secret"_s);
        wizard.runPrimaryTest();
        // The test gets no passing answer, so the wizard arrives at its last page in the state
        // that keeps Back and asks before finishing.
        while (wizard.step() != OnboardingModel::Done)
            wizard.advance();
        ViewHarness view(smallest);
        shoot(view, u"wizard-done-failed-smallest"_s, look,
              "OnboardingView { anchors.fill: parent; wizard: model }",
              {{u"model"_s, QVariant::fromValue(&wizard)}});
        for (const QString &name : {u"primaryButton"_s, u"backButton"_s, u"doneSymbol"_s})
            EXPECT_TRUE(inside(view.find(name))) << name.toStdString();
        // Here the view is already open, so the question has to appear in a live page, unlike the
        // earlier test, which loads a new view with the question already raised.
        wizard.advance(); // asks first
        ASSERT_TRUE(wizard.confirmingFinish());
        // Each try grabs a frame, which makes the view render, and looks the item up again, since
        // it may not exist until the question is shown.
        ASSERT_TRUE(test::waitUntil([&] {
            view.grab();
            QQuickItem *question = view.find(u"confirmFinish"_s);
            return question && question->isVisible();
        }));
        ASSERT_TRUE(view.waitStill());
        view.screenshot(u"wizard-done-confirm-smallest"_s, look);
        for (const QString &name : {u"cancelFinish"_s, u"startAnyway"_s})
            EXPECT_TRUE(inside(view.find(name))) << name.toStdString();
    }
}

// Walks one wizard per look from the first page to the last, filling in each form as it is
// reached. The loop's counter stands for the wizard's own step, so exactly one advance() goes with
// each turn.
TEST_F(SettingsScreenshots, EveryWizardStepInEveryLook) {
    for (const char *lookName : kLooks) {
        const QString look = QString::fromLatin1(lookName);
        SCOPED_TRACE(lookName);
        OnboardingModel wizard({settings, http, defaults}, true);
        for (int step = 0; step < OnboardingModel::kStepCount; ++step) {
            // Filled in before the shot, so the picture shows a completed form and the wizard can
            // move on from it.
            if (step == OnboardingModel::Primary) {
                wizard.setPrimaryUrl(u"http://provider.example:8080"_s);
                wizard.setPrimaryUser(u"listener"_s);
                wizard.setPrimaryPass(u"secret"_s);
            }
            // Choosing a secondary source keeps its form in the walk; the counter relies on the
            // pages coming one after another.
            if (step == OnboardingModel::SecondaryPrompt) wizard.setIncludeSecondary(true);
            if (step == OnboardingModel::Secondary)
                wizard.setSecondaryUrl(u"http://backup.example/list.m3u"_s);
            ViewHarness view({560, 720});
            const QImage shot = shoot(view, u"wizard-step%1"_s.arg(step + 1), look,
                                      "OnboardingView { anchors.fill: parent; wizard: model }",
                                      {{u"model"_s, QVariant::fromValue(&wizard)}});
            if (step == OnboardingModel::SourceTypeStep) {
                // The selected card (Xtream Codes) carries the accent border.
                QQuickItem *card = view.find(u"xtreamCard"_s);
                ASSERT_NE(card, nullptr);
                // One pixel below the top edge, in the middle of the card: on the border line and
                // well away from the rounded corners.
                const QPointF edge = card->mapToScene(QPointF(card->width() / 2, 1));
                EXPECT_TRUE(
                    ViewHarness::near(shot.pixelColor(edge.toPoint()), app::currentPalette().accent, 12))
                    << shot.pixelColor(edge.toPoint()).name().toStdString();
            }
            QQuickItem *stepText = view.find(u"stepText"_s);
            ASSERT_NE(stepText, nullptr);
            // The page counts from 1, so index 0 reads "Step 1 of 8". The total is written out
            // here and has to change along with kStepCount.
            EXPECT_EQ(stepText->property("text").toString(), u"Step %1 of 8"_s.arg(step + 1));
            // The footer's buttons share one height and one top edge.
            QQuickItem *primary = view.find(u"primaryButton"_s);
            ASSERT_NE(primary, nullptr);
            for (const QString &name : {u"closeButton"_s, u"backButton"_s, u"skipButton"_s}) {
                QQuickItem *button = view.find(name);
                ASSERT_NE(button, nullptr);
                // The three buttons exist on every page but some are hidden there, and a hidden
                // one has no place in the row to compare.
                if (!button->isVisible() || !button->parentItem()->isVisible()) continue;
                // Both areas are mapped to the scene because the buttons may sit in different
                // parents, where their own y values could not be compared.
                const QRectF a = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
                const QRectF b = primary->mapRectToScene(QRectF(0, 0, primary->width(), primary->height()));
                EXPECT_EQ(a.top(), b.top()) << name.toStdString();
                EXPECT_EQ(a.height(), b.height()) << name.toStdString();
            }
            if (step + 1 == OnboardingModel::kStepCount) break; // the last page asks before finishing
            wizard.advance();
        }
    }
}

} // namespace
