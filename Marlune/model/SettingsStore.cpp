/*
 * Keeps the app's settings in memory and mirrors them to a cloud store and a local one. At start
 * the cloud copy wins, then the local one, then blank settings; later cloud changes are decoded
 * and applied through the event loop. Saving updates memory first and then writes both stores.
 * Whenever settings are loaded or saved, the theme is applied and the log's list of texts to
 * redact is rebuilt from them and the Plex token, which arrives separately from the secret store.
 */
#include "Marlune/model/SettingsStore.h"

#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/Theme.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/SecretStore.h"

#include <QPointer>
#include <QUrl>

namespace marlune::app {

namespace {

const QString kSettingsKey = QLatin1String(SettingsStore::kKey);

void addPlain(QStringList &list, const QString &value) {
    const QString trimmed = value.trimmed();
    if (!trimmed.isEmpty()) list << trimmed;
}

// Lists the host beside the full address, so a log line that mentions only the host is covered
// too: "nas:8080" adds "nas:8080" and "nas".
void addURL(QStringList &list, const QString &value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) return;
    list << trimmed;
    // Without a scheme, QUrl would not find the host: in "nas:8080" it could take "nas" for the
    // scheme.
    const QString withScheme = trimmed.contains(u"://") ? trimmed : u"http://" + trimmed;
    const QUrl url(withScheme, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty()) list << url.host();
}

// A playlist needs only its address, and an address that names one counts as a playlist whatever
// the chosen type. Other sources need server, user and password.
bool hasSource(SourceType type, const QString &server, const QString &user, const QString &pass) {
    if (type == SourceType::m3u || isPlaylistURL(server)) return !server.isEmpty();
    return !server.isEmpty() && !user.isEmpty() && !pass.isEmpty();
}

} // namespace

SettingsStore::SettingsStore(CloudKeyValueStore &cloud, UserDefaults &defaults, SecretStore *secrets,
                             QObject *parent)
    : QObject(parent), cloud_(cloud), defaults_(defaults), secrets_(secrets) {
    const auto cloudBytes = cloud_.data(kSettingsKey);
    std::optional<AppSettings> loaded = cloudBytes ? decode<AppSettings>(*cloudBytes) : std::nullopt;
    if (!loaded) {
        if (const auto localBytes = defaults_.data(kSettingsKey)) {
            loaded = decode<AppSettings>(*localBytes);
            // Copied byte for byte; an unreadable cloud copy is replaced by the readable local one.
            if (loaded) cloud_.setData(kSettingsKey, *localBytes);
        }
    }
    settings_ = loaded.value_or(AppSettings(QString(), QString(), QString()));

    // Connected before synchronize, so a change reported as a result of that call is not missed.
    connect(&cloud_, &CloudKeyValueStore::changedExternally, this,
            [this](const QStringList &) { reloadFromCloud(); });
    cloud_.synchronize();
    applyStoredTheme();
    updateRedactions();
    refreshPlexToken();
}

void SettingsStore::applyStoredTheme() {
    // An unknown stored theme value falls back to light.
    applyTheme(themeFromRawValue(settings_.appTheme).value_or(AppTheme::light));
}

void SettingsStore::setSettings(AppSettings settings) {
    // Changes memory only. Listeners are told before the theme is applied, and the redaction list
    // is left to save and reloadFromCloud.
    settings_ = std::move(settings);
    Q_EMIT settingsChanged();
    applyStoredTheme();
}

void SettingsStore::save(AppSettings settings) {
    setSettings(std::move(settings));
    // Encodes the member, because the argument has been moved from. Both stores receive the same
    // bytes.
    const QByteArray bytes = encode(settings_);
    cloud_.setData(kSettingsKey, bytes);
    cloud_.synchronize();
    defaults_.setData(kSettingsKey, bytes);
    updateRedactions();
}

void SettingsStore::reloadFromCloud() {
    const auto bytes = cloud_.data(kSettingsKey);
    // A missing or unreadable cloud copy leaves the current settings in place.
    if (!bytes) return;
    auto decoded = decode<AppSettings>(*bytes);
    if (!decoded) return;
    const QPointer<SettingsStore> self(this);
    // The change is applied later from the event loop, not inside the cloud store's signal. The
    // guard covers the store being destroyed before then.
    QMetaObject::invokeMethod(
        this,
        [self, value = std::move(*decoded)]() mutable {
            if (!self) return;
            self->setSettings(std::move(value));
            self->updateRedactions();
        },
        Qt::QueuedConnection);
}

QStringList SettingsStore::redactionSecrets() const {
    const AppSettings &s = settings_;
    QStringList list;
    // Both sources are listed whichever is active, since either may have been in use when a
    // message was logged.
    addURL(list, s.serverUrl);
    addPlain(list, s.username);
    addPlain(list, s.password);
    addURL(list, s.secondaryServerUrl);
    addPlain(list, s.secondaryUsername);
    addPlain(list, s.secondaryPassword);
    addURL(list, s.marluneServerUrl);
    addPlain(list, s.marluneServerUser);
    addPlain(list, s.marluneServerPass);
    for (const auto &p : s.customPlaylists)
        addURL(list, p.url);
    for (const auto &c : s.customStations)
        addURL(list, c.url);
    addPlain(list, plexToken_);
    return list;
}

void SettingsStore::updateRedactions() {
    ErrorLog::setRedactionSecrets(redactionSecrets());
}

void SettingsStore::refreshPlexToken() {
    if (!secrets_) return;
    const QPointer<SettingsStore> self(this);
    // The answer may come after construction; until then the list lacks the token. A missing token
    // counts as empty, so one that has been removed also leaves the list.
    secrets_->read(QLatin1String(kPlexTokenSecret)).then([self](std::optional<QString> token) {
        if (!self) return;
        const QString value = token.value_or(QString());
        if (value == self->plexToken_) return;
        self->plexToken_ = value;
        self->updateRedactions();
    });
}

bool SettingsStore::hasPrimarySource() const {
    return hasSource(settings_.primarySourceType, settings_.serverUrl, settings_.username,
                     settings_.password);
}

bool SettingsStore::hasSecondarySource() const {
    return hasSource(settings_.secondarySourceType, settings_.secondaryServerUrl, settings_.secondaryUsername,
                     settings_.secondaryPassword);
}

AppSettings SettingsStore::activeSourceSettings() const {
    // A secondary source that is switched on but incomplete falls back to the primary one.
    if (!settings_.useSecondary || !hasSecondarySource()) return settings_;
    AppSettings active = settings_;
    // The secondary source is copied into the primary fields, so callers read one set of fields
    // whichever source is active.
    active.serverUrl = settings_.secondaryServerUrl;
    active.username = settings_.secondaryUsername;
    active.password = settings_.secondaryPassword;
    // A secondary address ending in ".m3u" becomes an m3u source even when its stored type says
    // otherwise, matching the test in hasSource.
    active.primarySourceType =
        settings_.secondarySourceType == SourceType::m3u || isPlaylistURL(settings_.secondaryServerUrl)
            ? SourceType::m3u
            : SourceType::xtreamCodes;
    return active;
}

} // namespace marlune::app

#include "moc_SettingsStore.cpp"
