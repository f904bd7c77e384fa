#pragma once
// The settings window's and the setup wizard's decisions as pure functions: which forms are
// complete, what a save writes, the texts of test results, buffer profiles, the auto-play summary,
// the theme rows and the error log's texts. The view models call these; nothing here touches a
// store or a file.

#include "Marlune/model/AppSettings.h"
#include "Marlune/model/Records.h"
#include "Marlune/model/Theme.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace marlune::settings {

using app::AppSettings;
using app::AppTheme;
using app::Channel;
using app::CustomPlaylist;
using app::CustomStation;
using app::SourceType;

// The state of a connection check: idle, testing, or a result with its text for the user. A failed
// result may offer to mend the form: put http:// in front of the address, or test it as a playlist.
struct TestStatus {
    enum class State { idle, testing, ok, fail };
    enum class Fix { none, addScheme, switchToM3U };
    State state = State::idle;
    QString text;
    Fix fix = Fix::none;
    // The address with the scheme in front (Fix::addScheme).
    QString fixedUrl;

    static TestStatus idle() { return {}; }
    static TestStatus testing() { return {State::testing, {}, Fix::none, {}}; }
    static TestStatus ok(QString text) { return {State::ok, std::move(text), Fix::none, {}}; }
    static TestStatus fail(QString text) { return {State::fail, std::move(text), Fix::none, {}}; }
    static TestStatus failWithFix(QString text, Fix fix, QString fixedUrl = {}) {
        return {State::fail, std::move(text), fix, std::move(fixedUrl)};
    }
    bool operator==(const TestStatus &) const = default;
};
// "idle", "testing", "ok", "fail" (what the views switch on).
QString testStateName(TestStatus::State state);
// The fix's button title ("" without one).
QString testFixTitle(const TestStatus &status);

// Why an address typed into an add sheet cannot be played or loaded (it must be http, https or a
// file); "" when it can, or when nothing is typed yet.
QString customAddressProblem(const QString &address);

// "http://" in front of an address typed without a scheme, when that makes a usable address;
// nothing otherwise.
std::optional<QString> schemeSuggestion(const QString &address);

// A provider form is complete when an M3U form has an address, or an API form has an address, a
// user name and a password. Nothing is trimmed: blanks count as filled.
bool formComplete(SourceType type, const QString &url, const QString &user, const QString &pass);

// "Found N channel" / "channels".
QString foundChannelsText(qsizetype count);
// "Found N satellite radio category" / "categories" (the wizard).
QString foundSatelliteCategoriesText(qsizetype count);
// "Found N category" / "categories" (the settings).
QString foundCategoriesText(qsizetype count);

// The personal server button's title for its check status.
QString marluneSaveTitle(const TestStatus &status);
// Spaces and tabs off both ends (line breaks stay).
QString trimSpacesAndTabs(const QString &text);

// What the settings window edits before its Save.
struct WorkingCopies {
    QString serverUrl, username, password;
    SourceType primarySourceType = SourceType::xtreamCodes;
    QString secondaryUrl, secondaryUsername, secondaryPassword;
    SourceType secondarySourceType = SourceType::xtreamCodes;
    QString marluneUrl, marluneUser, marlunePass;
    QList<CustomPlaylist> customPlaylists;
    QList<CustomStation> customStations;

    static WorkingCopies from(const AppSettings &stored);
};
// The settings Save stores: the working copies over the stored settings. Provider fields as typed;
// the server address and user without surrounding spaces and tabs; useSecondary switched off when
// the secondary form is incomplete and never switched on.
AppSettings settingsForSave(const AppSettings &stored, const WorkingCopies &copies);
// The stored settings with the secondary provider removed and not in use.
AppSettings withoutSecondary(AppSettings stored);
AppSettings withCustomSources(AppSettings stored, const QList<CustomPlaylist> &playlists,
                              const QList<CustomStation> &stations);
// The personal server fields as its button stores them (address and user trimmed of white space).
AppSettings withMarluneServer(AppSettings stored, const QString &url, const QString &user,
                              const QString &pass);

// What the setup wizard's finish stores: the primary provider as typed; the secondary one only
// when wanted and complete, else emptied (its type kept) and not in use.
struct WizardEntries {
    SourceType primarySourceType = SourceType::xtreamCodes;
    QString primaryUrl, primaryUser, primaryPass;
    bool includeSecondary = false;
    SourceType secondarySourceType = SourceType::xtreamCodes;
    QString secondaryUrl, secondaryUser, secondaryPass;
};
AppSettings settingsForWizardFinish(AppSettings stored, const WizardEntries &entries);
// The wizard's entries as stored (a replay starts from what is configured); the backup is wanted
// when one is stored.
WizardEntries wizardEntriesFrom(const AppSettings &stored, bool hasSecondary);

// The settings to store when `picked` is chosen on the theme page, or nothing when it already is
// the stored choice (an unknown stored text counts as light).
std::optional<AppSettings> themeChoice(const AppSettings &stored, AppTheme picked);
struct ThemeRow {
    AppTheme theme;
    QString title;
    QString symbol;
    QString subtitle;
};
// The five looks in page order.
const std::array<ThemeRow, 5> &themeRows();

// One profile of a buffer picker.
struct ProfileOption {
    QString id;
    QString label;
    QString blurb;
};
const std::array<ProfileOption, 4> &sonosBufferOptions();
const std::array<ProfileOption, 4> &bufferProfileOptions();
// The label of the option with exactly this id; "Normal" when none has it.
QString currentProfileLabel(const std::array<ProfileOption, 4> &options, const QString &id);

// "Off", "Unavailable", or the chosen channel's name (Music Choice channels by display name).
QString autoPlaySummary(const QString &storedId, const QList<Channel> &channels);

// The error log page's texts.
enum class LevelTint { coral, amber, faint };
LevelTint levelTint(const QString &level);
QString entryCountText(qsizetype count);
QString sentLinesText(int count);

// The Plex area's progress text for a sign-in state, "" for states without one.
QString plexProgressText(int authState);

} // namespace marlune::settings
