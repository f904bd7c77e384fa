// The window's stored preferences, its tab set, its toolbar controls and the tab layout's list tint.
#include "AppFixture.h"

#include "Marlune/app/ListTint.h"
#include "Marlune/app/SettingsReactions.h"
#include "Marlune/app/TabModel.h"
#include "Marlune/app/WindowControls.h"
#include "Marlune/app/WindowPreferences.h"
#include "Marlune/app/WindowState.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/model/Theme.h"
#include "Marlune/sources/ChannelStore.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QMetaProperty>
#include <QSignalSpy>

#include <map>
#include <memory>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

// Preferences read through to the UserDefaults they are given, so a write made straight to those
// defaults changes what they return and raises their signals.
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
    // hiddenTabs and defaultTab share tabsChanged, so these three writes raise it twice, while
    // sortOrder raises its own signal once.
    defaults.setValue(u"hiddenTabs"_s, "2");
    defaults.setValue(u"sortOrder"_s, "za");
    defaults.setValue(u"defaultTab"_s, 4);
    EXPECT_EQ(tabs.count(), 2);
    EXPECT_EQ(sort.count(), 1);
    EXPECT_EQ(preferences.defaultTab(), 4);
    preferences.setLastChannelId(u"101"_s);
    // A second UserDefaults opened on the same path must already find the value, so the setter
    // cannot merely keep it in memory.
    EXPECT_EQ(UserDefaults(defaults.filePath()).value(u"lastChannelId"_s), Json("101"));
}

TEST(TabModel, VisibleTabsFollowThePreferencesAndTheStores) {
    TempXdgDirs dirs;
    UserDefaults defaults(dirs.configHome() + u"/settings.json"_s);
    WindowPreferences preferences(defaults);
    TabModel tabs(preferences);
    QSignalSpy changed(&tabs, &TabModel::visibleTabsChanged);
    // Starting from the default order 0,1,4,5,2,3,6, tabs 1 and 3 are missing because neither of
    // their sources is on yet, and 7, which the stored order does not name, comes last. The two
    // setters below put 1 and 3 back in their places, with one signal each.
    EXPECT_EQ(tabs.visibleTabs(), (QList<int>{0, 4, 5, 2, 6, 7}));
    tabs.setMusicChoiceStarted(true);
    tabs.setPlexEnabled(true);
    EXPECT_EQ(tabs.visibleTabs(), (QList<int>{0, 1, 4, 5, 2, 3, 6, 7}));
    EXPECT_EQ(changed.count(), 2);
    // Hiding keeps the order: 0,1,4,5,2,3,6,7 without 0 and 2 leaves 1,4,5,3,6,7. This is the
    // third signal, after the two source switches.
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
    // The property is read through the meta-object, as a binding would read it. Without this
    // notify signal, bound text would keep the old name after a rename.
    EXPECT_EQ(titles.notifySignal(), QMetaMethod::fromSignal(&TabModel::visibleTabsChanged));
    EXPECT_EQ(titles.read(&tabs).toStringList().value(0), u"Orbit");
    EXPECT_EQ(titles.read(&tabs).toStringList().value(1), u"Music");
    EXPECT_EQ(titles.read(&tabs).toStringList().size(), 8);
    // shortTitles has an entry for each of the eight tabs at the index of its number, hidden or
    // not. tabItems and tabIcons hold the visible tabs, so with 0 hidden they begin with tab 1.
    EXPECT_EQ(tabs.tabItems().first().toMap().value(u"label"_s).toString(), u"Music");
    EXPECT_EQ(tabs.tabIcons().first().toMap().value(u"systemImage"_s).toString(), u"music.note");

    // Tab 3 is visible, so the stored choice is used. Once its source is off, the answer is 1, the
    // first of the visible 1,4,5,6,7, and with every tab hidden it is 0.
    preferences.setDefaultTab(3);
    EXPECT_EQ(tabs.initialTab(), 3);
    tabs.setPlexEnabled(false);
    EXPECT_EQ(tabs.initialTab(), 1);
    preferences.setHiddenTabs(u"0,1,2,3,4,5,6,7"_s);
    EXPECT_EQ(tabs.initialTab(), 0);
}

namespace {

// Puts WindowControls over real stores, preferences and reactions that share one WindowState, so a
// test can change an input at its source and read the effect from the controls.
class WindowControlsTest : public AppFixture {
protected:
    // The base set-up comes first because the environment and defaults used here belong to it.
    // After that each object is made once the ones it takes exist: stores, then reactions, then
    // controls.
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
    // The objects go in the reverse order of their creation, so none outlives one it was given.
    // Left to the destructor, they would still be alive while AppFixture is taken down.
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

    // The genre menu needs three things at once: a tab that has it, loaded channels and a look
    // other than paper. Each is missing in turn below while the other two hold.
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
    // The light look returns first, so the tab is the one reason left for the menu to be hidden.
    applyTheme(AppTheme::light);
    state.setActiveTab(2);
    EXPECT_FALSE(controls->genreMenuVisible());

    // An unknown stored order shows the plain symbol and ticks "Default Order".
    preferences->setSortOrder(u"shuffle"_s);
    EXPECT_EQ(controls->sortIndex(), 0);
    EXPECT_EQ(controls->sortMenuSymbol(), u"arrow.up.arrow.down");
    // The sheet is opened first so that its closing by selectSortOrder can be seen.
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
    // Settings are closed so that the next call has to open them itself.
    state.setShowSettings(false);
    // The library's "Open Settings" asks for the personal server's card.
    controls->openServerSettings();
    EXPECT_TRUE(state.showSettings());
    EXPECT_TRUE(state.settingsAtMarlune());
}

// A bar joins the two halves of the key, and a missing half reads _none. The second half comes
// from the artwork argument alone: channel 101 has a logo and still gives _none.
TEST(ListTint, TheKeyIsTheChannelAndItsArtworkOrTheLogo) {
    const Channel channel{u"101"_s, u"Hits 1"_s, u"http://logos.example/hits.png"_s, {}, {}};
    EXPECT_EQ(listTintKey(std::nullopt, std::nullopt), u"_none|_none");
    EXPECT_EQ(listTintKey(channel, std::nullopt), u"101|_none");
    // The artwork wins when it is a usable absolute address, else the logo is tried, and with
    // neither there is nothing to ask about.
    struct Case {
        const char *artwork;
        const char *logo;
        std::optional<QString> url;
    } const cases[] = {
        {"https://art.example/a.jpg", "http://logos.example/hits.png", u"https://art.example/a.jpg"_s},
        {"", "http://logos.example/hits.png", u"http://logos.example/hits.png"_s},
        {"not a url", "http://logos.example/hits.png", u"http://logos.example/hits.png"_s},
        {"", "", std::nullopt},
        {"", "hits.png", std::nullopt}, // a relative text is no address
    };
    for (const Case &c : cases) {
        const auto url = listTintArtwork(QString::fromUtf8(c.artwork), QString::fromUtf8(c.logo));
        EXPECT_EQ(url ? std::optional(url->toString()) : std::nullopt, c.url) << c.artwork << " " << c.logo;
    }
}

// Each new channel or artwork asks for its colour; until the answer the previous tint stays, an
// answer for an older key is dropped, and no artwork (or no colour) gives the default tint.
TEST(ListTint, FollowsWhatPlaysAndDropsALateAnswer) {
    using Answer = QPromise<std::optional<QColor>>;
    // Each lookup parks its promise here under its address, so the test decides when and in which
    // order the answers arrive. It is declared before tint, so the promises outlive it.
    std::map<QString, std::shared_ptr<Answer>> asked;
    // Counts the lookups that got their answer. A dropped answer leaves the tint as it was, so the
    // test needs this to see that it has arrived.
    int answered = 0;
    WindowState state;
    ListTint tint(state, [&](QUrl url) -> QCoro::Task<std::optional<QColor>> {
        auto answer = std::make_shared<Answer>();
        answer->start();
        asked[url.toString()] = answer;
        const std::optional<QColor> colour = co_await answer->future();
        ++answered;
        co_return colour;
    });
    // Checks that the address was asked for before using it, since operator[] would otherwise
    // insert an empty pointer that the same line dereferences.
    const auto answer = [&](const QString &url, std::optional<QColor> colour) {
        ASSERT_TRUE(asked.count(url)) << url.toStdString();
        asked[url]->addResult(colour);
        asked[url]->finish();
    };
    const Channel first{u"1"_s, u"One"_s, u"https://logos.example/1.png"_s, {}, {}};
    const Channel second{u"2"_s, u"Two"_s, u"https://logos.example/2.png"_s, {}, {}};
    const QColor red(200, 30, 30), blue(20, 40, 220);

    tint.update(first, u"https://art.example/song.jpg"_s);
    EXPECT_EQ(state.listTint(), WindowState::defaultListTint()) << "the previous tint stays meanwhile";
    answer(u"https://art.example/song.jpg"_s, red);
    ASSERT_TRUE(waitUntil([&] { return state.listTint() == red; }));

    // The song's artwork goes: the logo's colour; a second channel starts before that answer.
    tint.update(first, QString());
    tint.update(second, QString());
    answer(u"https://logos.example/2.png"_s, blue);
    ASSERT_TRUE(waitUntil([&] { return state.listTint() == blue; }));
    // Two answers have come so far; waiting for the third makes sure the late red has been
    // delivered before blue is checked.
    const int before = answered;
    answer(u"https://logos.example/1.png"_s, red);
    ASSERT_TRUE(waitUntil([&] { return answered > before; }));
    EXPECT_EQ(state.listTint(), blue) << "the older channel's late answer is dropped";

    // The same key asks nothing again; artwork without a colour and no channel give the default.
    const size_t questions = asked.size();
    tint.update(second, QString());
    EXPECT_EQ(asked.size(), questions);
    tint.update(second, u"https://art.example/grey.jpg"_s);
    answer(u"https://art.example/grey.jpg"_s, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return state.listTint() == WindowState::defaultListTint(); }));
    // Set by hand, because the tint is already the default and the next call would otherwise show
    // no change. No wait follows, as without a channel there is no address to ask about.
    state.setListTint(blue);
    tint.update(std::nullopt, QString());
    EXPECT_EQ(state.listTint(), WindowState::defaultListTint());
    EXPECT_EQ(tint.key(), u"_none|_none");
}
