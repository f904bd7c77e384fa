// The settings window's view models over a real settings store and user defaults in a private
// folder: working copies, Save and Cancel, the stored-at-once actions, connection checks that a
// newer check or an edit supersedes, custom sources, the tab editor, the auto-play picker, the error
// log page and the window icon strip.
#include "Marlune/settings/AppIconPicker.h"
#include "Marlune/settings/AutoPlayPicker.h"
#include "Marlune/settings/ErrorLogViewModel.h"
#include "Marlune/settings/LayoutSettings.h"
#include "Marlune/settings/SettingsViewModel.h"
#include "Marlune/system/WindowIconChoices.h"

#include "Marlune/model/LogoCache.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/platform/KeyValueFile.h"

#include "TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace marlune;
using namespace marlune::settings;
using namespace Qt::StringLiterals;
using app::AppSettings;

namespace {

// Runs the settings view models without any QML, over a real settings store in a temporary folder
// and a fake HTTP client. A test usually saves a starting state, opens a window() on it, edits
// through the setters and then reads the store to see what was written and what stayed a working
// copy. The fixture counts the window's saved and dismissRequested signals in saves and
// dismissals. Requests wait in the fake client until the test answers them, so the test decides
// which check ends first. The layout and icon tests work on the user defaults directly, and the
// error log test uses the process-wide log.
class SettingsModels : public ::testing::Test {
protected:
    // Members are constructed before SetUp, so the stores already hold their paths when the folder
    // is made, ahead of the test body's first write.
    void SetUp() override { QDir().mkpath(dirs.configHome()); }
    std::unique_ptr<SettingsViewModel> window(QList<app::Channel> channels = {}) {
        // The documents folder lies under the temporary root too, which keeps the tests away from
        // the user's own.
        SettingsViewModel::Dependencies deps{settings, http, dirs.root() + u"/Documents"_s};
        deps.availableChannels = std::move(channels);
        auto vm = std::make_unique<SettingsViewModel>(deps);
        // The lambdas write to the fixture, so a window must not outlive it; the tests hold each
        // one in a local pointer. Several windows in one test add to the same two counters.
        QObject::connect(vm.get(), &SettingsViewModel::saved, [this] { ++saves; });
        QObject::connect(vm.get(), &SettingsViewModel::dismissRequested, [this] { ++dismissals; });
        return vm;
    }
    // Answers the oldest waiting request with a provider's category list.
    void answerCategories(const QByteArray &json, int index = 0) {
        // The index is a position among the requests still waiting. An answered request leaves the
        // list, so calling this twice with index 0 answers two requests in turn.
        http.respond(index, app::HttpResponse{200, {}, json});
    }

    // The order matters: the folder comes first because both files take their paths from it, and
    // the settings store comes after the two stores it is built on.
    test::TempXdgDirs dirs;
    app::UserDefaults defaults{dirs.configHome() + u"/settings.json"_s};
    app::CloudKeyValueStore cloud{dirs.configHome() + u"/cloud.json"_s};
    app::SettingsStore settings{cloud, defaults};
    app::FakeHttpClient http;
    int saves = 0;
    int dismissals = 0;
};

// Just one of the two categories names satellite radio, which is why a check answered with this
// reports "Found 1 category".
const QByteArray kOneSatellite = R"([{"category_id":"1","category_name":"SiriusXM | Hits"},
                                     {"category_id":"2","category_name":"Sports"}])";
// A well-formed list without a satellite category: the check fails on its content, not on a broken
// answer.
const QByteArray kNoSatellite = R"([{"category_id":"2","category_name":"Sports"}])";

TEST_F(SettingsModels, WorkingCopiesSaveInOneStoreSaveAndCancelStoresNothing) {
    // The primary source stays on its default type, which needs a user and a password as well as
    // an address; the secondary one is a playlist.
    AppSettings stored(u"http://p"_s, u"u"_s, u"pw"_s);
    stored.secondaryServerUrl = u"http://b/list.m3u"_s;
    stored.secondarySourceType = app::SourceType::m3u;
    stored.useSecondary = true;
    settings.save(stored);
    auto vm = window();
    EXPECT_EQ(vm->serverUrl(), u"http://p"_s);
    EXPECT_TRUE(vm->showSecondary()); // from the stored settings

    vm->setServerUrl(u"http://changed"_s);
    vm->cancel();
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(settings.settings().serverUrl, u"http://p"_s);

    // An empty password makes this form incomplete, and saveAndClose() checks that itself, so
    // calling it past the disabled button neither saves nor dismisses.
    vm->setPassword({});
    EXPECT_FALSE(vm->primaryFormComplete());
    vm->saveAndClose(); // Save is disabled: nothing happens
    EXPECT_EQ(saves, 0);
    vm->setPrimarySourceType(1); // an M3U form only needs its address
    EXPECT_TRUE(vm->primaryFormComplete());
    // Without an address the secondary source cannot stay in use, so the save turns useSecondary
    // off although it was stored as true.
    vm->setSecondaryUrl({});
    vm->setMarluneUrl(u"  lib.example  "_s);
    vm->saveAndClose();
    EXPECT_EQ(saves, 1);
    // One dismissal came from cancel() and one from this save; the refused save added none.
    EXPECT_EQ(dismissals, 2);
    const AppSettings &saved = settings.settings();
    EXPECT_EQ(saved.serverUrl, u"http://changed"_s);
    EXPECT_EQ(saved.primarySourceType, app::SourceType::m3u);
    EXPECT_FALSE(saved.useSecondary);
    EXPECT_EQ(saved.marluneServerUrl, u"lib.example"_s);
}

TEST_F(SettingsModels, RemovingTheSecondaryStoresAtOnceWithoutReloadingOrOtherEdits) {
    AppSettings stored(u"http://p"_s, u"u"_s, u"pw"_s);
    stored.secondaryServerUrl = u"http://b"_s;
    stored.secondaryUsername = u"bu"_s;
    stored.secondaryPassword = u"bp"_s;
    stored.useSecondary = true;
    settings.save(stored);
    auto vm = window();
    // An unsaved edit in another field, to show below that the removal does not carry it into the
    // store.
    vm->setServerUrl(u"http://typed-not-saved"_s);
    vm->setSecondaryPassword({}); // emptied by hand: Remove is still offered for the stored one
    EXPECT_FALSE(vm->secondaryFormComplete());
    EXPECT_TRUE(vm->canRemoveSecondary());
    vm->removeSecondary();
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(dismissals, 0);
    EXPECT_FALSE(vm->showSecondary());
    EXPECT_EQ(settings.settings().secondaryServerUrl, u""_s);
    EXPECT_FALSE(settings.settings().useSecondary);
    EXPECT_EQ(settings.settings().serverUrl, u"http://p"_s);
    EXPECT_FALSE(vm->canRemoveSecondary());
}

TEST_F(SettingsModels, AProviderCheckThatANewerCheckOrAnEditSupersedesPublishesNothing) {
    settings.save(AppSettings(u"http://p"_s, u"u"_s, u"pw"_s));
    auto vm = window();
    // The argument picks the service: false is the primary one, true the secondary.
    vm->startTest(false);
    EXPECT_EQ(vm->testState(), u"testing"_s);
    vm->startTest(false); // pressed again
    // A newer check does not withdraw the older request, so both wait: the older at index 0, the
    // newer at index 1.
    ASSERT_EQ(http.pendingCount(), 2);
    answerCategories(kOneSatellite, 1); // the newer one ends first
    EXPECT_EQ(vm->testState(), u"ok"_s);
    EXPECT_EQ(vm->testText(), u"Found 1 category"_s);
    // If this late answer were accepted, the text would change to the failure for a list without
    // satellite categories.
    answerCategories(kNoSatellite, 0); // the older one ends later: dropped
    EXPECT_EQ(vm->testText(), u"Found 1 category"_s);

    vm->startTest(false);
    // The edit resets the state at once while the request is still waiting. Its answer would give
    // "ok" for a user name that is no longer in the form, so it must be ignored.
    vm->setUsername(u"other"_s); // an edit during the check
    EXPECT_EQ(vm->testState(), u"idle"_s);
    answerCategories(kOneSatellite);
    EXPECT_EQ(vm->testState(), u"idle"_s);

    vm->startTest(false);
    answerCategories(kNoSatellite);
    EXPECT_EQ(vm->testState(), u"fail"_s);
    EXPECT_EQ(vm->testText(), u"No satellite radio categories found"_s);
}

// A result belongs to the values that were tested: any edit of that service's form clears it, and
// the other service's result stays.
TEST_F(SettingsModels, EditingAServiceReturnsItsResultToIdle) {
    settings.save(AppSettings(u"http://p"_s, u"u"_s, u"pw"_s));
    const struct {
        // Each entry makes one edit that differs from the value the form holds in the loop below;
        // the flag says which service's result it must clear.
        const char *what;
        bool secondary;
        std::function<void(SettingsViewModel &)> edit;
    } edits[] = {
        {"address", false, [](SettingsViewModel &vm) { vm.setServerUrl(u"http://dead.invalid"_s); }},
        {"user", false, [](SettingsViewModel &vm) { vm.setUsername(u"other"_s); }},
        {"password", false, [](SettingsViewModel &vm) { vm.setPassword(u"other"_s); }},
        {"type", false, [](SettingsViewModel &vm) { vm.setPrimarySourceType(1); }},
        {"secondary address", true, [](SettingsViewModel &vm) { vm.setSecondaryUrl(u"http://b2"_s); }},
        {"secondary user", true, [](SettingsViewModel &vm) { vm.setSecondaryUsername(u"b2"_s); }},
        {"secondary password", true, [](SettingsViewModel &vm) { vm.setSecondaryPassword(u"b2"_s); }},
        {"secondary type", true, [](SettingsViewModel &vm) { vm.setSecondarySourceType(1); }},
    };
    for (const auto &e : edits) {
        SCOPED_TRACE(e.what);
        // A new window per edit starts again from the stored settings, as no edit here is saved.
        auto vm = window();
        vm->setSecondaryUrl(u"http://b"_s);
        vm->setSecondaryUsername(u"b"_s);
        vm->setSecondaryPassword(u"b"_s);
        vm->startTest(false);
        // Both services are tested so that the result of the one left unedited can be seen to
        // survive.
        vm->startTest(true);
        ASSERT_EQ(http.pendingCount(), 2);
        // The first answer removes its request, so the second call reaches the other one. Both get
        // the same list, so their order does not matter.
        answerCategories(kOneSatellite);
        answerCategories(kOneSatellite);
        ASSERT_EQ(vm->testState(), u"ok"_s);
        ASSERT_EQ(vm->secondaryTestState(), u"ok"_s);
        // The spy is attached after both results are in, so the single signal it counts comes from
        // the edit.
        QSignalSpy status(vm.get(), &SettingsViewModel::statusChanged);
        e.edit(*vm);
        EXPECT_EQ(status.count(), 1);
        // The first check looks at the edited service, the second at the other one.
        EXPECT_EQ(e.secondary ? vm->secondaryTestState() : vm->testState(), u"idle"_s);
        EXPECT_EQ(e.secondary ? vm->testState() : vm->secondaryTestState(), u"ok"_s);
    }
}

// An address typed without a scheme is offered "http://" in front, and a playlist address tested
// as the provider API the switch to M3U; accepting mends the form and clears the result.
TEST_F(SettingsModels, AFailedTestOffersTheFixTheUserCanAccept) {
    settings.save(AppSettings(u"http://p"_s, u"u"_s, u"pw"_s));
    auto vm = window();
    vm->setPrimarySourceType(1);
    vm->setServerUrl(u"127.0.0.1:8080/list.m3u"_s);
    vm->startTest(false);
    // The verdict may arrive through the event loop even though no request is sent, so the test
    // waits for the state to leave "testing".
    ASSERT_TRUE(test::waitUntil([&] { return vm->testState() != u"testing"_s; }));
    EXPECT_EQ(http.pendingCount(), 0); // nothing is asked of an address that cannot be requested
    EXPECT_EQ(vm->testText(), u"That address does not begin with http:// or https://.\n"
                              "Did you mean http://127.0.0.1:8080/list.m3u?"_s);
    EXPECT_EQ(vm->testFixTitleText(), u"Add http://"_s);
    // The fix puts the scheme in front of the typed address and drops the result, and with it the
    // offer.
    vm->applyTestFix(false);
    EXPECT_EQ(vm->serverUrl(), u"http://127.0.0.1:8080/list.m3u"_s);
    EXPECT_EQ(vm->testState(), u"idle"_s);
    EXPECT_EQ(vm->testFixTitleText(), u""_s);

    // Type 0 is the provider API, while the address ends in list.m3u8. That mismatch is what makes
    // the check offer the other type.
    vm->setSecondarySourceType(0);
    vm->setSecondaryUrl(u"http://b.example/get.php/list.m3u8"_s);
    vm->setSecondaryUsername(u"b"_s);
    vm->setSecondaryPassword(u"b"_s);
    vm->startTest(true);
    ASSERT_TRUE(test::waitUntil([&] { return vm->secondaryTestState() != u"testing"_s; }));
    EXPECT_EQ(http.pendingCount(), 0);
    EXPECT_EQ(vm->secondaryTestState(), u"fail"_s);
    EXPECT_TRUE(vm->secondaryTestText().startsWith(u"That is the address of an M3U playlist"_s));
    EXPECT_EQ(vm->secondaryTestFixTitle(), u"Switch to M3U URL"_s);
    // This fix changes the type from 0 to 1 and leaves the address as it was typed.
    vm->applyTestFix(true);
    EXPECT_EQ(vm->secondarySourceType(), 1);
    EXPECT_EQ(vm->secondaryTestState(), u"idle"_s);
    vm->applyTestFix(true); // nothing left to mend
    EXPECT_EQ(vm->secondaryUrl(), u"http://b.example/get.php/list.m3u8"_s);
}

TEST_F(SettingsModels, ServerButtonStoresBeforeCheckingAndTypingResetsItsStatus) {
    auto vm = window();
    // Spaces alone count as no address, so there is nothing to save.
    vm->setMarluneUrl(u"   "_s);
    EXPECT_FALSE(vm->marluneSaveEnabled());
    // The address is trimmed when stored, but the password keeps its spaces, since they may be
    // part of it.
    vm->setMarluneUrl(u" http://lib.test "_s);
    vm->setMarlunePass(u" pw "_s);
    vm->saveMarluneServer();
    EXPECT_EQ(settings.settings().marluneServerUrl, u"http://lib.test"_s);
    EXPECT_EQ(settings.settings().marluneServerPass, u" pw "_s);
    EXPECT_EQ(vm->marluneUrl(), u" http://lib.test "_s); // the field keeps what was typed
    // The button stays disabled while the check runs, so a second press cannot start another one.
    EXPECT_EQ(vm->marluneSaveTitleText(), u"Connecting\u2026"_s);
    EXPECT_FALSE(vm->marluneSaveEnabled());
    ASSERT_EQ(http.pendingCount(), 1);
    EXPECT_EQ(http.pending(0).url.path(), u"/rest/ping.view"_s);
    // The button is offered again once the check ends: announced, not only readable.
    const QMetaProperty enabledProperty =
        vm->metaObject()->property(vm->metaObject()->indexOfProperty("marluneSaveEnabled"));
    ASSERT_TRUE(enabledProperty.hasNotifySignal());
    QSignalSpy announced(vm.get(), enabledProperty.notifySignal());
    // A Subsonic server reports a refused login inside a normal HTTP 200 answer, so the check has
    // to read the body's status and not just the HTTP code.
    http.respond(
        0,
        app::HttpResponse{
            200,
            {},
            R"({"subsonic-response":{"status":"failed","error":{"code":40,"message":"Wrong username or password."}}})"});
    EXPECT_EQ(announced.count(), 1);
    EXPECT_TRUE(enabledProperty.read(vm.get()).toBool());
    EXPECT_EQ(vm->marluneState(), u"fail"_s);
    EXPECT_EQ(vm->marluneText(), u"Couldn't connect: Wrong username or password."_s);
    EXPECT_EQ(vm->marluneSaveTitleText(), u"Save Server"_s);
    vm->setMarluneUser(u"x"_s);
    EXPECT_EQ(vm->marluneState(), u"idle"_s);
}

TEST_F(SettingsModels, SwitchesAndTheAutoPlayChoiceStoreAtOnce) {
    auto vm = window();
    QSignalSpy stored(vm.get(), &SettingsViewModel::storeChanged);
    vm->setStripTrackNumbers(false);
    EXPECT_FALSE(settings.settings().marluneStripTrackNumbers);
    // Cancel discards working copies, but a switch has already been stored and stays as set.
    vm->cancel();
    EXPECT_FALSE(settings.settings().marluneStripTrackNumbers);
    vm->setSimplifyGenres(false);
    EXPECT_FALSE(settings.settings().marluneSimplifyGenres);
    // One signal for each switch; the cancel between them adds none.
    EXPECT_EQ(stored.count(), 2);
    EXPECT_EQ(saves, 0);
}

TEST_F(SettingsModels, CustomSourcesAddTrimmedAndRemovalSavesBothListsWithPendingAdditions) {
    AppSettings stored(u"http://p"_s, u"u"_s, u"pw"_s);
    // The two playlists differ only in their ids, so a removal that matched by name or address
    // would hit the wrong one or both.
    stored.customPlaylists = {{u"A"_s, u"Same"_s, u"http://x/a.m3u"_s},
                              {u"B"_s, u"Same"_s, u"http://x/a.m3u"_s}};
    settings.save(stored);
    auto vm = window();
    // The testers watch the two list models through the additions, the renaming and the removal
    // below.
    QAbstractItemModelTester playlistsTester(vm->customPlaylists());
    QAbstractItemModelTester stationsTester(vm->customStations());
    EXPECT_EQ(vm->customPlaylists()->count(), 2);

    vm->openAddStation();
    // The fields are set by property name, the way a QML form reaches them. A name made of spaces
    // counts as empty.
    vm->setProperty("newStationName", u"   "_s);
    vm->setProperty("newStationUrl", u"http://radio/stream"_s);
    EXPECT_FALSE(vm->canAddStation());
    // Surrounding spaces and line breaks, as a paste may bring, are accepted here and trimmed when
    // the station is added.
    vm->setProperty("newStationName", u"  Local FM \n"_s);
    vm->setProperty("newStationUrl", u"http://radio/stream\n"_s);
    EXPECT_TRUE(vm->canAddStation());
    vm->addCustomStation();
    EXPECT_TRUE(vm->showCustomStations());
    ASSERT_EQ(vm->customStations()->count(), 1);
    const auto station = vm->customStations()->stations().front();
    EXPECT_EQ(station.name, u"Local FM"_s);
    EXPECT_EQ(station.url, u"http://radio/stream"_s);
    // The id is a UUID in its plain text form, 32 hex digits and 4 hyphens without braces, in
    // capital letters.
    EXPECT_EQ(station.id.size(), 36);
    EXPECT_EQ(station.id, station.id.toUpper());
    EXPECT_TRUE(settings.settings().customStations.isEmpty()); // nothing stored yet

    // Only addresses that can be played or loaded are taken.
    vm->openAddPlaylist();
    vm->setProperty("newPlaylistName", u"Mix"_s);
    vm->setProperty("newPlaylistUrl", u"lists.example/mix.m3u"_s);
    EXPECT_FALSE(vm->canAddPlaylist());
    EXPECT_EQ(vm->newPlaylistUrlProblem(), u"Begin the address with http://, https:// or file://."_s);
    // Adding checks the form again by itself, so this call leaves the list at two entries.
    vm->addCustomPlaylist();
    EXPECT_EQ(vm->customPlaylists()->count(), 2);
    vm->setProperty("newPlaylistUrl", u"https://lists.example/mix.m3u"_s);
    EXPECT_TRUE(vm->canAddPlaylist());
    EXPECT_EQ(vm->newPlaylistUrlProblem(), u""_s);
    vm->openAddStation();
    vm->setProperty("newStationName", u"Bad logo"_s);
    vm->setProperty("newStationUrl", u"http://radio/b"_s);
    // A logo is optional, as the first station had none, but one that is given must have a usable
    // address.
    vm->setProperty("newStationLogo", u"ftp://logos/b.png"_s);
    EXPECT_FALSE(vm->canAddStation());
    EXPECT_FALSE(vm->newStationLogoProblem().isEmpty());

    vm->setServerUrl(u"http://typed"_s);
    vm->customPlaylists()->setField(u"B"_s, u"name"_s, u"Renamed"_s);
    // The removal stores both lists as they stand in the window: the renamed twin and the station
    // added earlier are saved with it, while the typed server address is not.
    vm->removeCustomPlaylist(u"A"_s); // by id: the twin stays
    // Unlike removing the secondary source, this sends the saved signal, though the window stays
    // open.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(dismissals, 0);
    ASSERT_EQ(settings.settings().customPlaylists.size(), 1);
    EXPECT_EQ(settings.settings().customPlaylists.front().name, u"Renamed"_s);
    EXPECT_EQ(settings.settings().customStations.size(), 1);
    EXPECT_EQ(settings.settings().serverUrl, u"http://p"_s);
}

TEST_F(SettingsModels, FocusRequestScrollsTwiceOnceAndOnlyOnTheSourcesTab) {
    auto vm = window();
    QSignalSpy scrolls(vm.get(), &SettingsViewModel::scrollRequested);
    vm->requestFocus(true, true);
    vm->requestFocus(false, true); // one request per window
    // The two scrolls come some time after the request, so the wait has a generous limit.
    ASSERT_TRUE(test::waitUntil([&] { return scrolls.count() == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(scrolls.at(0).at(0).toString(), u"marluneServerCard"_s);
    EXPECT_EQ(scrolls.at(1).at(0).toString(), u"marluneServerCard"_s);

    // A new window is needed because the first one has already used up its single request.
    auto other = window();
    QSignalSpy none(other.get(), &SettingsViewModel::scrollRequested);
    other->setSelectedTab(SettingsViewModel::App);
    other->requestFocus(false, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(none.count(), 0);
}

TEST_F(SettingsModels, ThemeRowsFollowTheActiveLookAndAPickStoresIt) {
    settings.save(AppSettings(u"http://p"_s, u"u"_s, u"pw"_s));
    auto vm = window();
    QSignalSpy themes(vm.get(), &SettingsViewModel::themeChanged);
    // The argument is a row of themeRows(), not a stored name: row 4 is the classic look, stored
    // as "default", and row 0 is stored as "light".
    vm->selectTheme(4);
    EXPECT_EQ(settings.settings().appTheme, u"default"_s);
    EXPECT_EQ(app::currentTheme(), app::AppTheme::classic);
    EXPECT_GE(themes.count(), 1);
    const auto rows = vm->themeRows();
    EXPECT_TRUE(rows.at(4).toMap().value(u"selected"_s).toBool());
    EXPECT_FALSE(rows.at(0).toMap().value(u"selected"_s).toBool());
    // This also leaves the light look active for the tests that follow, as the theme is shared by
    // the whole process.
    vm->selectTheme(0);
    EXPECT_EQ(settings.settings().appTheme, u"light"_s);
}

TEST_F(SettingsModels, TabEditorStoresEveryChangeAndMovesRowsWhileDragging) {
    LayoutSettings layout(defaults);
    QAbstractItemModelTester tester(layout.tabRows());
    // Reads the tab numbers in row order, to compare the rows on screen with the stored order.
    auto tabs = [&] {
        QList<qint64> out;
        for (const auto &row : layout.tabRows()->rows())
            out.append(row.tab);
        return out;
    };
    // With nothing stored, the rows do not run in number order: tab 4 is in the third row.
    EXPECT_EQ(tabs(), (QList<qint64>{0, 1, 4, 5, 2, 3, 6, 7}));
    // Tab 7 starts in the last row. Entering 5 and then 0 carries it to the front while the others
    // keep their order, and the result is stored before the drag ends.
    layout.beginDrag(7);
    EXPECT_EQ(layout.draggingTab(), 7);
    layout.dragEnter(5);
    layout.dragEnter(0);
    EXPECT_EQ(layout.tabOrder(), u"7,0,1,4,5,2,3,6"_s);
    EXPECT_EQ(tabs(), (QList<qint64>{7, 0, 1, 4, 5, 2, 3, 6}));
    layout.endDrag(7);
    // No drag is shown by -1, because 0 is the number of a real tab.
    EXPECT_EQ(layout.draggingTab(), -1);
    layout.dragEnter(3); // a drop that no drag of the list started changes nothing
    EXPECT_EQ(layout.tabOrder(), u"7,0,1,4,5,2,3,6"_s);

    // A stored list with an entry that is not a number: hiding tab 6 drops the "x", keeps 3 and 5
    // and writes "3,5,6".
    defaults.setValue(QLatin1String(kHiddenTabsKey), "3,x,5");
    layout.setTabHidden(6, true);
    EXPECT_EQ(layout.hiddenTabs(), u"3,5,6"_s);
    // After the drag, tab 6 is in the last row, at index 7.
    EXPECT_TRUE(layout.tabRows()->rows().at(7).hidden);
    // The name is stored as typed, spaces included; only the row's title is trimmed. Row 1 is tab
    // 0, moved down by the drag.
    layout.setSatelliteNameRaw(u"  Sirius "_s);
    EXPECT_EQ(layout.tabRows()->rows().at(1).title, u"Sirius"_s);
    EXPECT_EQ(layout.satelliteNameRaw(), u"  Sirius "_s);

    layout.setDefaultTab(3);
    EXPECT_EQ(layout.defaultTabTitle(true), u"Plex"_s); // hidden, still named
    const auto items = layout.defaultTabItems();
    EXPECT_FALSE(items.at(0).toMap().value(u"checked"_s).toBool());
    int checked = 0;
    // A bool adds 0 or 1, so the sum is the number of checked entries.
    for (const auto &item : items)
        checked += item.toMap().value(u"checked"_s).toBool();
    EXPECT_EQ(checked, 1);
    // A stored number that belongs to no tab falls back to the "First tab" title.
    defaults.setValue(QLatin1String(kDefaultTabKey), -2);
    EXPECT_EQ(layout.defaultTabTitle(false), u"First tab"_s);
}

TEST_F(SettingsModels, BufferProfilesStoreTheirIdsAndShowNormalForAnUnknownOne) {
    LayoutSettings layout(defaults);
    EXPECT_EQ(layout.sonosBufferLabel(), u"Normal"_s);
    // With nothing stored, the first option is marked as selected, in line with the "Normal"
    // label.
    const auto options = layout.profileOptions(u"sonos"_s);
    EXPECT_TRUE(options.at(0).toMap().value(u"selected"_s).toBool());
    layout.setSonosBuffer(u"boost"_s);
    EXPECT_EQ(defaults.value(u"sonos_buffer"_s).value(), "boost");
    EXPECT_EQ(layout.sonosBufferLabel(), u"Boost"_s);
    // This spelling is not a known id. The label falls back to "Normal", but no option is marked,
    // so the list does not claim a choice that was never stored.
    defaults.setValue(u"buffer_profile"_s, "HIGH");
    EXPECT_EQ(layout.bufferProfileLabel(), u"Normal"_s);
    for (const auto &option : layout.profileOptions(u"buffer"_s))
        EXPECT_FALSE(option.toMap().value(u"selected"_s).toBool());
}

TEST_F(SettingsModels, AutoPlayPickerGroupsFiltersAndStoresTheChoice) {
    const QList<app::Channel> channels{
        {u"1"_s, u"Hits 1"_s, {}, {}, u"http://s/1"_s},
        {u"2"_s, u"US: Music Choice Pop"_s, {}, {}, u"http://s/2"_s},
        {u"3"_s, u"HITS Classic"_s, {}, {}, u"http://s/3"_s},
        {u"4"_s, u"Talk"_s, {}, {}, u"http://s/4"_s},
    };
    settings.save(AppSettings(u"http://p"_s, u"u"_s, u"pw"_s));
    auto vm = window(channels);
    EXPECT_EQ(vm->autoPlaySummaryText(), u"Off"_s);
    // The two titles head the groups: matching(false) lists the first, matching(true) the Music
    // Choice channels. "Talk" lands in the first group, so that one takes what is not Music
    // Choice.
    AutoPlayPicker *picker = vm->makeAutoPlayPicker(u"SXM"_s, u"Music"_s);
    QAbstractItemModelTester tester(picker->rows());
    // Taken from the same function that makes the display names, so the test does not depend on
    // their exact wording.
    const QString popDisplay = app::LogoCache::mcDisplayName(u"US: Music Choice Pop"_s);
    EXPECT_EQ(picker->matching(false), (QStringList{u"1"_s, u"3"_s, u"4"_s}));
    EXPECT_EQ(picker->matching(true), QStringList{u"2"_s});
    ASSERT_EQ(picker->rows()->rowCount(), 7); // None, a header and three, a header and one
    EXPECT_EQ(picker->rows()->rows().at(1).name, u"SXM"_s);

    picker->setSearch(u"hits"_s);
    EXPECT_EQ(picker->matching(false), (QStringList{u"1"_s, u"3"_s}));
    EXPECT_TRUE(picker->matching(true).isEmpty());
    // Left are None, one header and the two channels whose names contain "hits" in either letter
    // case.
    EXPECT_EQ(picker->rows()->rowCount(), 4); // the music group and its header are gone
    // The next search proves something only if the display name has lost the "US:" prefix;
    // otherwise it would rightly match.
    ASSERT_FALSE(popDisplay.contains(u"US:"_s));
    picker->setSearch(u"US:"_s); // only in the raw name: not found
    EXPECT_TRUE(picker->matching(true).isEmpty());
    picker->setSearch(popDisplay.toLower()); // the display name, in other letter case
    EXPECT_EQ(picker->matching(true), QStringList{u"2"_s});
    picker->setSearch(u" hits"_s); // not trimmed
    EXPECT_TRUE(picker->matching(false).isEmpty());
    picker->setSearch(u"zzz"_s);
    // The None row stays whatever is searched for, so auto-play can be turned off at that point
    // too.
    EXPECT_EQ(picker->rows()->rowCount(), 1);

    QSignalSpy chosen(picker, &AutoPlayPicker::chosen);
    picker->choose(u"3"_s);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(settings.settings().autoPlayChannelId, u"3"_s);
    // Only the id "3" is stored; the summary looks up the name among the window's channels.
    EXPECT_EQ(vm->autoPlaySummaryText(), u"HITS Classic"_s);
    // An empty id is the None choice and clears the stored channel.
    picker->choose({});
    EXPECT_EQ(settings.settings().autoPlayChannelId, u""_s);
}

TEST_F(SettingsModels, ErrorLogPageListsNewestFirstClearsAndReportsASend) {
    // The log is shared by the whole process, so entries left by other tests are cleared first.
    auto &log = app::ErrorLog::shared();
    log.clear();
    int calls = 0;
    // Stands in for the upload's outcome. It must be set before each share(), since value() throws
    // on an empty optional, and it is declared before the page because the sender refers to it.
    std::optional<app::ErrorLogUploadResult> answer;
    ErrorLogViewModel page(log, [&]() -> QCoro::Task<app::ErrorLogUploadResult> {
        ++calls;
        co_return answer.value();
    });
    QAbstractItemModelTester tester(&page);
    EXPECT_EQ(page.countText(), u"0 entries"_s);
    EXPECT_FALSE(page.canShare());
    log.log(u"channels"_s, u"warning"_s, u"first"_s);
    log.log({}, u"error"_s, u"second"_s);
    // The page takes up new entries through the event loop, so the test waits for both before
    // reading rows.
    ASSERT_TRUE(test::waitUntil([&] { return page.count() == 2; }));
    EXPECT_EQ(page.countText(), u"2 entries"_s);
    EXPECT_EQ(page.data(page.index(0), ErrorLogViewModel::MessageRole), u"second"_s);
    // The level was logged as "error" and is shown in capitals; row 1 is the older entry, the
    // warning, tinted amber.
    EXPECT_EQ(page.data(page.index(0), ErrorLogViewModel::LevelRole), u"ERROR"_s);
    EXPECT_EQ(page.data(page.index(1), ErrorLogViewModel::TintRole), u"amber"_s);

    // The first field is the number of lines sent and the second the error; exactly one is set in
    // each answer here.
    answer = app::ErrorLogUploadResult{
        std::nullopt, app::ErrorLogUploadError{u"ErrorLog"_s, 500, u"Server returned HTTP 500"_s}};
    page.share();
    EXPECT_EQ(calls, 1);
    // The fake sender finishes without suspending, so the upload is already over when share()
    // returns.
    EXPECT_FALSE(page.sharing());
    EXPECT_TRUE(page.statusIsError());
    EXPECT_EQ(page.status(), u"Server returned HTTP 500"_s);
    EXPECT_EQ(page.shareTitle(), u"Share logs with developer"_s);
    answer = app::ErrorLogUploadResult{2, std::nullopt};
    page.share();
    EXPECT_EQ(page.status(), u"Sent 2 log lines. Thank you!"_s);
    EXPECT_FALSE(page.statusIsError());
    // Clearing empties the page, its last status and the shared log behind it.
    page.clear();
    EXPECT_FALSE(page.hasStatus());
    EXPECT_EQ(page.count(), 0);
    EXPECT_EQ(log.count(), 0);
}

TEST_F(SettingsModels, WindowIconPickStoresTheNameAndShowsItsImage) {
    const auto &choices = app::windowicon::choices();
    ASSERT_EQ(choices.size(), 10);
    // Label and stored name differ: the choice shown as "Dark" is stored as "classic", and the
    // first choice is stored as an empty name.
    EXPECT_EQ(choices.at(1).label, u"Dark"_s);
    EXPECT_EQ(choices.at(1).storedName, u"classic"_s);
    EXPECT_EQ(choices.at(0).storedName, u""_s);
    EXPECT_EQ(choices.at(4).storedName, u"v4"_s);
    for (const auto &choice : choices)
        EXPECT_NE(app::windowicon::imagePath(choice.storedName).isEmpty(), true);
    // A name outside the known images gives the default image instead of an empty path, even when
    // it looks like a path.
    EXPECT_EQ(app::windowicon::imagePath(u"v3"_s), app::windowicon::imagePath({})); // no such image
    EXPECT_EQ(app::windowicon::imagePath(u"../x"_s), app::windowicon::imagePath({}));
    // The two images have to differ, or the comparisons further down could not tell a pick from
    // the default.
    EXPECT_NE(app::windowicon::imagePath(u"classic"_s), app::windowicon::imagePath({}));

    AppIconPicker picker(defaults);
    EXPECT_TRUE(picker.choices().at(0).toMap().value(u"selected"_s).toBool());
    // An open window follows every pick, not only the first.
    QWindow window;
    // Icons have no equality operator, so both are drawn at 64 by 64 and compared as images.
    const auto windowShows = [&](const QString &name) {
        return window.icon().pixmap(64, 64).toImage() ==
               QIcon(app::windowicon::imagePath(name)).pixmap(64, 64).toImage();
    };
    picker.select(2);
    EXPECT_TRUE(windowShows(app::windowicon::choices().at(2).storedName));
    picker.select(1);
    EXPECT_TRUE(windowShows(u"classic"_s));
    EXPECT_EQ(defaults.value(u"macDockIcon"_s).value(), "classic");
    // The application-wide icon must change along with the open window's, since later windows take
    // theirs from it.
    const QImage shown = QGuiApplication::windowIcon().pixmap(64, 64).toImage();
    const QImage expected = QIcon(app::windowicon::imagePath(u"classic"_s)).pixmap(64, 64).toImage();
    EXPECT_EQ(shown, expected);
    EXPECT_NE(shown, QIcon(app::windowicon::imagePath({})).pixmap(64, 64).toImage());
    EXPECT_TRUE(picker.choices().at(1).toMap().value(u"selected"_s).toBool());
    picker.select(0);
    EXPECT_EQ(defaults.value(u"macDockIcon"_s).value(), ""); // the default is the empty name
    // A stored name without an image of its own leaves every choice unmarked, although imagePath()
    // falls back to the default picture for it.
    defaults.setValue(u"macDockIcon"_s, "v3");
    for (const auto &choice : picker.choices())
        EXPECT_FALSE(choice.toMap().value(u"selected"_s).toBool());
}

} // namespace
