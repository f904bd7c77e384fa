// The settings' and the setup wizard's pure rules: form completeness, what Save and the wizard's
// finish store, the theme choice, buffer profiles, section names and the tab rules, the wizard's
// step machine and footer, and the auto-switch to M3U for a playlist address.
#include "Marlune/settings/LayoutRules.h"
#include "Marlune/settings/OnboardingModel.h"
#include "Marlune/settings/SettingsRules.h"

#include "Marlune/model/LogoCache.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/platform/KeyValueFile.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace marlune;
using namespace marlune::settings;
using namespace Qt::StringLiterals;
using app::AppSettings;
using app::SourceType;

namespace {

// Calls the settings rules directly, without QML, and compares their results with fixed
// expectations. Many tests run a table of cases; the save and finish tests start from
// storedWithEverything(), so that a lost or changed field shows. The Wizard tests drive an
// OnboardingModel over stores in a temporary folder: setters fill in the entries, advance() walks
// the steps, and the finish writes to the settings store. A provider test started by the model
// waits in the fake HTTP client until http.respond() answers it.
constexpr auto xc = SourceType::xtreamCodes;
constexpr auto m3u = SourceType::m3u;

// An M3U form needs only an address, an Xtream Codes form needs address, user and password. A
// field is missing only when it is empty: the M3U address " " and the password " " both count as
// filled.
TEST(SettingsRules, FormIsCompleteByItsSourceTypeWithoutTrimming) {
    struct Case {
        SourceType type;
        QString url, user, pass;
        bool complete;
    } cases[] = {
        {m3u, u""_s, u"u"_s, u"p"_s, false},
        {m3u, u" "_s, u""_s, u""_s, true},
        {xc, u"http://h"_s, u"u"_s, u""_s, false},
        {xc, u"http://h"_s, u""_s, u"p"_s, false},
        {xc, u""_s, u"u"_s, u"p"_s, false},
        {xc, u"http://h"_s, u"u"_s, u" "_s, true},
        // A playlist address does not make a provider-API form complete (the stored test differs).
        {xc, u"http://h/list.m3u"_s, u""_s, u""_s, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formComplete(c.type, c.url, c.user, c.pass), c.complete) << c.url.toStdString();
}

// Only the count 1 takes the singular; zero goes with the plural, as in "0 entries". The noun
// changes as a whole, so "category" becomes "categories" and "entry" becomes "entries".
TEST(SettingsRules, CountTextsTakeTheSingularForOne) {
    EXPECT_EQ(foundChannelsText(1), u"Found 1 channel"_s);
    EXPECT_EQ(foundChannelsText(2), u"Found 2 channels"_s);
    EXPECT_EQ(foundSatelliteCategoriesText(1), u"Found 1 satellite radio category"_s);
    EXPECT_EQ(foundSatelliteCategoriesText(3), u"Found 3 satellite radio categories"_s);
    EXPECT_EQ(foundCategoriesText(1), u"Found 1 category"_s);
    EXPECT_EQ(entryCountText(0), u"0 entries"_s);
    EXPECT_EQ(entryCountText(1), u"1 entry"_s);
    EXPECT_EQ(sentLinesText(1), u"Sent 1 log line. Thank you!"_s);
    EXPECT_EQ(sentLinesText(12), u"Sent 12 log lines. Thank you!"_s);
}

// The title depends on the state of the check. A failed check shows the same text as one not yet
// run, and its message is not used here. The version is added only if the check brought one:
// ok({}) leaves out the separator as well.
TEST(SettingsRules, ServerButtonTitleFollowsTheCheck) {
    EXPECT_EQ(marluneSaveTitle(TestStatus::idle()), u"Save Server"_s);
    EXPECT_EQ(marluneSaveTitle(TestStatus::fail(u"x"_s)), u"Save Server"_s);
    EXPECT_EQ(marluneSaveTitle(TestStatus::testing()), u"Connecting\u2026"_s);
    EXPECT_EQ(marluneSaveTitle(TestStatus::ok({})), u"\u2713  Connected"_s);
    EXPECT_EQ(marluneSaveTitle(TestStatus::ok(u"1.16.1"_s)),
              u"\u2713  Connected  \u00B7  Marlune Server 1.16.1"_s);
}

// The backup is complete and in use, so a useSecondary of false in a result comes from the rule
// under test. The channel, the strip flag and the theme are there to show that stored values
// survive.
AppSettings storedWithEverything() {
    AppSettings s(u"http://old"_s, u"olduser"_s, u"oldpass"_s);
    s.secondaryServerUrl = u"http://backup"_s;
    s.secondaryUsername = u"bu"_s;
    s.secondaryPassword = u"bp"_s;
    s.useSecondary = true;
    s.autoPlayChannelId = u"42"_s;
    s.marluneStripTrackNumbers = false;
    s.appTheme = u"paper"_s;
    s.appThemeV3 = u"paper"_s;
    return s;
}

// settingsForSave lays the working copies over the stored settings. The provider's own fields pass
// unchanged; only the Marlune server's address and user are trimmed, and its password keeps its
// blanks.
TEST(SettingsRules, SaveTrimsOnlyTheServerAddressAndUserOfSpacesAndTabs) {
    WorkingCopies c = WorkingCopies::from(storedWithEverything());
    c.serverUrl = u" http://new \n"_s;
    c.username = u" me "_s;
    c.password = u" pw "_s;
    // On the left the tab and the space both go. On the right the line break stops the trimming,
    // so the space in front of it stays too.
    c.marluneUrl = u"\t music.example.com \n"_s;
    c.marluneUser = u"  dj\t"_s;
    c.marlunePass = u" secret "_s;
    const AppSettings saved = settingsForSave(storedWithEverything(), c);
    EXPECT_EQ(saved.serverUrl, u" http://new \n"_s);
    EXPECT_EQ(saved.username, u" me "_s);
    EXPECT_EQ(saved.password, u" pw "_s);
    EXPECT_EQ(saved.marluneServerUrl, u"music.example.com \n"_s); // line breaks stay
    EXPECT_EQ(saved.marluneServerUser, u"dj"_s);
    EXPECT_EQ(saved.marluneServerPass, u" secret "_s);
    // Fields the window does not edit keep their stored values.
    EXPECT_EQ(saved.autoPlayChannelId, u"42"_s);
    EXPECT_FALSE(saved.marluneStripTrackNumbers);
    EXPECT_EQ(saved.appTheme, u"paper"_s);
}

// After a save the flag is on only if it was on in the store and the backup is complete.
// Completing a backup therefore does not start its use, while making it incomplete ends it.
TEST(SettingsRules, SaveNeverSwitchesTheSecondaryOnAndSwitchesItOffWhenIncomplete) {
    AppSettings stored = storedWithEverything();
    WorkingCopies c = WorkingCopies::from(stored);
    EXPECT_TRUE(settingsForSave(stored, c).useSecondary); // complete: kept as stored

    // The emptied password is stored as edited and not replaced by the old one; only the flag
    // reacts to the gap.
    c.secondaryPassword.clear();
    const AppSettings incomplete = settingsForSave(stored, c);
    EXPECT_FALSE(incomplete.useSecondary);
    EXPECT_EQ(incomplete.secondaryPassword, u""_s);

    stored.useSecondary = false;
    // The copies are taken anew because c still has the emptied password, which would give false
    // by itself and hide the rule checked here.
    c = WorkingCopies::from(stored);
    EXPECT_FALSE(settingsForSave(stored, c).useSecondary); // complete, but never switched on
}

// Removing the backup also sets its type back to Xtream Codes, whereas the wizard's finish empties
// the fields and keeps the type. The type is set to M3U first so that the change can be seen.
TEST(SettingsRules, RemovingTheSecondaryEmptiesItAndStopsUsingIt) {
    AppSettings s = storedWithEverything();
    s.secondarySourceType = m3u;
    const AppSettings removed = withoutSecondary(s);
    EXPECT_EQ(removed.secondaryServerUrl, u""_s);
    EXPECT_EQ(removed.secondaryUsername, u""_s);
    EXPECT_EQ(removed.secondaryPassword, u""_s);
    EXPECT_FALSE(removed.useSecondary);
    EXPECT_EQ(removed.secondarySourceType, xc);
    EXPECT_EQ(removed.serverUrl, s.serverUrl);
}

// settingsForWizardFinish writes the wizard's entries over the stored settings without trimming
// them. The backup entries count only if includeSecondary is set and they are complete for their
// type; otherwise the stored backup is given up.
TEST(SettingsRules, WizardFinishStoresTheEntriesAsTypedAndTheBackupOnlyWhenWantedAndComplete) {
    WizardEntries e;
    e.primaryUrl = u" http://p "_s;
    e.primaryUser = u"u "_s;
    e.primaryPass = u"p"_s;
    // An M3U backup is complete with its address alone, so the missing user and password do not
    // matter once the backup is wanted.
    e.secondarySourceType = m3u;
    e.secondaryUrl = u"http://b/list.m3u"_s;

    AppSettings stored = storedWithEverything();
    stored.secondarySourceType = m3u;
    // Not wanted: the stored backup is emptied, its type kept, and it is no longer used.
    const AppSettings without = settingsForWizardFinish(stored, e);
    EXPECT_EQ(without.serverUrl, u" http://p "_s);
    EXPECT_EQ(without.username, u"u "_s);
    EXPECT_EQ(without.secondaryServerUrl, u""_s);
    EXPECT_EQ(without.secondaryUsername, u""_s);
    EXPECT_EQ(without.secondarySourceType, m3u);
    EXPECT_FALSE(without.useSecondary);
    EXPECT_EQ(without.autoPlayChannelId, u"42"_s);

    e.includeSecondary = true;
    const AppSettings with = settingsForWizardFinish(storedWithEverything(), e);
    EXPECT_EQ(with.secondaryServerUrl, u"http://b/list.m3u"_s);
    EXPECT_EQ(with.secondarySourceType, m3u);
    EXPECT_TRUE(with.useSecondary); // a complete backup leaves the stored choice alone

    e.secondaryUrl.clear(); // wanted but incomplete: as not wanted
    EXPECT_FALSE(settingsForWizardFinish(storedWithEverything(), e).useSecondary);
}

TEST(SettingsRules, AnAddressWithoutASchemeIsOfferedHttp) {
    const struct {
        const char16_t *typed;
        std::optional<QString> suggested;
    } cases[] = {
        {u"127.0.0.1:8080/list.m3u", u"http://127.0.0.1:8080/list.m3u"_s},
        {u" tv.example.com ", u"http://tv.example.com"_s},
        {u"localhost:8080/get.php", u"http://localhost:8080/get.php"_s},
        {u"http://tv.example.com", std::nullopt}, // nothing to mend
        {u"ftp://tv.example.com", std::nullopt},  // a scheme, just not ours
        {u"://tv.example.com", std::nullopt},     // "http://" in front would not help
        {u"not a url", std::nullopt},             // no server name even with it
        {u"   ", std::nullopt},
    };
    for (const auto &c : cases) {
        // Adds the typed text to a failure report, since the same assertion runs for every row.
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        EXPECT_EQ(schemeSuggestion(QString::fromUtf16(c.typed)), c.suggested);
    }
    // The title follows the kind of fix and not the message, which is "x" in all three checks; a
    // failure without a fix has an empty title.
    EXPECT_EQ(testFixTitle(TestStatus::failWithFix(u"x"_s, TestStatus::Fix::addScheme, u"http://a"_s)),
              u"Add http://"_s);
    EXPECT_EQ(testFixTitle(TestStatus::failWithFix(u"x"_s, TestStatus::Fix::switchToM3U)),
              u"Switch to M3U URL"_s);
    EXPECT_EQ(testFixTitle(TestStatus::fail(u"x"_s)), u""_s);
}

TEST(SettingsRules, AddSheetsTakeOnlyHttpHttpsAndFileAddresses) {
    const struct {
        const char16_t *typed;
        const char16_t *problem;
    } cases[] = {
        {u"", u""},
        {u"http://radio.example/stream", u""},
        {u"https://radio.example/stream\n", u""},
        {u"file:///home/me/Documents/custom_playlists/A.m3u", u""},
        {u"radio.example/stream", u"Begin the address with http://, https:// or file://."},
        {u"rtmp://radio.example/live", u"Only http://, https:// and file:// addresses can be added."},
        {u"http://", u"The address has no server name."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        EXPECT_EQ(customAddressProblem(QString::fromUtf16(c.typed)), QString::fromUtf16(c.problem));
    }
}

// themeChoice returns the settings to store, or nullopt when the wanted theme is already in
// effect, so choosing it again leads to no save. The classic theme is stored under the name
// "default".
TEST(SettingsRules, ThemeChoiceStoresBothFieldsUnlessAlreadyChosen) {
    AppSettings s;
    s.appTheme = u"light"_s;
    EXPECT_FALSE(themeChoice(s, app::AppTheme::light));
    const auto classic = themeChoice(s, app::AppTheme::classic);
    ASSERT_TRUE(classic);
    EXPECT_EQ(classic->appTheme, u"default"_s);
    EXPECT_EQ(classic->appThemeV3, u"default"_s);

    // Because the unknown name already acts as light, picking light changes nothing and leaves
    // "sepia" in the settings; picking dark gives a real change.
    s.appTheme = u"sepia"_s; // unknown: counts as light
    EXPECT_FALSE(themeChoice(s, app::AppTheme::light));
    EXPECT_TRUE(themeChoice(s, app::AppTheme::dark));

    // The position is part of the check: a row put in before this one makes it fail.
    EXPECT_EQ(themeRows()[2].title, u"Match System"_s);
    EXPECT_EQ(themeRows()[2].theme, app::AppTheme::system);
}

// The stored id has to match an option's id including its case. "HIGH" finds none and gets the
// same label as an empty id, so a label of "Normal" does not prove that the stored id is valid.
TEST(SettingsRules, ProfileLabelIsExactAndFallsBackToNormal) {
    EXPECT_EQ(currentProfileLabel(sonosBufferOptions(), u"boost"_s), u"Boost"_s);
    EXPECT_EQ(currentProfileLabel(bufferProfileOptions(), u"max"_s), u"Max"_s);
    EXPECT_EQ(currentProfileLabel(sonosBufferOptions(), u"HIGH"_s), u"Normal"_s);
    EXPECT_EQ(currentProfileLabel(sonosBufferOptions(), u""_s), u"Normal"_s);
    // The two "boost" blurbs use the non-breaking hyphen.
    EXPECT_TRUE(sonosBufferOptions()[3].blurb.contains(u"Wi\u2011Fi"_s));
    EXPECT_TRUE(bufferProfileOptions()[3].blurb.contains(u"Wi\u2011Fi"_s));
}

// The summary tells no choice from a lost one: an empty id is "Off", an id that is not in the list
// is "Unavailable". With an empty channel list, even the id "1" counts as unavailable.
TEST(SettingsRules, AutoPlaySummary) {
    const QList<app::Channel> channels{
        {u"1"_s, u"Hits 1"_s, {}, {}, u"http://s/1"_s},
        {u"2"_s, u"US: Music Choice Pop"_s, {}, {}, u"http://s/2"_s},
    };
    EXPECT_EQ(autoPlaySummary({}, channels), u"Off"_s);
    EXPECT_EQ(autoPlaySummary(u"1"_s, channels), u"Hits 1"_s);
    EXPECT_EQ(autoPlaySummary(u"9"_s, channels), u"Unavailable"_s);
    EXPECT_EQ(autoPlaySummary(u"1"_s, {}), u"Unavailable"_s);
    // The two checks belong together. The first ties the text to the logo cache's naming rule; the
    // second shows that this rule really changes the name, so the first cannot pass on an
    // unchanged one.
    EXPECT_EQ(autoPlaySummary(u"2"_s, channels), app::LogoCache::mcDisplayName(u"US: Music Choice Pop"_s));
    EXPECT_NE(autoPlaySummary(u"2"_s, channels), u"US: Music Choice Pop"_s);
}

// Case matters, so "WARN" does not get the amber of "warning" but the faint tint that "info" has
// as well.
TEST(SettingsRules, LogLevelsAreComparedExactly) {
    EXPECT_EQ(levelTint(u"error"_s), LevelTint::coral);
    EXPECT_EQ(levelTint(u"wtf"_s), LevelTint::coral);
    EXPECT_EQ(levelTint(u"warning"_s), LevelTint::amber);
    EXPECT_EQ(levelTint(u"WARN"_s), LevelTint::faint);
    EXPECT_EQ(levelTint(u"info"_s), LevelTint::faint);
}

// Section names and tabs -------------------------------------------------------------------------

TEST(LayoutRules, SectionNamesAreTrimmedWithDefaults) {
    // A name made only of white space counts as empty and gives the section's default. Unlike the
    // server address on Save, a name also loses its line breaks at the ends.
    EXPECT_EQ(sectionTitle(Section::satellite, u""_s), u"Satellite"_s);
    EXPECT_EQ(sectionTitle(Section::music, u"   \n"_s), u"Music"_s);
    EXPECT_EQ(sectionTitle(Section::music, u"  Cable Music \n"_s), u"Cable Music"_s);

    test::TempXdgDirs dirs;
    QDir().mkpath(dirs.configHome());
    app::UserDefaults defaults(dirs.configHome() + u"/settings.json"_s);
    EXPECT_EQ(sectionName(Section::satellite, defaults), u"Satellite"_s);
    // The defaults keep the blanks; sectionName trims them when it reads the value.
    defaults.setValue(QLatin1String(kSatelliteNameKey), " SXM ");
    EXPECT_EQ(sectionName(Section::satellite, defaults), u"SXM"_s); // read at every call
    defaults.setValue(QLatin1String(kMusicNameKey), 3);             // not a text: as missing
    EXPECT_EQ(sectionName(Section::music, defaults), u"Music"_s);
}

// parseTabOrder keeps the numbers it can read in their order, then appends the missing tabs in the
// default order 0,1,4,5,7,2,3,6. An older or damaged text therefore never loses a tab: the first
// one lacks 7 and gets it at the end.
TEST(LayoutRules, TabOrderIsCompletedAndTabsMoveOntoTheirTarget) {
    EXPECT_EQ(parseTabOrder(u"0,1,4,5,2,3,6"_s), (QList<qint64>{0, 1, 4, 5, 2, 3, 6, 7}));
    EXPECT_EQ(parseTabOrder(u""_s), (QList<qint64>{0, 1, 4, 5, 7, 2, 3, 6}));
    // "x", the empty part and " 4" with its blank are dropped, "+2" reads as 2, and -1 and the
    // second 3 are kept. That gives 3,2,-1,3; of the default order 2 and 3 are already there, so
    // 0,1,4,5,7 and 6 follow.
    EXPECT_EQ(parseTabOrder(u"x,,3, 4,+2,-1,3"_s), (QList<qint64>{3, 2, -1, 3, 0, 1, 4, 5, 7, 6}));

    // moveTab takes the dragged tab out and puts it in at the place the target had before. A tab
    // moved to the right thus lands behind its target and one moved to the left in front of it: 0
    // onto 4 gives 1,4,0,5, and 6 onto 1 gives 0,6,1,4. A drop on itself or a tab not in the list
    // gives nullopt, so there is nothing to store.
    struct Case {
        QString order;
        qint64 dragged, target;
        std::optional<QString> result;
    } cases[] = {
        {u"0,1,4,5,2,3,6"_s, 7, 0, u"7,0,1,4,5,2,3,6"_s},
        {u"0,1,4,5,2,3,6,7"_s, 0, 4, u"1,4,0,5,2,3,6,7"_s},
        {u"0,1,4,5,2,3,6,7"_s, 6, 1, u"0,6,1,4,5,2,3,7"_s},
        {u"0,1,4,5,2,3,6,7"_s, 3, 3, std::nullopt},
        {u"0,1,4,5,2,3,6,7"_s, 9, 3, std::nullopt},
        {u"junk"_s, 7, 0, u"7,0,1,4,5,2,3,6"_s}, // written as the complete parsed list
    };
    for (const auto &c : cases)
        EXPECT_EQ(moveTab(c.order, c.dragged, c.target), c.result) << c.order.toStdString();
}

// setTabHidden reads the text into a set, adds or removes the tab and writes the numbers back in
// ascending order. Unreadable parts and duplicates disappear with the first change: "2,2,1" with 0
// added becomes "0,1,2". When the last hidden tab is shown again, the text is empty.
TEST(LayoutRules, HidingAndShowingTabsKeepsASortedSet) {
    EXPECT_EQ(hiddenTabSet(u"3,x,5"_s), (QSet<qint64>{3, 5}));
    QString hidden = u"3,x,5"_s;
    hidden = setTabHidden(hidden, 6, true);
    EXPECT_EQ(hidden, u"3,5,6"_s);
    hidden = setTabHidden(hidden, 3, false);
    EXPECT_EQ(hidden, u"5,6"_s);
    hidden = setTabHidden(setTabHidden(hidden, 5, false), 6, false);
    EXPECT_EQ(hidden, u""_s);
    EXPECT_EQ(setTabHidden(u"2,2,1"_s, 0, true), u"0,1,2"_s);
}

// Unknown tab numbers are answered and not refused, each function in its own way: an empty title,
// the "questionmark" icon, or a "First tab" text for the default tab.
TEST(LayoutRules, TitlesIconsAndTheDefaultTab) {
    EXPECT_EQ(tabTitle(0, u" SXM "_s, {}), u"SXM"_s);
    EXPECT_EQ(tabTitle(1, {}, {}), u"Music"_s);
    EXPECT_EQ(tabTitle(7, {}, {}), u"Marlune"_s);
    EXPECT_EQ(tabTitle(8, {}, {}), u""_s);
    EXPECT_EQ(tabIconName(3), u"play.tv"_s);
    EXPECT_EQ(tabIconName(-1), u"questionmark"_s);
    EXPECT_EQ(defaultTabTitle(-1, {}, {}, true), u"First section"_s);
    EXPECT_EQ(defaultTabTitle(-2, {}, {}, false), u"First tab"_s);
    EXPECT_EQ(defaultTabTitle(9, {}, {}, false), u"First tab"_s);
    // A known tab gives its own title even with the flag on, and a custom section name is used
    // here too.
    EXPECT_EQ(defaultTabTitle(2, {}, {}, true), u"Favorites"_s);
    EXPECT_EQ(defaultTabTitle(1, {}, u"MC"_s, true), u"MC"_s);
}

// The setup wizard --------------------------------------------------------------------------------

using Step = OnboardingModel::Step;

// Both functions are static, so the table is checked without a model. includeSecondary matters in
// two places, going on from SecondaryPrompt and going back from Names; the two must agree or Back
// would open a page that was skipped. Done has no previous step in the table, although the model's
// goBack() leads from there to Primary.
TEST(OnboardingSteps, AdvanceAndBackFollowTheTable) {
    struct Case {
        Step step;
        bool includeSecondary;
        std::optional<Step> next, previous;
    } cases[] = {
        {Step::Welcome, false, Step::SourceTypeStep, std::nullopt},
        {Step::SourceTypeStep, false, Step::Primary, Step::Welcome},
        {Step::Primary, false, Step::SecondaryPrompt, Step::SourceTypeStep},
        {Step::SecondaryPrompt, false, Step::Names, Step::Primary},
        {Step::SecondaryPrompt, true, Step::Secondary, Step::Primary},
        {Step::Secondary, true, Step::Names, Step::SecondaryPrompt},
        {Step::Names, false, Step::Custom, Step::SecondaryPrompt},
        {Step::Names, true, Step::Custom, Step::Secondary},
        {Step::Custom, false, Step::Done, Step::Names},
        {Step::Done, false, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OnboardingModel::nextStep(c.step, c.includeSecondary), c.next) << int(c.step);
        EXPECT_EQ(OnboardingModel::previousStep(c.step, c.includeSecondary), c.previous) << int(c.step);
    }
}

// googletest builds a new fixture for each test, so nothing saved carries over. The members stand
// in order of dependency: the folder, the two files in it, then the store built on both. Each test
// holds its own model from make(), which is gone before the stores and the client it was given.
class Wizard : public ::testing::Test {
protected:
    // Runs after the members are built, so the stores know their paths before the folder exists;
    // it has to be there before a test saves.
    void SetUp() override { QDir().mkpath(dirs.configHome()); }
    std::unique_ptr<OnboardingModel> make(bool closable) {
        return std::make_unique<OnboardingModel>(OnboardingModel::Dependencies{settings, http, defaults},
                                                 closable);
    }
    test::TempXdgDirs dirs;
    app::UserDefaults defaults{dirs.configHome() + u"/settings.json"_s};
    app::CloudKeyValueStore cloud{dirs.configHome() + u"/cloud.json"_s};
    app::SettingsStore settings{cloud, defaults};
    app::FakeHttpClient http;
};

// Walks the wizard once and checks that advance() keeps to the same condition as the enabled state
// of the footer button.
TEST_F(Wizard, FooterButtonsAndTheStepCountFollowTheStep) {
    auto w = make(false);
    struct Seen {
        QString stepText, title;
        bool back, skip, enabled;
    };
    // Takes a snapshot, so it has to be called again after each change of step.
    const auto seen = [&] {
        return Seen{w->stepText(), w->primaryButtonTitle(), w->canGoBack(), w->showsSkip(),
                    w->primaryButtonEnabled()};
    };
    EXPECT_FALSE(w->closable());
    auto s = seen();
    EXPECT_EQ(s.stepText, u"Step 1 of 8"_s);
    EXPECT_EQ(s.title, u"Get Started"_s);
    EXPECT_FALSE(s.back);
    EXPECT_FALSE(s.skip);

    w->advance();
    w->advance(); // primary: disabled until the fields are complete
    s = seen();
    EXPECT_EQ(s.stepText, u"Step 3 of 8"_s);
    EXPECT_FALSE(s.enabled);
    // The model itself refuses to go on, whatever the button does, so the step stays at Primary.
    w->advance();
    EXPECT_EQ(w->step(), Step::Primary);
    w->setPrimaryUrl(u"http://p"_s);
    w->setPrimaryUser(u"u"_s);
    EXPECT_FALSE(w->primaryButtonEnabled());
    EXPECT_FALSE(w->primaryTestEnabled());
    w->setPrimaryPass(u" "_s); // a blank counts as filled
    EXPECT_TRUE(w->primaryButtonEnabled());
    EXPECT_TRUE(w->primaryTestEnabled());
    w->advance();

    s = seen();
    EXPECT_EQ(s.stepText, u"Step 4 of 8"_s);
    EXPECT_EQ(s.title, u"Continue"_s);
    EXPECT_TRUE(s.skip);
    w->advance(); // backup not wanted: straight to the names, step 6
    // The number is the step's fixed place and not a count of the pages seen: 5 belongs to the
    // skipped Secondary step, and the total stays 8.
    EXPECT_EQ(w->stepText(), u"Step 6 of 8"_s);
    EXPECT_FALSE(w->showsSkip());
    w->goBack();
    EXPECT_EQ(w->step(), Step::SecondaryPrompt);
    w->setIncludeSecondary(true);
    w->advance();
    EXPECT_EQ(w->step(), Step::Secondary);
    EXPECT_FALSE(w->primaryButtonEnabled());
    // 1 stands for M3U. "x" does not look like a playlist, so the type is set by hand; after that
    // the address alone completes the page.
    w->setSecondarySourceType(1);
    w->setSecondaryUrl(u"x"_s);
    EXPECT_TRUE(w->primaryButtonEnabled());
    w->advance();
    w->advance();
    EXPECT_EQ(w->step(), Step::Custom);
    EXPECT_TRUE(w->showsSkip());
    w->advance();
    s = seen();
    EXPECT_EQ(s.title, u"Start Listening"_s);
    EXPECT_TRUE(s.back); // nothing was tested: the last page keeps a way back to the details
    EXPECT_EQ(w->backButtonTitle(), u"Edit Details"_s);
    EXPECT_EQ(s.stepText, u"Step 8 of 8"_s);
}

// Each change of the address is judged anew. A path ending in .m3u or .m3u8 selects M3U, whatever
// its case, with the query and fragment left aside and a closing slash allowed.
TEST_F(Wizard, APlaylistAddressSwitchesToM3uUntilChosenByHand) {
    auto w = make(true);
    EXPECT_TRUE(w->closable());
    w->setPrimaryUrl(u"http://h/list.M3U8?token=1#x"_s);
    EXPECT_EQ(w->primarySourceType(), 1);
    // The form is complete without user and password only because the type has changed to M3U.
    EXPECT_TRUE(w->primaryFieldsComplete());
    w->setPrimarySourceType(0); // chosen by hand: kept until the address changes again
    EXPECT_EQ(w->primarySourceType(), 0);
    w->setPrimaryUrl(u"http://h/list.M3U8/"_s);
    EXPECT_EQ(w->primarySourceType(), 1);
    // Set back to 0 so that the next check shows that an ordinary address does not switch the
    // type.
    w->setPrimarySourceType(0);
    w->setPrimaryUrl(u"http://h/player"_s);
    EXPECT_EQ(w->primarySourceType(), 0);
    // The secondary field follows the same rule on its own type.
    w->setSecondaryUrl(u"http://h/b.m3u"_s);
    EXPECT_EQ(w->secondarySourceType(), 1);
    EXPECT_EQ(w->primarySourceType(), 0);
}

TEST_F(Wizard, FinishSavesAndReportsDoneAndNamesAreStoredAsTyped) {
    AppSettings stored = storedWithEverything();
    // Has to come before make(), since the model takes its first entries from the store.
    settings.save(stored);
    auto w = make(true);
    int done = 0;
    QObject::connect(w.get(), &OnboardingModel::done, [&] { ++done; });
    // This setter writes to the user defaults at once, blanks included, while the provider entries
    // stay in the model until the finish.
    w->setSatelliteNameRaw(u" SXM "_s);
    EXPECT_EQ(sectionName(Section::satellite, defaults), u"SXM"_s); // stored before the finish
    for (int i = 0; i < 2; ++i)
        w->advance();
    w->setPrimaryUrl(u"http://new"_s);
    w->setPrimaryUser(u"nu"_s);
    w->setPrimaryPass(u"np"_s);
    // advance() does not leave an incomplete page, so the loop ends only because the three entries
    // above are filled in. This holds for the loops to Done as well.
    while (w->step() != Step::SecondaryPrompt)
        w->advance();
    EXPECT_TRUE(w->includeSecondary()); // the stored backup is offered as it is
    w->setIncludeSecondary(false);
    while (w->step() != Step::Done)
        w->advance();
    EXPECT_EQ(settings.settings().serverUrl, u"http://old"_s); // nothing stored before the finish
    w->advance();                                              // untested: asks first
    EXPECT_EQ(done, 0);
    // Stores the entries and emits done before it returns, so both can be checked right away.
    w->confirmFinish();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(settings.settings().serverUrl, u"http://new"_s);
    EXPECT_EQ(settings.settings().secondaryServerUrl, u""_s);
    EXPECT_FALSE(settings.settings().useSecondary);
    EXPECT_EQ(settings.settings().autoPlayChannelId, u"42"_s);
}

// A second run of the wizard is filled in from the store, and walking through it without an edit
// must not change the providers.
TEST_F(Wizard, AReplayStartsFromTheStoredProviders) {
    AppSettings stored = storedWithEverything();
    stored.primarySourceType = m3u;
    stored.serverUrl = u"http://old/list.m3u"_s;
    stored.secondarySourceType = m3u;
    settings.save(stored);
    auto w = make(true);
    EXPECT_EQ(w->step(), Step::Welcome);
    EXPECT_EQ(w->primarySourceType(), 1);
    EXPECT_EQ(w->primaryUrl(), u"http://old/list.m3u"_s);
    EXPECT_EQ(w->primaryUser(), u"olduser"_s);
    EXPECT_TRUE(w->includeSecondary());
    EXPECT_EQ(w->secondarySourceType(), 1);
    EXPECT_EQ(w->secondaryUrl(), u"http://backup"_s);
    EXPECT_EQ(w->primaryTestState(), u"idle"_s); // prefilled is not tested
    // Finishing untouched stores what was there.
    while (w->step() != Step::Done)
        w->advance();
    // Nothing was tested, so this call only opens the question; confirmFinish() does the saving.
    w->advance();
    w->confirmFinish();
    EXPECT_EQ(settings.settings().serverUrl, u"http://old/list.m3u"_s);
    EXPECT_EQ(settings.settings().secondaryServerUrl, u"http://backup"_s);
    EXPECT_TRUE(settings.settings().useSecondary);
}

// The last page claims success only for the entries that passed their test; otherwise it says what
// failed or that nothing was tested, keeps a way back, and the finish is confirmed once.
TEST_F(Wizard, TheLastPageTellsWhetherTheProviderWorks) {
    auto w = make(false);
    int done = 0;
    QObject::connect(w.get(), &OnboardingModel::done, [&] { ++done; });
    w->advance();
    w->advance();
    w->setPrimaryUrl(u"http://p"_s);
    w->setPrimaryUser(u"u"_s);
    w->setPrimaryPass(u"p"_s);
    // Back on the last page leads to Primary, so each of the three runs walks through the later
    // steps again.
    const auto toTheEnd = [&] {
        while (w->step() != Step::Done)
            w->advance();
    };
    toTheEnd();
    EXPECT_EQ(w->doneState(), u"untested"_s);
    EXPECT_EQ(w->doneTitle(), u"Your provider hasn't been tested"_s);
    EXPECT_TRUE(w->doneFailure().isEmpty());
    EXPECT_TRUE(w->doneExplanation().contains(u"Settings > Sources"_s));
    // Created before the question opens, so that it counts both changes: one when the question
    // appears and one when it is cancelled.
    QSignalSpy asking(w.get(), &OnboardingModel::confirmingFinishChanged);
    w->advance();
    EXPECT_TRUE(w->confirmingFinish());
    EXPECT_EQ(w->confirmTitle(), u"Start with untested details?"_s);
    EXPECT_EQ(done, 0);
    w->cancelFinish();
    EXPECT_FALSE(w->confirmingFinish());
    EXPECT_EQ(asking.count(), 2);
    // The store was empty at the start, so this shows that neither the walk nor the cancelled
    // finish saved anything.
    EXPECT_FALSE(settings.hasPrimarySource());

    // Back goes to the details; a refused login fails the test.
    w->goBack();
    EXPECT_EQ(w->step(), Step::Primary);
    w->runPrimaryTest();
    // An ASSERT, because without a waiting request there would be nothing for respond(0) to
    // answer. The status 401 is what leads to the login message below.
    ASSERT_EQ(http.pendingCount(), 1);
    http.respond(0, app::HttpResponse{401, {}, {}});
    toTheEnd();
    EXPECT_EQ(w->doneState(), u"failed"_s);
    EXPECT_EQ(w->doneTitle(), u"Your provider isn't working yet"_s);
    EXPECT_EQ(w->doneFailure(), u"Your provider rejected the login.\nCheck the username and password."_s);
    EXPECT_EQ(w->confirmTitle(), u"Start without a working provider?"_s);
    EXPECT_TRUE(w->canGoBack());

    // A passing test for the entries as they stand: all set, no Back, the finish at once.
    w->goBack();
    w->setPrimaryPass(u"right"_s);
    w->runPrimaryTest();
    ASSERT_EQ(http.pendingCount(), 1);
    http.respond(0, app::HttpResponse{200, {}, R"([{"category_id":"1","category_name":"SiriusXM | Hits"}])"});
    EXPECT_EQ(w->primaryTestState(), u"ok"_s);
    // An edit after the test makes the result stale: back to untested.
    w->setPrimaryUser(u"u2"_s);
    EXPECT_EQ(w->primaryTestState(), u"idle"_s);
    // The accepted user is put back and tested again, so that the result belongs to the entries as
    // they stand at the finish.
    w->setPrimaryUser(u"u"_s);
    w->runPrimaryTest();
    http.respond(0, app::HttpResponse{200, {}, R"([{"category_id":"1","category_name":"SiriusXM | Hits"}])"});
    toTheEnd();
    EXPECT_EQ(w->doneState(), u"ready"_s);
    EXPECT_EQ(w->doneTitle(), u"You're all set"_s);
    EXPECT_FALSE(w->canGoBack());
    // In the "ready" state this one call saves and emits done, with no confirmFinish() needed.
    w->advance();
    EXPECT_FALSE(w->confirmingFinish());
    EXPECT_EQ(done, 1);
    // The password from the last edit is stored, not the "p" that was refused.
    EXPECT_EQ(settings.settings().password, u"right"_s);
}

// close() on a model that is not closable sends no signal. Both models report to the same counter,
// so the 1 at the end comes from the replay alone.
TEST_F(Wizard, ClosingIsOnlyOfferedWhenClosable) {
    auto first = make(false);
    int closed = 0;
    QObject::connect(first.get(), &OnboardingModel::closeRequested, [&] { ++closed; });
    first->close();
    EXPECT_EQ(closed, 0);
    auto replay = make(true);
    QObject::connect(replay.get(), &OnboardingModel::closeRequested, [&] { ++closed; });
    replay->close();
    EXPECT_EQ(closed, 1);
    // 34 is the length of the expected sentence with its closing blank, so only the beginning of
    // the hint is compared.
    EXPECT_EQ(OnboardingModel::doneHint(true).left(34), u"Click a channel to start playing. "_s);
    EXPECT_TRUE(OnboardingModel::doneHint(true).contains(u"\u2022\u2022\u2022"_s));
    EXPECT_TRUE(OnboardingModel::doneHint(false).contains(u"Star the ones you love"_s));
}

} // namespace
