#pragma once
// Owns the user's AppSettings while the app runs. Loads them from the cloud store, else from the
// user defaults (copied to an empty cloud store), else defaults; follows changes another instance
// writes to the cloud store; re-applies the theme on every change; keeps the error log's secrets
// (server URLs and hosts, user names, passwords, playlist/station URLs, the Plex token) current.
// Stored bytes that do not decode are never overwritten until the user saves. Main thread only.

#include "Marlune/model/AppSettings.h"

#include <QObject>
#include <QStringList>

namespace marlune::app {

class CloudKeyValueStore;
class SecretStore;
class UserDefaults;

class SettingsStore : public QObject {
    Q_OBJECT
public:
    static constexpr auto kKey = "appSettings";
    static constexpr auto kPlexTokenSecret = "plexToken";

    // `secrets` may be null (no Plex token in the secret list).
    SettingsStore(CloudKeyValueStore &cloud, UserDefaults &defaults, SecretStore *secrets = nullptr,
                  QObject *parent = nullptr);

    const AppSettings &settings() const { return settings_; }
    // Publishes and re-applies the theme; stores nothing (save() does).
    void setSettings(AppSettings settings);
    void save(AppSettings settings);
    void reloadFromCloud();
    void updateRedactions();
    // The list updateRedactions() hands over, from the current settings (and the Plex token).
    QStringList redactionSecrets() const;

    bool hasPrimarySource() const;
    bool hasSecondarySource() const;
    AppSettings activeSourceSettings() const;

    // Re-reads the Plex token from the secret store, then refreshes the secrets.
    void refreshPlexToken();

Q_SIGNALS:
    void settingsChanged();

private:
    void applyStoredTheme();
    CloudKeyValueStore &cloud_;
    UserDefaults &defaults_;
    SecretStore *secrets_;
    AppSettings settings_;
    QString plexToken_;
};

} // namespace marlune::app
