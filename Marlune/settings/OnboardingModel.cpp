/*
 * Drives the setup wizard: it holds the entered provider details, runs their connection tests and
 * walks through the steps. An edit that changes a provider's details first resets that provider's
 * test, so a result belongs to the entries on screen. The last page derives its state from the
 * primary test alone, and advance() uses it to choose between finishing and asking first.
 * Finishing merges the entries into the stored settings, saves them and then emits done. The
 * section names bypass the entries and go straight to the user defaults.
 */
#include "Marlune/settings/OnboardingModel.h"

#include "Marlune/model/Records.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/settings/LayoutRules.h"

namespace marlune::settings {

namespace {
// Any number other than 1 counts as the provider API, so a stray value from the interface still
// gives a valid type.
SourceType sourceType(int value) {
    return value == 1 ? SourceType::m3u : SourceType::xtreamCodes;
}
} // namespace

// Both checks report through formChanged, the notify signal of the test texts, the test buttons
// and the last page's state.
OnboardingModel::OnboardingModel(Dependencies deps, bool closable, QObject *parent)
    : QObject(parent), deps_(deps), closable_(closable), primaryTest_([this] { Q_EMIT formChanged(); }),
      secondaryTest_([this] { Q_EMIT formChanged(); }) {
    // The entries are a copy taken once. Later edits stay in it until finish(), so leaving the
    // wizard early drops them.
    entries_ = wizardEntriesFrom(deps_.settings.settings(), deps_.settings.hasSecondarySource());
    connect(&deps_.defaults, &app::KeyValueFile::changed, this, [this](const QString &key) {
        if (key == QLatin1String(kSatelliteNameKey) || key == QLatin1String(kMusicNameKey))
            Q_EMIT namesChanged();
    });
}

// Gives nothing only at the end of the wizard, which advance() takes as the request to finish. The
// backup provider's page is visited only when it was asked for: from SecondaryPrompt the next step
// is Secondary with it and Names without.
std::optional<OnboardingModel::Step> OnboardingModel::nextStep(Step step, bool includeSecondary) {
    switch (step) {
    case Welcome:
        return SourceTypeStep;
    case SourceTypeStep:
        return Primary;
    case Primary:
        return SecondaryPrompt;
    case SecondaryPrompt:
        return includeSecondary ? Secondary : Names;
    case Secondary:
        return Names;
    case Names:
        return Custom;
    case Custom:
        return Done;
    case Done:
        return std::nullopt;
    }
    return std::nullopt;
}

// Mirrors nextStep, so Names leads back to SecondaryPrompt when the backup page was passed over.
// Done gives nothing here because goBack() picks its target itself.
std::optional<OnboardingModel::Step> OnboardingModel::previousStep(Step step, bool includeSecondary) {
    switch (step) {
    case Welcome:
    case Done:
        return std::nullopt;
    case SourceTypeStep:
        return Welcome;
    case Primary:
        return SourceTypeStep;
    case SecondaryPrompt:
        return Primary;
    case Secondary:
        return SecondaryPrompt;
    case Names:
        return includeSecondary ? Secondary : SecondaryPrompt;
    case Custom:
        return Names;
    }
    return std::nullopt;
}

QString OnboardingModel::stepText() const {
    // Steps count from 0, so Welcome shows "Step 1 of 8". The total is fixed: without a backup
    // provider the text goes from "Step 4 of 8" straight to "Step 6 of 8".
    return QStringLiteral("Step %1 of %2").arg(int(step_) + 1).arg(kStepCount);
}

// The last page keeps Back while it has something to mend.
bool OnboardingModel::canGoBack() const {
    if (step_ == Done) return doneState() != u"ready";
    return step_ != Welcome;
}
QString OnboardingModel::backButtonTitle() const {
    return step_ == Done ? QStringLiteral("Edit Details") : QStringLiteral("Back");
}

bool OnboardingModel::showsSkip() const {
    return step_ == SecondaryPrompt || step_ == Custom;
}

QString OnboardingModel::primaryButtonTitle() const {
    if (step_ == Welcome) return QStringLiteral("Get Started");
    if (step_ == Done) return QStringLiteral("Start Listening");
    return QStringLiteral("Continue");
}

// Only the two pages with provider details can hold the user up, and they ask for complete fields,
// not for a passed test. advance() checks this again, so it holds for callers other than the
// button too.
bool OnboardingModel::primaryButtonEnabled() const {
    if (step_ == Primary) return primaryFieldsComplete();
    if (step_ == Secondary) return secondaryFieldsComplete();
    return true;
}

// Skips equal values, so a binding that writes back what it has just read does not set off another
// round of signals.
template <class T> void OnboardingModel::assign(T &field, const T &value) {
    if (field == value) return;
    field = value;
    Q_EMIT formChanged();
}

void OnboardingModel::setPrimarySourceType(int type) {
    // The comparison comes before the reset, so choosing the type already set keeps a finished
    // test result.
    if (entries_.primarySourceType == sourceType(type)) return;
    primaryTest_.reset();
    assign(entries_.primarySourceType, sourceType(type));
}

void OnboardingModel::setPrimaryUrl(const QString &text) {
    if (entries_.primaryUrl == text) return;
    primaryTest_.reset();
    entries_.primaryUrl = text;
    // The switch goes one way: a playlist address turns the provider API into M3U, but no address
    // turns M3U back. Address and type are both set before the single signal, so bindings never
    // see the new address with the old type.
    if (entries_.primarySourceType == SourceType::xtreamCodes && app::isPlaylistURL(text))
        entries_.primarySourceType = SourceType::m3u;
    Q_EMIT formChanged();
}

void OnboardingModel::setPrimaryUser(const QString &text) {
    // The test is reset before the new value is stored, and only when the value differs, so no
    // result outlives the details it was made for.
    if (entries_.primaryUser != text) primaryTest_.reset();
    assign(entries_.primaryUser, text);
}

void OnboardingModel::setPrimaryPass(const QString &text) {
    if (entries_.primaryPass != text) primaryTest_.reset();
    assign(entries_.primaryPass, text);
}

void OnboardingModel::setIncludeSecondary(bool on) {
    // No test is reset here, since the details themselves stay as they are. Turning the backup off
    // and on again brings back what was typed.
    assign(entries_.includeSecondary, on);
}

void OnboardingModel::setSecondarySourceType(int type) {
    if (entries_.secondarySourceType == sourceType(type)) return;
    secondaryTest_.reset();
    assign(entries_.secondarySourceType, sourceType(type));
}

void OnboardingModel::setSecondaryUrl(const QString &text) {
    if (entries_.secondaryUrl == text) return;
    secondaryTest_.reset();
    entries_.secondaryUrl = text;
    // Follows the same one-way rule as the primary address, but touches only the backup provider's
    // type and test.
    if (entries_.secondarySourceType == SourceType::xtreamCodes && app::isPlaylistURL(text))
        entries_.secondarySourceType = SourceType::m3u;
    Q_EMIT formChanged();
}

void OnboardingModel::setSecondaryUser(const QString &text) {
    if (entries_.secondaryUser != text) secondaryTest_.reset();
    assign(entries_.secondaryUser, text);
}

void OnboardingModel::setSecondaryPass(const QString &text) {
    if (entries_.secondaryPass != text) secondaryTest_.reset();
    assign(entries_.secondaryPass, text);
}

bool OnboardingModel::primaryFieldsComplete() const {
    return formComplete(entries_.primarySourceType, entries_.primaryUrl, entries_.primaryUser,
                        entries_.primaryPass);
}

bool OnboardingModel::secondaryFieldsComplete() const {
    return formComplete(entries_.secondarySourceType, entries_.secondaryUrl, entries_.secondaryUser,
                        entries_.secondaryPass);
}

bool OnboardingModel::primaryTestEnabled() const {
    // A running test disables its own button, and runPrimaryTest() asks the same question, so a
    // second press cannot start another run.
    return primaryFieldsComplete() && primaryTest().state != TestStatus::State::testing;
}

bool OnboardingModel::secondaryTestEnabled() const {
    return secondaryFieldsComplete() && secondaryTest().state != TestStatus::State::testing;
}

QString OnboardingModel::text(const char *key) const {
    const auto value = deps_.defaults.value(QLatin1String(key));
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

void OnboardingModel::setText(const char *key, const QString &value) {
    // An absent key reads as "" as well, so it takes the contains test to let an empty name be
    // stored for the first time.
    if (deps_.defaults.contains(QLatin1String(key)) && text(key) == value) return;
    deps_.defaults.setValue(QLatin1String(key), value.toStdString());
}

QString OnboardingModel::satelliteNameRaw() const {
    return text(kSatelliteNameKey);
}
QString OnboardingModel::musicNameRaw() const {
    return text(kMusicNameKey);
}
void OnboardingModel::setSatelliteNameRaw(const QString &t) {
    setText(kSatelliteNameKey, t);
}
void OnboardingModel::setMusicNameRaw(const QString &t) {
    setText(kMusicNameKey, t);
}

void OnboardingModel::advance() {
    // The button's rule is checked here as well, so a call from elsewhere, such as a key press,
    // cannot get past incomplete fields.
    if (!primaryButtonEnabled()) return;
    const auto next = nextStep(step_, entries_.includeSecondary);
    if (!next) {
        // Done is the only step without a next one. A passed primary test finishes at once;
        // otherwise only the confirmation is opened, and confirmFinish() does the rest.
        if (doneState() == u"ready")
            finish();
        else
            setConfirmingFinish(true);
        return;
    }
    step_ = *next;
    Q_EMIT stepChanged();
    // canGoBack and primaryButtonEnabled depend on the step but are announced by formChanged, so a
    // change of step has to emit both signals.
    Q_EMIT formChanged();
}

void OnboardingModel::goBack() {
    if (!canGoBack()) return;
    // The question belongs to the last page. Left set, it would still be open on the page the user
    // goes back to.
    setConfirmingFinish(false);
    // From the last page, back to where the provider is entered and tested.
    const auto previous =
        step_ == Done ? std::optional(Primary) : previousStep(step_, entries_.includeSecondary);
    if (!previous) return;
    step_ = *previous;
    Q_EMIT stepChanged();
    Q_EMIT formChanged();
}

// A wizard that is not closable ignores the request, whatever the interface offers.
void OnboardingModel::close() {
    if (closable_) Q_EMIT closeRequested();
}

void OnboardingModel::runPrimaryTest() {
    if (!primaryTestEnabled()) return;
    // The test gets the entries as they are at this moment. A later edit resets the check, so the
    // result cannot be taken for the edited details.
    primaryTest_.run(testProviderConnection(deps_.http, entries_.primarySourceType, entries_.primaryUrl,
                                            entries_.primaryUser, entries_.primaryPass, TestWording::wizard));
}

void OnboardingModel::runSecondaryTest() {
    if (!secondaryTestEnabled()) return;
    secondaryTest_.run(testProviderConnection(deps_.http, entries_.secondarySourceType, entries_.secondaryUrl,
                                              entries_.secondaryUser, entries_.secondaryPass,
                                              TestWording::wizard));
}

void OnboardingModel::applyPrimaryFix() {
    // This has to be a copy: primaryTest() returns a reference into the check, and the setters
    // below reset that check while the fix and its address are still being read.
    const TestStatus status = primaryTest();
    if (status.fix == TestStatus::Fix::addScheme) setPrimaryUrl(status.fixedUrl);
    // The copy still holds the original fix, so one call applies one fix at most. The setter has
    // also cleared the failed result, so the mended details count as untested until the test is
    // run again.
    if (status.fix == TestStatus::Fix::switchToM3U) setPrimarySourceType(int(SourceType::m3u));
}

void OnboardingModel::applySecondaryFix() {
    const TestStatus status = secondaryTest();
    if (status.fix == TestStatus::Fix::addScheme) setSecondaryUrl(status.fixedUrl);
    if (status.fix == TestStatus::Fix::switchToM3U) setSecondarySourceType(int(SourceType::m3u));
}

// Looks at the primary provider only; a failed or missing backup test does not hold back the
// finish. A test still running counts as "untested", and the state moves on by itself when the
// result arrives.
QString OnboardingModel::doneState() const {
    switch (primaryTest().state) {
    case TestStatus::State::ok:
        return QStringLiteral("ready");
    case TestStatus::State::fail:
        return QStringLiteral("failed");
    case TestStatus::State::idle:
    case TestStatus::State::testing:
        break;
    }
    return QStringLiteral("untested");
}

QString OnboardingModel::doneTitle() const {
    const QString state = doneState();
    if (state == u"ready") return QStringLiteral("You're all set");
    if (state == u"failed") return QStringLiteral("Your provider isn't working yet");
    return QStringLiteral("Your provider hasn't been tested");
}

QString OnboardingModel::doneFailure() const {
    // The failure text is shown only for a failed test, so the messages of other states do not
    // appear as errors.
    return doneState() == u"failed" ? primaryTest().text : QString();
}

QString OnboardingModel::doneExplanation() const {
    const QString state = doneState();
    if (state == u"failed")
        return QStringLiteral("Go back to change the details and test them again, or start now and fix "
                              "them anytime in Settings > Sources.");
    if (state == u"untested")
        return QStringLiteral("Go back and press Test Connection to check your details, or start now and fix "
                              "them anytime in Settings > Sources if the channels don't load.");
    return {};
}

QString OnboardingModel::confirmTitle() const {
    // This is read only when the state is not "ready", so everything but "failed" can share the
    // untested wording.
    return doneState() == u"failed" ? QStringLiteral("Start without a working provider?")
                                    : QStringLiteral("Start with untested details?");
}

QString OnboardingModel::confirmText() const {
    return QStringLiteral("Your channels won't load until the provider works. You can fix it anytime in "
                          "Settings > Sources.");
}

void OnboardingModel::setConfirmingFinish(bool on) {
    if (confirmingFinish_ == on) return;
    confirmingFinish_ = on;
    Q_EMIT confirmingFinishChanged();
}

void OnboardingModel::confirmFinish() {
    // Takes effect only while the question is open on the last page. A repeated call finds the
    // flag already cleared and does not save twice.
    if (!confirmingFinish_ || step_ != Done) return;
    setConfirmingFinish(false);
    finish();
}

void OnboardingModel::cancelFinish() {
    setConfirmingFinish(false);
}

QString OnboardingModel::urlPlaceholder(int type) {
    return type == 1 ? QStringLiteral("Playlist URL") : QStringLiteral("Server URL");
}

QString OnboardingModel::doneHint(bool daylightLook) {
    if (daylightLook)
        return QStringLiteral(
            "Click a channel to start playing. Click \u2022\u2022\u2022 and choose Add to Favorites: they "
            "show in Favorites, and the same menu moves them up or down.");
    return QStringLiteral(
        "Click a channel to start playing. Star the ones you love: they show in the Favorites "
        "tab, and right-clicking one moves it up or down.");
}

void OnboardingModel::finish() {
    // The stored settings are read again here rather than kept from the start, so the entries are
    // merged into their current state. Saving comes before done, because listeners go on to use
    // what was saved.
    deps_.settings.save(settingsForWizardFinish(deps_.settings.settings(), entries_));
    Q_EMIT done();
}

} // namespace marlune::settings

#include "moc_OnboardingModel.cpp"
