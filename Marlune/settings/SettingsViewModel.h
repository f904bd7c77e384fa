#pragma once
// The settings window's state and actions: the working copies of the provider, personal server and
// custom-source settings (loaded once per presentation, so coming back from a pushed page keeps
// what was typed), the connection checks, the Save that writes them in one store save, and the
// actions that store at once (removing the secondary provider or a custom source, the personal
// server button, the library switches, the theme, the auto-play channel). One instance per
// presentation of the window; main thread only.
//
//   SettingsViewModel vm({settingsStore, http});          // the window binds to vm
//   connect(&vm, &SettingsViewModel::saved, controller, &...::settingsSaved);
//   connect(&vm, &SettingsViewModel::dismissRequested, sheet, &...::close);

#include "Marlune/library/MrlServerAccess.h"
#include "Marlune/settings/AutoPlayPicker.h"
#include "Marlune/settings/ConnectionTest.h"
#include "Marlune/settings/CustomSourcesModel.h"
#include "Marlune/settings/SettingsRules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace marlune::app {
class HttpClient;
class SettingsStore;
} // namespace marlune::app

namespace marlune::settings {

class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window for each presentation")
    // Working copies (sourceType: 0 provider API, 1 M3U).
    Q_PROPERTY(QString serverUrl READ serverUrl WRITE setServerUrl NOTIFY formChanged FINAL)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY formChanged FINAL)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged FINAL)
    Q_PROPERTY(
        int primarySourceType READ primarySourceType WRITE setPrimarySourceType NOTIFY formChanged FINAL)
    Q_PROPERTY(QString secondaryUrl READ secondaryUrl WRITE setSecondaryUrl NOTIFY formChanged FINAL)
    Q_PROPERTY(
        QString secondaryUsername READ secondaryUsername WRITE setSecondaryUsername NOTIFY formChanged FINAL)
    Q_PROPERTY(
        QString secondaryPassword READ secondaryPassword WRITE setSecondaryPassword NOTIFY formChanged FINAL)
    Q_PROPERTY(int secondarySourceType READ secondarySourceType WRITE setSecondarySourceType NOTIFY
                   formChanged FINAL)
    Q_PROPERTY(bool showSecondary READ showSecondary WRITE setShowSecondary NOTIFY formChanged FINAL)
    Q_PROPERTY(QString marluneUrl READ marluneUrl WRITE setMarluneUrl NOTIFY formChanged FINAL)
    Q_PROPERTY(QString marluneUser READ marluneUser WRITE setMarluneUser NOTIFY formChanged FINAL)
    Q_PROPERTY(QString marlunePass READ marlunePass WRITE setMarlunePass NOTIFY formChanged FINAL)
    // Derived from the form.
    Q_PROPERTY(bool primaryFormComplete READ primaryFormComplete NOTIFY formChanged FINAL)
    Q_PROPERTY(bool secondaryFormComplete READ secondaryFormComplete NOTIFY formChanged FINAL)
    Q_PROPERTY(bool canRemoveSecondary READ canRemoveSecondary NOTIFY formChanged FINAL)
    // Follows the address and the check's status (Save Server is offered again once a check ends).
    Q_PROPERTY(bool marluneSaveEnabled READ marluneSaveEnabled NOTIFY marluneSaveEnabledChanged FINAL)
    Q_PROPERTY(QString marluneSaveTitle READ marluneSaveTitleText NOTIFY statusChanged FINAL)
    // Check statuses: "idle", "testing", "ok", "fail" and the text.
    Q_PROPERTY(QString testState READ testState NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString testText READ testText NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString secondaryTestState READ secondaryTestState NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString secondaryTestText READ secondaryTestText NOTIFY statusChanged FINAL)
    // The button under a failed test that mends the form ("" when the result offers none).
    Q_PROPERTY(QString testFixTitle READ testFixTitleText NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString secondaryTestFixTitle READ secondaryTestFixTitle NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString marluneState READ marluneState NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString marluneText READ marluneText NOTIFY statusChanged FINAL)
    // Custom sources.
    Q_PROPERTY(marlune::settings::CustomSourcesModel *customPlaylists READ customPlaylists CONSTANT FINAL)
    Q_PROPERTY(marlune::settings::CustomSourcesModel *customStations READ customStations CONSTANT FINAL)
    Q_PROPERTY(bool showCustomPlaylists READ showCustomPlaylists WRITE setShowCustomPlaylists NOTIFY
                   customChanged FINAL)
    Q_PROPERTY(bool showCustomStations READ showCustomStations WRITE setShowCustomStations NOTIFY
                   customChanged FINAL)
    Q_PROPERTY(QString newPlaylistName MEMBER newPlaylistName_ NOTIFY customChanged FINAL)
    Q_PROPERTY(QString newPlaylistUrl MEMBER newPlaylistUrl_ NOTIFY customChanged FINAL)
    Q_PROPERTY(QString newStationName MEMBER newStationName_ NOTIFY customChanged FINAL)
    Q_PROPERTY(QString newStationUrl MEMBER newStationUrl_ NOTIFY customChanged FINAL)
    Q_PROPERTY(QString newStationLogo MEMBER newStationLogo_ NOTIFY customChanged FINAL)
    // Why the typed address cannot be added ("" when it can, or while it is empty).
    Q_PROPERTY(QString newPlaylistUrlProblem READ newPlaylistUrlProblem NOTIFY customChanged FINAL)
    Q_PROPERTY(QString newStationUrlProblem READ newStationUrlProblem NOTIFY customChanged FINAL)
    Q_PROPERTY(QString newStationLogoProblem READ newStationLogoProblem NOTIFY customChanged FINAL)
    Q_PROPERTY(bool canAddPlaylist READ canAddPlaylist NOTIFY customChanged FINAL)
    Q_PROPERTY(bool canAddStation READ canAddStation NOTIFY customChanged FINAL)
    // Window.
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged FINAL)
    Q_PROPERTY(QStringList tabTitles READ tabTitles CONSTANT FINAL)
    // Stored values the pages show.
    Q_PROPERTY(
        bool stripTrackNumbers READ stripTrackNumbers WRITE setStripTrackNumbers NOTIFY storeChanged FINAL)
    Q_PROPERTY(bool simplifyGenres READ simplifyGenres WRITE setSimplifyGenres NOTIFY storeChanged FINAL)
    Q_PROPERTY(
        QString autoPlayChannelId READ autoPlayChannelId WRITE setAutoPlayChannelId NOTIFY storeChanged FINAL)
    Q_PROPERTY(QString autoPlaySummary READ autoPlaySummaryText NOTIFY storeChanged FINAL)
    // App page: [{title, symbol, subtitle, selected}] in page order; selected follows the active look.
    Q_PROPERTY(QVariantList themeRows READ themeRows NOTIFY themeChanged FINAL)
    Q_PROPERTY(QString appVersionText READ appVersionText CONSTANT FINAL)
public:
    struct Dependencies {
        app::SettingsStore &settings;
        app::HttpClient &http;
        // Where picked files are copied; "" means the user's documents folder.
        QString documentsDir = {};
        // Every channel the main window knows, offered by the auto-play picker.
        QList<app::Channel> availableChannels = {};
        // The personal server's login for a server without accounts (a setting of the build).
        app::MrlFallbackLogin fallbackLogin = app::MrlFallbackLogin::configured();
        QString appVersion = QStringLiteral("?");
        QString buildVersion = QStringLiteral("?");
    };
    enum Tab { Sources, Layout, Playback, App };
    Q_ENUM(Tab)

    explicit SettingsViewModel(Dependencies deps, QObject *parent = nullptr);
    ~SettingsViewModel() override;

    QString serverUrl() const { return copies_.serverUrl; }
    QString username() const { return copies_.username; }
    QString password() const { return copies_.password; }
    int primarySourceType() const { return int(copies_.primarySourceType); }
    QString secondaryUrl() const { return copies_.secondaryUrl; }
    QString secondaryUsername() const { return copies_.secondaryUsername; }
    QString secondaryPassword() const { return copies_.secondaryPassword; }
    int secondarySourceType() const { return int(copies_.secondarySourceType); }
    bool showSecondary() const { return showSecondary_; }
    QString marluneUrl() const { return copies_.marluneUrl; }
    QString marluneUser() const { return copies_.marluneUser; }
    QString marlunePass() const { return copies_.marlunePass; }
    void setServerUrl(const QString &v);
    void setUsername(const QString &v);
    void setPassword(const QString &v);
    void setPrimarySourceType(int v);
    void setSecondaryUrl(const QString &v);
    void setSecondaryUsername(const QString &v);
    void setSecondaryPassword(const QString &v);
    void setSecondarySourceType(int v);
    void setShowSecondary(bool v);
    void setMarluneUrl(const QString &v);
    void setMarluneUser(const QString &v);
    void setMarlunePass(const QString &v);

    bool primaryFormComplete() const;
    bool secondaryFormComplete() const;
    bool canRemoveSecondary() const;
    bool marluneSaveEnabled() const;
    QString marluneSaveTitleText() const { return marluneSaveTitle(marlune_.status()); }
    QString testState() const { return testStateName(primary_.status().state); }
    QString testText() const { return primary_.status().text; }
    QString secondaryTestState() const { return testStateName(secondary_.status().state); }
    QString secondaryTestText() const { return secondary_.status().text; }
    QString testFixTitleText() const { return testFixTitle(primary_.status()); }
    QString secondaryTestFixTitle() const { return testFixTitle(secondary_.status()); }
    QString marluneState() const { return testStateName(marlune_.status().state); }
    QString marluneText() const { return marlune_.status().text; }
    const TestStatus &testStatus() const { return primary_.status(); }
    const TestStatus &secondaryTestStatus() const { return secondary_.status(); }
    const TestStatus &marluneStatus() const { return marlune_.status(); }

    CustomSourcesModel *customPlaylists() { return &playlists_; }
    CustomSourcesModel *customStations() { return &stations_; }
    bool showCustomPlaylists() const { return showCustomPlaylists_; }
    bool showCustomStations() const { return showCustomStations_; }
    void setShowCustomPlaylists(bool v);
    void setShowCustomStations(bool v);
    QString newPlaylistUrlProblem() const { return customAddressProblem(newPlaylistUrl_); }
    QString newStationUrlProblem() const { return customAddressProblem(newStationUrl_); }
    QString newStationLogoProblem() const { return customAddressProblem(newStationLogo_); }
    bool canAddPlaylist() const;
    bool canAddStation() const;

    int selectedTab() const { return selectedTab_; }
    void setSelectedTab(int tab);
    QStringList tabTitles() const;

    bool stripTrackNumbers() const;
    bool simplifyGenres() const;
    QString autoPlayChannelId() const;
    void setStripTrackNumbers(bool on);
    void setSimplifyGenres(bool on);
    void setAutoPlayChannelId(const QString &id);
    QString autoPlaySummaryText() const;
    // A picker over the available channels whose choice is stored at once.
    Q_INVOKABLE marlune::settings::AutoPlayPicker *makeAutoPlayPicker(const QString &satelliteTitle,
                                                                      const QString &musicTitle);

    QVariantList themeRows() const;
    QString appVersionText() const;

    // The working copies as Save would write them.
    WorkingCopies workingCopies() const;

    // Field titles by source type.
    Q_INVOKABLE static QString urlFieldTitle(int sourceType);
    Q_INVOKABLE static QString plexProgressText(int authState);
    Q_INVOKABLE static QString profileLabel(const QString &kind, const QString &id);

    Q_INVOKABLE void saveAndClose();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void startTest(bool secondary);
    // What the failed test's fix button does: the address with http:// in front, or M3U.
    Q_INVOKABLE void applyTestFix(bool secondary);
    Q_INVOKABLE void toggleSecondary();
    Q_INVOKABLE void removeSecondary();
    Q_INVOKABLE void saveMarluneServer();
    Q_INVOKABLE void openAddPlaylist();
    Q_INVOKABLE void openAddStation();
    Q_INVOKABLE void addCustomPlaylist();
    Q_INVOKABLE void addCustomStation();
    Q_INVOKABLE void removeCustomPlaylist(const QString &id);
    Q_INVOKABLE void removeCustomStation(const QString &id);
    // The picked file's copy goes into the add sheet's field; a failed copy changes nothing.
    Q_INVOKABLE bool importPlaylistFile(const QUrl &picked);
    Q_INVOKABLE bool importStationLogo(const QUrl &picked);
    Q_INVOKABLE void selectTheme(int row);
    // The card the window was opened to show ("marluneServerCard", "plexCard"): scrollRequested
    // fires 350 ms and again 1250 ms after the first call on the Sources tab; later calls do nothing.
    Q_INVOKABLE void requestFocus(bool marluneServer, bool plex);

Q_SIGNALS:
    void formChanged();
    void statusChanged();
    void marluneSaveEnabledChanged();
    void customChanged();
    void selectedTabChanged();
    void storeChanged();
    void themeChanged();
    // onSave: the stored sources changed and the channel lists should reload.
    void saved();
    void dismissRequested();
    void scrollRequested(const QString &target);

private:
    void loadFromStore();
    void saveCustomSources();
    template <class T> void assign(T &field, const T &value, ServiceCheck *check);
    void pushSelectedToStore(AppSettings settings);
    void announceMarluneSaveEnabled();

    Dependencies deps_;
    WorkingCopies copies_;
    bool showSecondary_ = false;
    ServiceCheck primary_;
    ServiceCheck secondary_;
    ServiceCheck marlune_;
    CustomSourcesModel playlists_;
    CustomSourcesModel stations_;
    bool showCustomPlaylists_ = false;
    bool showCustomStations_ = false;
    QString newPlaylistName_, newPlaylistUrl_, newStationName_, newStationUrl_, newStationLogo_;
    int selectedTab_ = Sources;
    bool didFocus_ = false;
    bool marluneSaveEnabled_ = false;
};

} // namespace marlune::settings
