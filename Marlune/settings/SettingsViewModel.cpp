/*
 * Keeps what the settings window edits apart from what is stored. Typed fields live in copies_,
 * custom playlists and stations in their two models, and workingCopies() joins them when
 * saveAndClose() writes everything together. The other saving actions start from the store's
 * current settings and change their own part, so typed but unsaved provider fields stay out of the
 * store. Three ServiceCheck objects hold the connection results, and editing a field that a result
 * depends on resets it.
 */
#include "Marlune/settings/SettingsViewModel.h"

#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/model/Theme.h"
#include "Marlune/playback/ErrorLogUpload.h"
#include "Marlune/settings/FileImport.h"

#include <QTimer>
#include <QUuid>
#include <QVariantMap>

namespace marlune::settings {

namespace {

// Makes the id of a new custom source, an upper-case UUID without braces. The remove methods find
// a row by this id, so it has to be unique within its list.
QString freshId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Just 1 means M3U; 0 and out-of-range values such as 2 or -1 become xtreamCodes, so no invalid
// enum value reaches copies_.
SourceType sourceType(int value) {
    return value == 1 ? SourceType::m3u : SourceType::xtreamCodes;
}

// Takes the strings by value because a coroutine can outlive the call that started it, and
// references to the caller's locals would then dangle. http stays a reference, so the client must
// outlive the task.
QCoro::Task<TestStatus> checkServerLogin(app::HttpClient &http, QString url, QString user, QString pass,
                                         app::MrlFallbackLogin fallback) {
    const app::MrlLoginResult result = co_await app::MarluneServerStore::testLogin(
        http, std::move(url), std::move(user), std::move(pass), std::move(fallback));
    if (result.failed) co_return TestStatus::fail(u"Couldn't connect: " + result.text.value_or(QString()));
    co_return TestStatus::ok(result.text.value_or(QString()));
}

} // namespace

SettingsViewModel::SettingsViewModel(Dependencies deps, QObject *parent)
    : QObject(parent), deps_(std::move(deps)), primary_([this] { Q_EMIT statusChanged(); }),
      secondary_([this] { Q_EMIT statusChanged(); }), marlune_([this] { Q_EMIT statusChanged(); }) {
    connect(&playlists_, &CustomSourcesModel::countChanged, this, &SettingsViewModel::customChanged);
    connect(&stations_, &CustomSourcesModel::countChanged, this, &SettingsViewModel::customChanged);
    connect(&deps_.settings, &app::SettingsStore::settingsChanged, this, &SettingsViewModel::storeChanged);
    // canRemoveSecondary() reads the store as well as the form, so a store change has to announce
    // the form too. The working copies are not reloaded here, which keeps typed text.
    connect(&deps_.settings, &app::SettingsStore::settingsChanged, this, &SettingsViewModel::formChanged);
    connect(&app::ThemeNotifier::shared(), &app::ThemeNotifier::changed, this,
            &SettingsViewModel::themeChanged);
    connect(this, &SettingsViewModel::formChanged, this, &SettingsViewModel::announceMarluneSaveEnabled);
    connect(this, &SettingsViewModel::statusChanged, this, &SettingsViewModel::announceMarluneSaveEnabled);
    // Runs last so that the formChanged it emits already reaches announceMarluneSaveEnabled(),
    // which sets the cached flag for a stored address.
    loadFromStore();
}

// Compares the computed value with the last one announced and emits on a change alone. Typing a
// second letter into the address leaves it true and emits nothing; clearing the address turns it
// false and emits once.
void SettingsViewModel::announceMarluneSaveEnabled() {
    const bool enabled = marluneSaveEnabled();
    if (enabled == marluneSaveEnabled_) return;
    marluneSaveEnabled_ = enabled;
    Q_EMIT marluneSaveEnabledChanged();
}

SettingsViewModel::~SettingsViewModel() = default;

void SettingsViewModel::loadFromStore() {
    const AppSettings &stored = deps_.settings.settings();
    copies_ = WorkingCopies::from(stored);
    showSecondary_ = deps_.settings.hasSecondarySource();
    // From here on the custom lists are edited in their models; the lists inside copies_ go stale,
    // and workingCopies() replaces them.
    playlists_.setPlaylists(stored.customPlaylists);
    stations_.setStations(stored.customStations);
    Q_EMIT formChanged();
}

// Shared path of the form setters. An equal value returns early, so a binding that writes back
// what it just read causes no signal and keeps the check's result. A real change resets the check
// before formChanged, because a result for the old address or password says nothing about the new
// one. check is null for a field that no connection test uses.
template <class T> void SettingsViewModel::assign(T &field, const T &value, ServiceCheck *check) {
    if (field == value) return;
    field = value;
    if (check) check->reset();
    Q_EMIT formChanged();
}

void SettingsViewModel::setServerUrl(const QString &v) {
    assign(copies_.serverUrl, v, &primary_);
}
void SettingsViewModel::setUsername(const QString &v) {
    assign(copies_.username, v, &primary_);
}
void SettingsViewModel::setPassword(const QString &v) {
    assign(copies_.password, v, &primary_);
}
void SettingsViewModel::setPrimarySourceType(int v) {
    assign(copies_.primarySourceType, sourceType(v), &primary_);
}
void SettingsViewModel::setSecondaryUrl(const QString &v) {
    assign(copies_.secondaryUrl, v, &secondary_);
}
void SettingsViewModel::setSecondaryUsername(const QString &v) {
    assign(copies_.secondaryUsername, v, &secondary_);
}
void SettingsViewModel::setSecondaryPassword(const QString &v) {
    assign(copies_.secondaryPassword, v, &secondary_);
}
void SettingsViewModel::setSecondarySourceType(int v) {
    assign(copies_.secondarySourceType, sourceType(v), &secondary_);
}
void SettingsViewModel::setShowSecondary(bool v) {
    assign(showSecondary_, v, nullptr);
}
void SettingsViewModel::setMarluneUrl(const QString &v) {
    assign(copies_.marluneUrl, v, &marlune_);
}
void SettingsViewModel::setMarluneUser(const QString &v) {
    assign(copies_.marluneUser, v, &marlune_);
}
void SettingsViewModel::setMarlunePass(const QString &v) {
    assign(copies_.marlunePass, v, &marlune_);
}

bool SettingsViewModel::primaryFormComplete() const {
    return formComplete(copies_.primarySourceType, copies_.serverUrl, copies_.username, copies_.password);
}

bool SettingsViewModel::secondaryFormComplete() const {
    return formComplete(copies_.secondarySourceType, copies_.secondaryUrl, copies_.secondaryUsername,
                        copies_.secondaryPassword);
}

// Also true when the fields were emptied by hand while a secondary provider is still stored, so
// that the stored one can be removed.
bool SettingsViewModel::canRemoveSecondary() const {
    return secondaryFormComplete() || deps_.settings.hasSecondarySource();
}

// An address of spaces alone does not count; user name and password are not required. This is
// false while a check runs, and saveMarluneServer() asks it too, so a second check does not start
// over a running one.
bool SettingsViewModel::marluneSaveEnabled() const {
    return !copies_.marluneUrl.trimmed().isEmpty() && marlune_.status().state != TestStatus::State::testing;
}

void SettingsViewModel::setShowCustomPlaylists(bool v) {
    if (showCustomPlaylists_ == v) return;
    showCustomPlaylists_ = v;
    Q_EMIT customChanged();
}

void SettingsViewModel::setShowCustomStations(bool v) {
    if (showCustomStations_ == v) return;
    showCustomStations_ = v;
    Q_EMIT customChanged();
}

bool SettingsViewModel::canAddPlaylist() const {
    return !newPlaylistName_.trimmed().isEmpty() && !newPlaylistUrl_.trimmed().isEmpty() &&
           newPlaylistUrlProblem().isEmpty();
}

// The logo is optional: an empty one reports no problem and passes, while a typed one must be
// acceptable.
bool SettingsViewModel::canAddStation() const {
    return !newStationName_.trimmed().isEmpty() && !newStationUrl_.trimmed().isEmpty() &&
           newStationUrlProblem().isEmpty() && newStationLogoProblem().isEmpty();
}

// Accepts 0 (Sources) to 3 (App); -1, 4 or the current tab changes nothing and emits nothing.
void SettingsViewModel::setSelectedTab(int tab) {
    if (tab < Sources || tab > App || tab == selectedTab_) return;
    selectedTab_ = tab;
    Q_EMIT selectedTabChanged();
}

// The order must match the Tab enum.
QStringList SettingsViewModel::tabTitles() const {
    return {QStringLiteral("Sources"), QStringLiteral("Layout"), QStringLiteral("Playback"),
            QStringLiteral("App")};
}

bool SettingsViewModel::stripTrackNumbers() const {
    return deps_.settings.settings().marluneStripTrackNumbers;
}
bool SettingsViewModel::simplifyGenres() const {
    return deps_.settings.settings().marluneSimplifyGenres;
}
QString SettingsViewModel::autoPlayChannelId() const {
    return deps_.settings.settings().autoPlayChannelId;
}

void SettingsViewModel::pushSelectedToStore(AppSettings settings) {
    deps_.settings.save(std::move(settings));
}

// Works on a copy of the stored settings, not on copies_, so using this switch does not also store
// a half-typed provider address.
void SettingsViewModel::setStripTrackNumbers(bool on) {
    AppSettings s = deps_.settings.settings();
    if (s.marluneStripTrackNumbers == on) return;
    s.marluneStripTrackNumbers = on;
    pushSelectedToStore(std::move(s));
}

void SettingsViewModel::setSimplifyGenres(bool on) {
    AppSettings s = deps_.settings.settings();
    if (s.marluneSimplifyGenres == on) return;
    s.marluneSimplifyGenres = on;
    pushSelectedToStore(std::move(s));
}

void SettingsViewModel::setAutoPlayChannelId(const QString &id) {
    AppSettings s = deps_.settings.settings();
    s.autoPlayChannelId = id;
    pushSelectedToStore(std::move(s)); // saved again even when unchanged: picking is the save
}

QString SettingsViewModel::autoPlaySummaryText() const {
    return autoPlaySummary(autoPlayChannelId(), deps_.availableChannels);
}

// The picker starts on the stored channel id. Its choice goes straight to setAutoPlayChannelId(),
// so it stays stored even after cancel().
AutoPlayPicker *SettingsViewModel::makeAutoPlayPicker(const QString &satelliteTitle,
                                                      const QString &musicTitle) {
    auto *picker =
        new AutoPlayPicker(deps_.availableChannels, autoPlayChannelId(), satelliteTitle, musicTitle, this);
    connect(picker, &AutoPlayPicker::chosen, this, &SettingsViewModel::setAutoPlayChannelId);
    return picker;
}

QVariantList SettingsViewModel::themeRows() const {
    QVariantList rows;
    const AppTheme active = app::currentTheme();
    // The settings:: prefix is needed: plain themeRows() would find this member function first and
    // call itself without end.
    for (const ThemeRow &row : settings::themeRows()) {
        rows.append(QVariantMap{{QStringLiteral("title"), row.title},
                                {QStringLiteral("symbol"), row.symbol},
                                {QStringLiteral("subtitle"), row.subtitle},
                                {QStringLiteral("selected"), row.theme == active}});
    }
    return rows;
}

QString SettingsViewModel::appVersionText() const {
    return app::appVersionString(deps_.appVersion, deps_.buildVersion);
}

WorkingCopies SettingsViewModel::workingCopies() const {
    WorkingCopies c = copies_;
    c.customPlaylists = playlists_.playlists();
    c.customStations = stations_.stations();
    return c;
}

QString SettingsViewModel::urlFieldTitle(int type) {
    return type == 1 ? QStringLiteral("Playlist URL") : QStringLiteral("Server URL");
}

QString SettingsViewModel::plexProgressText(int authState) {
    return settings::plexProgressText(authState);
}

QString SettingsViewModel::profileLabel(const QString &kind, const QString &id) {
    return currentProfileLabel(kind == u"sonos" ? sonosBufferOptions() : bufferProfileOptions(), id);
}

// With an incomplete primary form nothing is stored and the window stays open. The base for the
// save is the store's current settings, not those read at loading, so it includes switches stored
// in the meantime. saved follows the store save, so its listeners can reload the new values, and
// it precedes the request to close.
void SettingsViewModel::saveAndClose() {
    if (!primaryFormComplete()) return;
    deps_.settings.save(settingsForSave(deps_.settings.settings(), workingCopies()));
    Q_EMIT saved();
    Q_EMIT dismissRequested();
}

void SettingsViewModel::cancel() {
    Q_EMIT dismissRequested();
}

// Tests the typed values, not the stored ones, so a login can be tried before Save. An incomplete
// form returns before the check is touched.
void SettingsViewModel::startTest(bool isSecondary) {
    ServiceCheck &check = isSecondary ? secondary_ : primary_;
    const bool complete = isSecondary ? secondaryFormComplete() : primaryFormComplete();
    if (!complete) return;
    const WorkingCopies &c = copies_;
    check.run(isSecondary
                  ? testProviderConnection(deps_.http, c.secondarySourceType, c.secondaryUrl,
                                           c.secondaryUsername, c.secondaryPassword, TestWording::settings)
                  : testProviderConnection(deps_.http, c.primarySourceType, c.serverUrl, c.username,
                                           c.password, TestWording::settings));
}

void SettingsViewModel::applyTestFix(bool isSecondary) {
    // This must be a copy: the setters below reset the check, and a reference into its status
    // could lose fixedUrl.
    const TestStatus status = (isSecondary ? secondary_ : primary_).status();
    if (status.fix == TestStatus::Fix::addScheme) {
        if (isSecondary)
            setSecondaryUrl(status.fixedUrl);
        else
            setServerUrl(status.fixedUrl);
    } else if (status.fix == TestStatus::Fix::switchToM3U) {
        if (isSecondary)
            setSecondarySourceType(int(SourceType::m3u));
        else
            setPrimarySourceType(int(SourceType::m3u));
    }
}

void SettingsViewModel::toggleSecondary() {
    setShowSecondary(!showSecondary_);
}

// Clears the fields directly rather than through the setters, so formChanged is not emitted for a
// half-cleared form. The save starts from the stored settings, so other unsaved edits remain in
// copies_ alone.
void SettingsViewModel::removeSecondary() {
    copies_.secondaryUrl.clear();
    copies_.secondaryUsername.clear();
    copies_.secondaryPassword.clear();
    copies_.secondarySourceType = SourceType::xtreamCodes;
    secondary_.reset();
    showSecondary_ = false;
    deps_.settings.save(withoutSecondary(deps_.settings.settings()));
    Q_EMIT formChanged();
}

// Stores the login first and checks it afterwards, so the server stays stored even when the check
// fails.
void SettingsViewModel::saveMarluneServer() {
    if (!marluneSaveEnabled()) return;
    const QString url = copies_.marluneUrl.trimmed();
    const QString user = copies_.marluneUser.trimmed();
    // Not trimmed, since spaces can be part of a password.
    const QString pass = copies_.marlunePass;
    deps_.settings.save(withMarluneServer(deps_.settings.settings(), url, user, pass));
    marlune_.run(checkServerLogin(deps_.http, url, user, pass, deps_.fallbackLogin));
    Q_EMIT formChanged();
}

void SettingsViewModel::openAddPlaylist() {
    newPlaylistName_.clear();
    newPlaylistUrl_.clear();
    Q_EMIT customChanged();
}

void SettingsViewModel::openAddStation() {
    newStationName_.clear();
    newStationUrl_.clear();
    newStationLogo_.clear();
    Q_EMIT customChanged();
}

// Adds the row to the model alone. It reaches the store with saveAndClose() or the next
// saveCustomSources(), and is lost if cancel() closes the window before either.
void SettingsViewModel::addCustomPlaylist() {
    if (!canAddPlaylist()) return;
    playlists_.append({freshId(), newPlaylistName_.trimmed(), newPlaylistUrl_.trimmed(), QString()});
    showCustomPlaylists_ = true;
    Q_EMIT customChanged();
}

void SettingsViewModel::addCustomStation() {
    if (!canAddStation()) return;
    stations_.append(
        {freshId(), newStationName_.trimmed(), newStationUrl_.trimmed(), newStationLogo_.trimmed()});
    showCustomStations_ = true;
    Q_EMIT customChanged();
}

// Writes both lists as the models hold them now. Removing a playlist therefore also stores a
// station added a moment before, but no typed provider fields.
void SettingsViewModel::saveCustomSources() {
    deps_.settings.save(
        withCustomSources(deps_.settings.settings(), playlists_.playlists(), stations_.stations()));
    Q_EMIT saved();
}

void SettingsViewModel::removeCustomPlaylist(const QString &id) {
    playlists_.removeId(id);
    saveCustomSources();
}

void SettingsViewModel::removeCustomStation(const QString &id) {
    stations_.removeId(id);
    saveCustomSources();
}

// The copy's address takes the place of a typed one, so canAddPlaylist() judges it by the same
// rules.
bool SettingsViewModel::importPlaylistFile(const QUrl &picked) {
    const QString dir = deps_.documentsDir.isEmpty() ? documentsFolder() : deps_.documentsDir;
    const auto url = importPickedFile(picked, dir, QLatin1String(kPlaylistFolder), QStringLiteral("m3u"));
    if (!url) return false;
    newPlaylistUrl_ = *url;
    Q_EMIT customChanged();
    return true;
}

bool SettingsViewModel::importStationLogo(const QUrl &picked) {
    const QString dir = deps_.documentsDir.isEmpty() ? documentsFolder() : deps_.documentsDir;
    const auto url = importPickedFile(picked, dir, QLatin1String(kLogoFolder), QStringLiteral("img"));
    if (!url) return false;
    newStationLogo_ = *url;
    Q_EMIT customChanged();
    return true;
}

// row is an index into the same list that the themeRows property shows. An index outside it is
// ignored, and when themeChoice() returns nothing, nothing is saved.
void SettingsViewModel::selectTheme(int row) {
    const auto &rows = settings::themeRows();
    if (row < 0 || row >= int(rows.size())) return;
    if (auto next = themeChoice(deps_.settings.settings(), rows[row].theme))
        deps_.settings.save(std::move(*next));
}

void SettingsViewModel::requestFocus(bool marluneServer, bool plex) {
    const QString target = marluneServer ? QStringLiteral("marluneServerCard")
                           : plex        ? QStringLiteral("plexCard")
                                         : QString();
    // These cases return before didFocus_ is set, so a call without a target or on another tab
    // does not use up the single focus request.
    if (target.isEmpty() || selectedTab_ != Sources || didFocus_) return;
    didFocus_ = true;
    // QPointer becomes null when the view model is destroyed, which the callbacks test before
    // emitting. The second timer starts inside the first, so it is due 350 + 900 = 1250 ms after
    // the call.
    const QPointer<SettingsViewModel> self(this);
    QTimer::singleShot(350, this, [self, target] {
        if (!self) return;
        Q_EMIT self->scrollRequested(target);
        QTimer::singleShot(900, self, [self, target] {
            if (self) Q_EMIT self->scrollRequested(target);
        });
    });
}

} // namespace marlune::settings

#include "moc_SettingsViewModel.cpp"
