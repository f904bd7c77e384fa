// The window's stored preferences, its tab set and its toolbar controls.
#include "AppFixture.h"

#include "Marlune/app/SettingsReactions.h"
#include "Marlune/app/TabModel.h"
#include "Marlune/app/WindowControls.h"
#include "Marlune/app/WindowPreferences.h"
#include "Marlune/app/WindowState.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/model/Theme.h"
#include "Marlune/sources/ChannelStore.h"

#include <QMetaProperty>
#include <QSignalSpy>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

TEST(WindowPreferences, AFreshInstallationReadsTheDefaultsAndWritesAreSeenAtOnce) {
    TempXdgDirs dirs;
    UserDefaults defaults(dirs.configHome() + u"/settings.json"_s);
    WindowPreferences preferences(defaults);
    EXPECT_EQ(preferences.tabOrder(), u"0,1,4,5,2,3,6");
    EXPECT_EQ(preferences.hiddenTabs(), u"");
    EXPECT_EQ(preferences.defaultTab(), -1);
    EXPECT_EQ(preferences.sortOrder(), u"provider");
    EXPECT_EQ(preferences.lastChannelId(), u"");
    EXPECT_EQ(preferences.satelliteNameRaw(), u"");
    EXPECT_EQ(preferences.musicNameRaw(), u"");

    // The settings view writes the same keys through the same defaults.
    QSignalSpy tabs(&preferences, &WindowPreferences::tabsChanged);
    QSignalSpy sort(&preferences, &WindowPreferences::sortOrderChanged);
    defaults.setValue(u"hiddenTabs"_s, "2");
    defaults.setValue(u"sortOrder"_s, "za");
    defaults.setValue(u"defaultTab"_s, 4);
    EXPECT_EQ(tabs.count(), 2);
    EXPECT_EQ(sort.count(), 1);
    EXPECT_EQ(preferences.defaultTab(), 4);
    preferences.setLastChannelId(u"101"_s);
    EXPECT_EQ(UserDefaults(defaults.filePath()).value(u"lastChannelId"_s), Json("101"));
}

TEST(TabModel, VisibleTabsFollowThePreferencesAndTheStores) {
    TempXdgDirs dirs;
    UserDefaults defaults(dirs.configHome() + u"/settings.json"_s);
    WindowPreferences preferences(defaults);
    TabModel tabs(preferences);
    QSignalSpy changed(&tabs, &TabModel::visibleTabsChanged);
    EXPECT_EQ(tabs.visibleTabs(), (QList<int>{0, 4, 5, 2, 6, 7}));
    tabs.setMusicChoiceStarted(true);
    tabs.setPlexEnabled(true);
    EXPECT_EQ(tabs.visibleTabs(), (QList<int>{0, 1, 4, 5, 2, 3, 6, 7}));
    EXPECT_EQ(changed.count(), 2);
    preferences.setHiddenTabs(u"0,2"_s);
    EXPECT_EQ(tabs.visibleTabs(), (QList<int>{1, 4, 5, 3, 6, 7}));
    preferences.setHiddenTabs(u"2,0"_s); // the same tabs: nothing to announce
    EXPECT_EQ(changed.count(), 3);

    preferences.setSatelliteNameRaw(u"  Orbit "_s);
    EXPECT_EQ(changed.count(), 4) << "a title is part of the tab items";
    EXPECT_EQ(tabs.tabShortTitle(0), u"Orbit");
    // What the column header and the search field bind to follows the rename at once.
    const QMetaProperty titles =
        tabs.metaObject()->property(tabs.metaObject()->indexOfProperty("shortTitles"));
    EXPECT_EQ(titles.notifySignal(), QMetaMethod::fromSignal(&TabModel::visibleTabsChanged));
    EXPECT_EQ(titles.read(&tabs).toStringList().value(0), u"Orbit");
    EXPECT_EQ(titles.read(&tabs).toStringList().value(1), u"Music");
    EXPECT_EQ(titles.read(&tabs).toStringList().size(), 8);
    EXPECT_EQ(tabs.tabItems().first().toMap().value(u"label"_s).toString(), u"Music");
    EXPECT_EQ(tabs.tabIcons().first().toMap().value(u"systemImage"_s).toString(), u"music.note");

    preferences.setDefaultTab(3);
    EXPECT_EQ(tabs.initialTab(), 3);
    tabs.setPlexEnabled(false);
    EXPECT_EQ(tabs.initialTab(), 1);
    preferences.setHiddenTabs(u"0,1,2,3,4,5,6,7"_s);
    EXPECT_EQ(tabs.initialTab(), 0);
}

namespace {

class WindowControlsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        applyTheme(AppTheme::light);
        stores = std::make_unique<AppStores>(environment());
        preferences = std::make_unique<WindowPreferences>(*defaults);
        reactions = std::make_unique<SettingsReactions>(
            SettingsReactions::Stores{*stores->settingsStore, *stores->channelStore, *stores->customStore,
                                      *stores->marluneStore, state, clock});
        controls = std::make_unique<WindowControls>(WindowControls::Sources{
            *stores->settingsStore, *reactions, *stores->channelStore, *preferences, state, &isDaylightLook});
    }
    void TearDown() override {
        controls.reset();
        reactions.reset();
        preferences.reset();
        stores.reset();
        AppFixture::TearDown();
    }
    WindowState state;
    std::unique_ptr<AppStores> stores;
    std::unique_ptr<WindowPreferences> preferences;
    std::unique_ptr<SettingsReactions> reactions;
    std::unique_ptr<WindowControls> controls;
};

} // namespace

TEST_F(WindowControlsTest, SortAndGenreControlsFollowTheTabTheLookAndTheLineup) {
    const struct {
        int tab;
        bool sortable;
    } tabs[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, false}, {5, true}, {6, false}, {7, false}};
    for (const auto &t : tabs) {
        state.setActiveTab(t.tab);
        EXPECT_EQ(controls->sortVisible(), t.sortable) << t.tab;
    }

    state.setActiveTab(0);
    EXPECT_FALSE(controls->genreMenuVisible()) << "no provider channels, no genres";
    useLineup();
    stores->settingsStore->save(providerSettings());
    runTask(stores->channelStore->load());
    EXPECT_EQ(controls->genreOptions(), (QStringList{u"Pop"_s, u"Rock"_s}));
    EXPECT_TRUE(controls->genreMenuVisible());
    EXPECT_EQ(controls->genreTitle(), u"All genres");
    controls->selectGenre(u"Rock"_s);
    EXPECT_EQ(controls->genreTitle(), u"Rock");
    controls->selectGenre({});
    EXPECT_EQ(controls->genreTitle(), u"All genres");
    applyTheme(AppTheme::paper);
    EXPECT_FALSE(controls->genreMenuVisible());
    applyTheme(AppTheme::light);
    state.setActiveTab(2);
    EXPECT_FALSE(controls->genreMenuVisible());

    // An unknown stored order shows the plain symbol and ticks "Default Order".
    preferences->setSortOrder(u"shuffle"_s);
    EXPECT_EQ(controls->sortIndex(), 0);
    EXPECT_EQ(controls->sortMenuSymbol(), u"arrow.up.arrow.down");
    controls->openSortSheet();
    EXPECT_TRUE(state.showSortSheet());
    controls->selectSortOrder(2);
    EXPECT_EQ(preferences->sortOrder(), u"za");
    EXPECT_EQ(controls->sortMenuSymbol(), u"arrow.up.arrow.down.circle.fill");
    EXPECT_FALSE(state.showSortSheet());
    EXPECT_EQ(WindowControls::sortOrders().at(1).toMap().value(u"label"_s).toString(), u"A\u2013Z"_s);
}

TEST_F(WindowControlsTest, SecondaryServerButtonOnlyWithASecondaryProvider) {
    AppSettings settings = providerSettings();
    settings.useSecondary = true; // stored on, but nothing configured
    stores->settingsStore->save(settings);
    EXPECT_FALSE(controls->secondaryServerVisible());
    settings.secondaryServerUrl = sourcesBase(u"/second/"_s);
    settings.secondaryUsername = u"user"_s;
    settings.secondaryPassword = u"pass"_s;
    stores->settingsStore->save(settings);
    EXPECT_TRUE(controls->secondaryServerVisible());
    EXPECT_EQ(controls->secondaryServerSymbol(), u"2.circle.fill");
    controls->toggleSecondaryServer();
    EXPECT_EQ(controls->secondaryServerSymbol(), u"1.circle");
    controls->openSettings();
    EXPECT_TRUE(state.showSettings());
    EXPECT_FALSE(state.settingsAtMarlune());
    state.setShowSettings(false);
    // The library's "Open Settings" asks for the personal server's card.
    controls->openServerSettings();
    EXPECT_TRUE(state.showSettings());
    EXPECT_TRUE(state.settingsAtMarlune());
}
