/*
 * Applies settings changes to the stores and to the window state. Changes arrive in two ways: the
 * store's settingsChanged signal, which updates the onboarding flag and the personal server, and
 * direct calls from the views, which reload channels or open and close sheets. The personal server
 * is left alone until start has run.
 */
#include "Marlune/app/SettingsReactions.h"

#include "Marlune/app/WindowState.h"
#include "Marlune/library/MarluneServerStore.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/sources/ChannelStore.h"
#include "Marlune/sources/CustomStore.h"

#include <QPointer>

namespace marlune::app {

SettingsReactions::SettingsReactions(Stores stores, QObject *parent)
    : QObject(parent), stores_(stores), closable_(stores.settings.hasPrimarySource()) {
    connect(&stores_.settings, &SettingsStore::settingsChanged, this, &SettingsReactions::settingsChanged);
}

// Login texts u, n, p with flags true and false give u, n, p, 1, 0 joined by the separator. The
// separator keeps "ab" and "c" apart from "a" and "bc", which would otherwise join to the same
// key.
QString SettingsReactions::serverSettingsKey(const AppSettings &s) {
    const QChar separator(0x1F);
    return s.marluneServerUrl + separator + s.marluneServerUser + separator + s.marluneServerPass +
           separator + (s.marluneStripTrackNumbers ? u'1' : u'0') + separator +
           (s.marluneSimplifyGenres ? u'1' : u'0');
}

void SettingsReactions::start() {
    if (started_) return;
    started_ = true;
    // The key is remembered before the settings are applied, so a later signal with the same five
    // values does nothing.
    serverKey_ = serverSettingsKey(stores_.settings.settings());
    applyServerSettings();
}

void SettingsReactions::applyServerSettings() {
    const AppSettings &s = stores_.settings.settings();
    stores_.marlune.configure(s.marluneServerUrl, s.marluneServerUser, s.marluneServerPass);
    // Raises the generation once more when a flag differs; equal flags change nothing.
    stores_.marlune.applyLibraryFlags(s.marluneStripTrackNumbers, s.marluneSimplifyGenres);
}

void SettingsReactions::settingsChanged() {
    const bool closable = stores_.settings.hasPrimarySource();
    // Handled before the started_ check, so the onboarding flag follows the settings even before
    // start.
    if (closable != closable_) {
        closable_ = closable;
        Q_EMIT onboardingClosableChanged();
    }
    if (!started_) return;
    QString key = serverSettingsKey(stores_.settings.settings());
    if (key == serverKey_) return;
    serverKey_ = std::move(key);
    applyServerSettings();
}

void SettingsReactions::settingsSaved() {
    // Two independent reloads; each store reports its own failures.
    stores_.channels.reload();
    stores_.custom.load();
}

void SettingsReactions::replayOnboarding() {
    stores_.state.setShowSettings(false);
    // The state and clock are parameters, not captures: a coroutine keeps its parameters across
    // the wait, while this temporary lambda is destroyed at once. The clock is held by reference
    // and must outlive the wait.
    [](QPointer<WindowState> state, Clock &clock) -> QCoro::Task<> {
        co_await clock.sleepFor(kOnboardingAfterSettings);
        if (state) state->setShowOnboarding(true);
    }(&stores_.state, stores_.clock);
}

void SettingsReactions::settingsSheetClosed() {
    stores_.state.setSettingsAtMarlune(false);
    stores_.state.setSettingsAtPlex(false);
}

void SettingsReactions::onboardingDone() {
    stores_.state.setShowOnboarding(false);
    stores_.channels.load();
}

bool SettingsReactions::onboardingClosable() const {
    return closable_;
}

void SettingsReactions::closeOnboarding() {
    if (closable_) stores_.state.setShowOnboarding(false);
}

void SettingsReactions::toggleSecondaryServer() {
    AppSettings settings = stores_.settings.settings();
    settings.useSecondary = !settings.useSecondary;
    // Saved before the reload. useSecondary is not part of the server key, so this switch alone
    // does not reconfigure the personal server.
    stores_.settings.save(settings);
    stores_.channels.reload();
}

} // namespace marlune::app

#include "moc_SettingsReactions.cpp"
