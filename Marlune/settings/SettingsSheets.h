#pragma once
// The presenters behind the main window's two sheets, made fresh each time a sheet's content is
// built and released when it closes: the settings window's (SettingsViewModel, LayoutSettings,
// AppIconPicker, ErrorLogViewModel, DisconnectLogModel) and the setup wizard's (OnboardingModel).
// A fresh settings presentation reloads the working copies and takes the channel list of that
// moment; the wizard may be closed only when a primary source exists as it opens. What the sheets
// ask of the window arrives as this object's signals; the window controller reacts to them.
// Main thread only.
//
//   SettingsSheets sheets({settingsStore, http, defaults, disconnectLog, ErrorLog::shared(), upload,
//                          [&] { return allChannels(); }});
//   connect(&sheets, &SettingsSheets::saved, reactions, &SettingsReactions::settingsSaved);
//   sheets.presentSettings();   // the view binds to sheets.settings, sheets.layout, ...

#include "Marlune/library/MrlServerAccess.h"
#include "Marlune/model/Records.h"
#include "Marlune/settings/ErrorLogViewModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace marlune::app {
class DisconnectLog;
class ErrorLog;
class HttpClient;
class KeyValueFile;
class SettingsStore;
} // namespace marlune::app

namespace marlune::settings {

class AppIconPicker;
class DisconnectLogModel;
class LayoutSettings;
class OnboardingModel;
class SettingsViewModel;

class SettingsSheets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window controller")
    Q_MOC_INCLUDE("Marlune/settings/AppIconPicker.h")
    Q_MOC_INCLUDE("Marlune/settings/DisconnectLogModel.h")
    Q_MOC_INCLUDE("Marlune/settings/LayoutSettings.h")
    Q_MOC_INCLUDE("Marlune/settings/OnboardingModel.h")
    Q_MOC_INCLUDE("Marlune/settings/SettingsViewModel.h")
    // The settings window's presenters; null while the settings are not presented.
    Q_PROPERTY(marlune::settings::SettingsViewModel *settings READ settings NOTIFY settingsChanged FINAL)
    Q_PROPERTY(marlune::settings::LayoutSettings *layout READ layout NOTIFY settingsChanged FINAL)
    Q_PROPERTY(marlune::settings::AppIconPicker *iconPicker READ iconPicker NOTIFY settingsChanged FINAL)
    Q_PROPERTY(marlune::settings::ErrorLogViewModel *errorLog READ errorLog NOTIFY settingsChanged FINAL)
    Q_PROPERTY(
        marlune::settings::DisconnectLogModel *disconnectLog READ disconnectLog NOTIFY settingsChanged FINAL)
    // The setup wizard's presenter; null while the wizard is not presented.
    Q_PROPERTY(marlune::settings::OnboardingModel *onboarding READ onboarding NOTIFY onboardingChanged FINAL)
public:
    struct Dependencies {
        app::SettingsStore &settings;
        app::HttpClient &http;
        app::KeyValueFile &defaults; // the standard user defaults
        app::DisconnectLog &disconnectLog;
        app::ErrorLog &errorLog;
        ErrorLogViewModel::Upload upload;
        // Every channel the window knows, read when the settings are presented (the auto-play picker).
        std::function<QList<app::Channel>()> availableChannels;
        // Where picked files are copied; "" means the user's documents folder.
        QString documentsDir = {};
        app::MrlFallbackLogin fallbackLogin = app::MrlFallbackLogin::configured();
        QString appVersion = QStringLiteral("?");
        QString buildVersion = QStringLiteral("?");
    };

    explicit SettingsSheets(Dependencies deps, QObject *parent = nullptr);
    ~SettingsSheets() override;

    SettingsViewModel *settings() const;
    LayoutSettings *layout() const;
    AppIconPicker *iconPicker() const;
    ErrorLogViewModel *errorLog() const;
    DisconnectLogModel *disconnectLog() const;
    OnboardingModel *onboarding() const;

    // The settings sheet's content is being built: new presenters over what is stored now. Calling
    // it while presented changes nothing (the typed edits stay).
    Q_INVOKABLE void presentSettings();
    // The settings sheet closed: its presenters go.
    Q_INVOKABLE void releaseSettings();
    Q_INVOKABLE void presentOnboarding();
    Q_INVOKABLE void releaseOnboarding();
    // The settings window's "Welcome tour" entry.
    Q_INVOKABLE void welcomeTour();

Q_SIGNALS:
    void settingsChanged();
    void onboardingChanged();
    // The settings view saved changed source settings.
    void saved();
    // Cancel, Save or Escape: the settings sheet should close.
    void settingsDismissRequested();
    void welcomeTourRequested();
    // The wizard saved its settings, or its Close was chosen.
    void onboardingDone();
    void onboardingCloseRequested();

private:
    Dependencies deps_;
    QPointer<SettingsViewModel> settings_;
    QPointer<LayoutSettings> layout_;
    QPointer<AppIconPicker> iconPicker_;
    QPointer<ErrorLogViewModel> errorLog_;
    QPointer<DisconnectLogModel> disconnectLog_;
    QPointer<OnboardingModel> onboarding_;
};

} // namespace marlune::settings
