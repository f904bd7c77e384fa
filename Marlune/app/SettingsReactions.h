#pragma once
// How the window follows what the user changes in the settings and the first-run setup: saved
// source settings reload the provider channels and the custom stations; the personal media server
// store follows its five settings through one change key (a changed login and a changed library
// flag each raise its generation); the welcome tour opens 0.35 s after the settings close; the
// secondary-server switch saves and reloads. Main thread only.

#include "Marlune/model/AppSettings.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace marlune::app {

class ChannelStore;
class Clock;
class CustomStore;
class MarluneServerStore;
class SettingsStore;
class WindowState;

class SettingsReactions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the window controller's settings reactions")
    Q_PROPERTY(bool onboardingClosable READ onboardingClosable NOTIFY onboardingClosableChanged FINAL)
public:
    static constexpr std::chrono::milliseconds kOnboardingAfterSettings{350};

    struct Stores {
        SettingsStore &settings;
        ChannelStore &channels;
        CustomStore &custom;
        MarluneServerStore &marlune;
        WindowState &state;
        Clock &clock;
    };
    explicit SettingsReactions(Stores stores, QObject *parent = nullptr);

    // The five personal-server settings joined by U+001F (login texts, then "1"/"0" for each flag).
    static QString serverSettingsKey(const AppSettings &settings);
    // Configures the personal media server store from the settings; then follows the key.
    void start();
    void applyServerSettings();

    // The settings view saved changed source settings.
    Q_INVOKABLE void settingsSaved();
    Q_INVOKABLE void replayOnboarding();
    Q_INVOKABLE void settingsSheetClosed();
    Q_INVOKABLE void onboardingDone();
    Q_INVOKABLE void closeOnboarding();
    // The setup may be closed only once a primary source is configured.
    bool onboardingClosable() const;
    Q_INVOKABLE void toggleSecondaryServer();

Q_SIGNALS:
    void onboardingClosableChanged();

private:
    void settingsChanged();

    Stores stores_;
    bool started_ = false;
    QString serverKey_;
    bool closable_ = false;
};

} // namespace marlune::app
