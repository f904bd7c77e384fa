/*
 * Builds the presenters when a sheet opens and lets them go when it closes. The five settings
 * presenters live and die as one group, with settings_ telling whether the group exists; the
 * wizard's presenter is handled separately. Each change of pointers is finished before its changed
 * signal goes out, and presenters' requests are passed on as this object's own signals.
 */
#include "Marlune/settings/SettingsSheets.h"

#include "Marlune/model/SettingsStore.h"
#include "Marlune/settings/AppIconPicker.h"
#include "Marlune/settings/DisconnectLogModel.h"
#include "Marlune/settings/LayoutSettings.h"
#include "Marlune/settings/OnboardingModel.h"
#include "Marlune/settings/SettingsViewModel.h"

namespace marlune::settings {

namespace {

// Bindings may still read the old object while the sheet tears down: it goes after this event.
template <class T> void release(QPointer<T> &held) {
    if (T *old = held.data()) {
        // Cleared before the deletion is queued, so the getters already return null when the
        // changed signal makes bindings read again.
        held.clear();
        old->deleteLater();
    }
}

} // namespace

// Dependencies holds references to the stores, logs and HTTP client, so those must outlive this
// object.
SettingsSheets::SettingsSheets(Dependencies deps, QObject *parent)
    : QObject(parent), deps_(std::move(deps)) {}

// Presenters still open are children of this object, and QObject deletes them with it.
SettingsSheets::~SettingsSheets() = default;

SettingsViewModel *SettingsSheets::settings() const {
    return settings_;
}
LayoutSettings *SettingsSheets::layout() const {
    return layout_;
}
AppIconPicker *SettingsSheets::iconPicker() const {
    return iconPicker_;
}
ErrorLogViewModel *SettingsSheets::errorLog() const {
    return errorLog_;
}
DisconnectLogModel *SettingsSheets::disconnectLog() const {
    return disconnectLog_;
}
OnboardingModel *SettingsSheets::onboarding() const {
    return onboarding_;
}

void SettingsSheets::presentSettings() {
    if (settings_) return;
    SettingsViewModel::Dependencies vm{deps_.settings, deps_.http};
    vm.documentsDir = deps_.documentsDir;
    // Calling an empty std::function would throw, so without a provider the list keeps its
    // default.
    if (deps_.availableChannels) vm.availableChannels = deps_.availableChannels();
    vm.fallbackLogin = deps_.fallbackLogin;
    vm.appVersion = deps_.appVersion;
    vm.buildVersion = deps_.buildVersion;
    settings_ = new SettingsViewModel(std::move(vm), this);
    layout_ = new LayoutSettings(deps_.defaults, this);
    iconPicker_ = new AppIconPicker(deps_.defaults, this);
    errorLog_ = new ErrorLogViewModel(deps_.errorLog, deps_.upload, this);
    disconnectLog_ = new DisconnectLogModel(deps_.disconnectLog, QLocale(), this);
    // Signal to signal; the connection ends with its presenter, so reopening the sheet does not
    // deliver saved twice.
    connect(settings_, &SettingsViewModel::saved, this, &SettingsSheets::saved);
    connect(settings_, &SettingsViewModel::dismissRequested, this, &SettingsSheets::settingsDismissRequested);
    // The five properties share this signal, so it waits until all of them are set.
    Q_EMIT settingsChanged();
}

void SettingsSheets::releaseSettings() {
    // A second close finds nothing to release and sends no signal.
    if (!settings_) return;
    release(settings_);
    release(layout_);
    release(iconPicker_);
    release(errorLog_);
    release(disconnectLog_);
    Q_EMIT settingsChanged();
}

void SettingsSheets::presentOnboarding() {
    if (onboarding_) return;
    // Without a primary source the wizard is the only way in: it offers no Close.
    const bool closable = deps_.settings.hasPrimarySource();
    // closable is fixed here; a source saved while the wizard is open does not change it.
    onboarding_ = new OnboardingModel({deps_.settings, deps_.http, deps_.defaults}, closable, this);
    connect(onboarding_, &OnboardingModel::done, this, &SettingsSheets::onboardingDone);
    connect(onboarding_, &OnboardingModel::closeRequested, this, &SettingsSheets::onboardingCloseRequested);
    Q_EMIT onboardingChanged();
}

void SettingsSheets::releaseOnboarding() {
    if (!onboarding_) return;
    release(onboarding_);
    Q_EMIT onboardingChanged();
}

void SettingsSheets::welcomeTour() {
    Q_EMIT welcomeTourRequested();
}

} // namespace marlune::settings

#include "moc_SettingsSheets.cpp"
