/*
 * Settings pass through here as values: a caller hands in the stored AppSettings and gets back an
 * altered copy to store, and the stored original stays as it was. The settings window goes out
 * through WorkingCopies::from and back through settingsForSave; the wizard goes out through
 * wizardEntriesFrom and back through settingsForWizardFinish. Both ways back ask formComplete
 * whether the secondary provider may stay in use. The other functions map a state, count, id or
 * level to display text or a tint, some of them from constant tables built on first use.
 */
#include "Marlune/settings/SettingsRules.h"

#include "Marlune/model/APIError.h"
#include "Marlune/model/LogoCache.h"

namespace marlune::settings {

namespace {

// Only a count of exactly 1 takes the singular, so 0 gives "Found 0 channels". No space is added
// around the number: the stem must end with one and both suffixes must begin with one.
QString plural(const char *stem, qsizetype count, const char *one, const char *many) {
    return QString::fromUtf8(stem) + QString::number(count) + QString::fromUtf8(count == 1 ? one : many);
}

} // namespace

QString testStateName(TestStatus::State state) {
    switch (state) {
    case TestStatus::State::idle:
        return QStringLiteral("idle");
    case TestStatus::State::testing:
        return QStringLiteral("testing");
    case TestStatus::State::ok:
        return QStringLiteral("ok");
    case TestStatus::State::fail:
        return QStringLiteral("fail");
    }
    // The switch has no default label, so a compiler that checks enum switches can report a state
    // added without a name. This line catches a value outside the enumerators.
    return QStringLiteral("idle");
}

// Only the fix is looked at, not the state. The factories other than failWithFix set Fix::none, so
// their results get no title.
QString testFixTitle(const TestStatus &status) {
    switch (status.fix) {
    case TestStatus::Fix::addScheme:
        return QStringLiteral("Add http://");
    case TestStatus::Fix::switchToM3U:
        return QStringLiteral("Switch to M3U URL");
    case TestStatus::Fix::none:
        break;
    }
    return {};
}

QString customAddressProblem(const QString &address) {
    using Reason = app::APIError::InvalidURL::Reason;
    // An untouched or blank field is not an error yet, so it returns before addressProblem could
    // complain about it.
    if (address.trimmed().isEmpty()) return {};
    const auto problem = app::APIError::addressProblem(address, true);
    if (!problem) return {};
    switch (*problem) {
    case Reason::noScheme:
        return QStringLiteral("Begin the address with http://, https:// or file://.");
    case Reason::unsupportedScheme:
        return QStringLiteral("Only http://, https:// and file:// addresses can be added.");
    case Reason::noHost:
        return QStringLiteral("The address has no server name.");
    case Reason::unknown:
        break;
    }
    return QStringLiteral("That address looks invalid.");
}

std::optional<QString> schemeSuggestion(const QString &address) {
    using Reason = app::APIError::InvalidURL::Reason;
    const QString text = address.trimmed();
    if (text.isEmpty() || text.contains(u"://") ||
        app::APIError::addressProblem(text, false) != Reason::noScheme)
        return std::nullopt;
    const QString suggested = u"http://" + text;
    if (app::APIError::addressProblem(suggested, false)) return std::nullopt;
    return suggested;
}

bool formComplete(SourceType type, const QString &url, const QString &user, const QString &pass) {
    // A playlist address stands alone, so user and password are ignored for M3U, even when filled
    // in.
    if (type == SourceType::m3u) return !url.isEmpty();
    return !url.isEmpty() && !user.isEmpty() && !pass.isEmpty();
}

QString foundChannelsText(qsizetype count) {
    return plural("Found ", count, " channel", " channels");
}

QString foundSatelliteCategoriesText(qsizetype count) {
    return plural("Found ", count, " satellite radio category", " satellite radio categories");
}

QString foundCategoriesText(qsizetype count) {
    return plural("Found ", count, " category", " categories");
}

QString marluneSaveTitle(const TestStatus &status) {
    switch (status.state) {
    case TestStatus::State::testing:
        return QStringLiteral("Connecting\u2026");
    case TestStatus::State::ok:
        // The text of an ok status is appended as it stands: "1.2" gives "Connected  ·  Marlune
        // Server 1.2" after the tick. Without text the separator is left out too.
        if (status.text.isEmpty()) return QStringLiteral("\u2713  Connected");
        return QStringLiteral("\u2713  Connected  \u00B7  Marlune Server ") + status.text;
    case TestStatus::State::idle:
    case TestStatus::State::fail:
        break;
    }
    return QStringLiteral("Save Server");
}

// Narrows the half-open range from begin to end from both sides. For space, tab, "ab", space the
// size is 5, begin stops at 2 and end at 4, so mid(2, 2) gives "ab". In an all-blank text begin
// reaches end, the second loop does not run, and the result is empty.
QString trimSpacesAndTabs(const QString &text) {
    qsizetype begin = 0, end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Counterpart of settingsForSave: a field added to one must be added to the other, or an edit is
// lost or a default overwrites the stored value. useSecondary is not copied because Save works it
// out from the stored flag.
WorkingCopies WorkingCopies::from(const AppSettings &s) {
    WorkingCopies c;
    c.serverUrl = s.serverUrl;
    c.username = s.username;
    c.password = s.password;
    c.primarySourceType = s.primarySourceType;
    c.secondaryUrl = s.secondaryServerUrl;
    c.secondaryUsername = s.secondaryUsername;
    c.secondaryPassword = s.secondaryPassword;
    c.secondarySourceType = s.secondarySourceType;
    c.marluneUrl = s.marluneServerUrl;
    c.marluneUser = s.marluneServerUser;
    c.marlunePass = s.marluneServerPass;
    c.customPlaylists = s.customPlaylists;
    c.customStations = s.customStations;
    return c;
}

AppSettings settingsForSave(const AppSettings &stored, const WorkingCopies &c) {
    // Starting from the whole stored value keeps the settings this window does not edit here, such
    // as the theme.
    AppSettings s = stored;
    s.serverUrl = c.serverUrl;
    s.username = c.username;
    s.password = c.password;
    s.primarySourceType = c.primarySourceType;
    s.secondaryServerUrl = c.secondaryUrl;
    s.secondaryUsername = c.secondaryUsername;
    s.secondaryPassword = c.secondaryPassword;
    s.secondarySourceType = c.secondarySourceType;
    // An API form with address and user but no password switches the backup off, yet the typed
    // parts are still stored above and can be completed later.
    if (!formComplete(c.secondarySourceType, c.secondaryUrl, c.secondaryUsername, c.secondaryPassword))
        s.useSecondary = false;
    s.marluneServerUrl = trimSpacesAndTabs(c.marluneUrl);
    s.marluneServerUser = trimSpacesAndTabs(c.marluneUser);
    s.marluneServerPass = c.marlunePass;
    s.customPlaylists = c.customPlaylists;
    s.customStations = c.customStations;
    return s;
}

// The type goes back to the same default that WorkingCopies and WizardEntries start with.
AppSettings withoutSecondary(AppSettings s) {
    s.secondaryServerUrl.clear();
    s.secondaryUsername.clear();
    s.secondaryPassword.clear();
    s.useSecondary = false;
    s.secondarySourceType = SourceType::xtreamCodes;
    return s;
}

// Both lists replace the stored ones whole, without merging, so the caller passes the complete
// lists.
AppSettings withCustomSources(AppSettings s, const QList<CustomPlaylist> &playlists,
                              const QList<CustomStation> &stations) {
    s.customPlaylists = playlists;
    s.customStations = stations;
    return s;
}

// trimmed() also takes off line breaks, which settingsForSave keeps. The password is stored
// exactly as given, since blanks can be part of it.
AppSettings withMarluneServer(AppSettings s, const QString &url, const QString &user, const QString &pass) {
    s.marluneServerUrl = url.trimmed();
    s.marluneServerUser = user.trimmed();
    s.marluneServerPass = pass;
    return s;
}

AppSettings settingsForWizardFinish(AppSettings s, const WizardEntries &e) {
    s.serverUrl = e.primaryUrl;
    s.username = e.primaryUser;
    s.password = e.primaryPass;
    s.primarySourceType = e.primarySourceType;
    // On this path useSecondary keeps its stored value: a backup already in use stays in use, and
    // a newly entered one is not switched on.
    if (e.includeSecondary &&
        formComplete(e.secondarySourceType, e.secondaryUrl, e.secondaryUser, e.secondaryPass)) {
        s.secondaryServerUrl = e.secondaryUrl;
        s.secondaryUsername = e.secondaryUser;
        s.secondaryPassword = e.secondaryPass;
        s.secondarySourceType = e.secondarySourceType;
    } else {
        s.secondaryServerUrl.clear();
        s.secondaryUsername.clear();
        s.secondaryPassword.clear();
        // An emptied backup cannot stay the source in use (the settings' Remove does the same).
        s.useSecondary = false;
    }
    return s;
}

// The secondary texts are copied even when hasSecondary is false, but settingsForWizardFinish
// empties them unless includeSecondary is set by then.
WizardEntries wizardEntriesFrom(const AppSettings &s, bool hasSecondary) {
    WizardEntries e;
    e.primarySourceType = s.primarySourceType;
    e.primaryUrl = s.serverUrl;
    e.primaryUser = s.username;
    e.primaryPass = s.password;
    e.includeSecondary = hasSecondary;
    e.secondarySourceType = s.secondarySourceType;
    e.secondaryUrl = s.secondaryServerUrl;
    e.secondaryUser = s.secondaryUsername;
    e.secondaryPass = s.secondaryPassword;
    return e;
}

std::optional<AppSettings> themeChoice(const AppSettings &stored, AppTheme picked) {
    const AppTheme current = app::themeFromRawValue(stored.appTheme).value_or(AppTheme::light);
    // An unknown stored text has already become light, so picking light returns nothing and leaves
    // that text in place.
    if (current == picked) return std::nullopt;
    AppSettings s = stored;
    s.appTheme = app::themeRawValue(picked);
    // Both theme fields are written together, so they agree after a choice.
    s.appThemeV3 = s.appTheme;
    return s;
}

const std::array<ThemeRow, 5> &themeRows() {
    // Built once on the first call, which C++ makes thread-safe, and the reference stays valid
    // while the program runs. The outer braces belong to std::array, the inner ones to its
    // elements.
    static const std::array<ThemeRow, 5> kRows{{
        {AppTheme::light, QStringLiteral("Light"), QStringLiteral("sun.max"),
         app::themeBlurb(AppTheme::light)},
        {AppTheme::dark, QStringLiteral("Dark"), QStringLiteral("moon"), app::themeBlurb(AppTheme::dark)},
        {AppTheme::system, QStringLiteral("Match System"), QStringLiteral("circle.lefthalf.filled"),
         app::themeBlurb(AppTheme::system)},
        {AppTheme::paper, QStringLiteral("Paper"), QStringLiteral("newspaper"),
         app::themeBlurb(AppTheme::paper)},
        {AppTheme::classic, QStringLiteral("Classic"), QStringLiteral("sparkles"),
         app::themeBlurb(AppTheme::classic)},
    }};
    return kRows;
}

const std::array<ProfileOption, 4> &sonosBufferOptions() {
    static const std::array<ProfileOption, 4> kOptions{{
        {QStringLiteral("normal"), QStringLiteral("Normal"),
         QStringLiteral("20 seconds ready on the speaker. The default.")},
        {QStringLiteral("high"), QStringLiteral("High"), QStringLiteral("25 seconds ready on the speaker.")},
        {QStringLiteral("max"), QStringLiteral("Max"), QStringLiteral("30 seconds ready on the speaker.")},
        {QStringLiteral("boost"), QStringLiteral("Boost"),
         QStringLiteral("Buffers 35 seconds of music because Vemi refuses to let bad Wi\u2011Fi DJ.")},
    }};
    return kOptions;
}

// Ids and labels match sonosBufferOptions, so currentProfileLabel works with either table. The
// blurbs differ: 20, 30, 40 and 45 seconds here against 20, 25, 30 and 35 there.
const std::array<ProfileOption, 4> &bufferProfileOptions() {
    static const std::array<ProfileOption, 4> kOptions{{
        {QStringLiteral("normal"), QStringLiteral("Normal"),
         QStringLiteral("Keeps about 20 seconds ready. The default.")},
        {QStringLiteral("high"), QStringLiteral("High"), QStringLiteral("Keeps about 30 seconds ready.")},
        {QStringLiteral("max"), QStringLiteral("Max"), QStringLiteral("Keeps about 40 seconds ready.")},
        {QStringLiteral("boost"), QStringLiteral("Boost"),
         QStringLiteral("Buffers 45 seconds of music because Vemi refuses to let bad Wi\u2011Fi DJ.")},
    }};
    return kOptions;
}

// The match is case-sensitive: "max" gives "Max", but a stored "MAX" or an empty id falls through
// to "Normal".
QString currentProfileLabel(const std::array<ProfileOption, 4> &options, const QString &id) {
    for (const auto &option : options)
        if (option.id == id) return option.label;
    return QStringLiteral("Normal");
}

// An id that is set but not in the list reads "Unavailable", which includes an empty channel list.
// With duplicate ids the first channel wins.
QString autoPlaySummary(const QString &storedId, const QList<Channel> &channels) {
    if (storedId.isEmpty()) return QStringLiteral("Off");
    for (const Channel &channel : channels) {
        if (channel.id != storedId) continue;
        if (app::LogoCache::isMusicChoice(channel.name)) return app::LogoCache::mcDisplayName(channel.name);
        return channel.name;
    }
    return QStringLiteral("Unavailable");
}

// Levels are compared in lower case only, so "Error" comes out faint, as does any unlisted or
// empty level.
LevelTint levelTint(const QString &level) {
    if (level == u"error" || level == u"fatal" || level == u"wtf") return LevelTint::coral;
    if (level == u"warn" || level == u"warning") return LevelTint::amber;
    return LevelTint::faint;
}

QString entryCountText(qsizetype count) {
    return plural("", count, " entry", " entries");
}

// The suffix carries the rest of the sentence, so 1 gives "Sent 1 log line. Thank you!".
QString sentLinesText(int count) {
    return plural("Sent ", count, " log line. Thank you!", " log lines. Thank you!");
}

// authState is a bare number, so these cases must follow the numbering of whoever supplies it;
// renumbering there would change the texts without a compile error.
QString plexProgressText(int authState) {
    switch (authState) {
    case 1:
        return QStringLiteral("Connecting\u2026");
    case 2:
        return QStringLiteral("Waiting for browser authorization\u2026");
    case 3:
        return QStringLiteral("Finding your server\u2026");
    default:
        return {};
    }
}

} // namespace marlune::settings
