#pragma once
// The setup wizard's state and step machine: eight steps from the welcome page to the finish, the
// provider entries with their connection tests, the optional backup provider, and the final save.
// The entries start from the stored settings (a replay shows what is configured). Nothing is
// stored before the finish except the two section names, which go to the user defaults as they are
// typed. The last page claims success only when the primary provider's test passed for the entries
// as they stand; otherwise it says what failed (or that nothing was tested), keeps Back, and the
// finish asks once for confirmation. One instance per presentation of the wizard; main thread only.
//
//   OnboardingModel wizard({settingsStore, http, defaults}, closable);
//   connect(&wizard, &OnboardingModel::done, ...);      // the settings are saved: load the channels
//   connect(&wizard, &OnboardingModel::closeRequested, ...);

#include "Marlune/settings/ConnectionTest.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace marlune::app {
class HttpClient;
class KeyValueFile;
class SettingsStore;
} // namespace marlune::app

namespace marlune::settings {

class OnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window for each presentation")
    Q_PROPERTY(int step READ step NOTIFY stepChanged FINAL)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT FINAL)
    Q_PROPERTY(QString stepText READ stepText NOTIFY stepChanged FINAL)
    Q_PROPERTY(bool closable READ closable CONSTANT FINAL)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY formChanged FINAL)
    Q_PROPERTY(QString backButtonTitle READ backButtonTitle NOTIFY stepChanged FINAL)
    Q_PROPERTY(bool showsSkip READ showsSkip NOTIFY stepChanged FINAL)
    Q_PROPERTY(QString primaryButtonTitle READ primaryButtonTitle NOTIFY stepChanged FINAL)
    Q_PROPERTY(bool primaryButtonEnabled READ primaryButtonEnabled NOTIFY formChanged FINAL)
    Q_PROPERTY(
        int primarySourceType READ primarySourceType WRITE setPrimarySourceType NOTIFY formChanged FINAL)
    Q_PROPERTY(QString primaryUrl READ primaryUrl WRITE setPrimaryUrl NOTIFY formChanged FINAL)
    Q_PROPERTY(QString primaryUser READ primaryUser WRITE setPrimaryUser NOTIFY formChanged FINAL)
    Q_PROPERTY(QString primaryPass READ primaryPass WRITE setPrimaryPass NOTIFY formChanged FINAL)
    Q_PROPERTY(bool includeSecondary READ includeSecondary WRITE setIncludeSecondary NOTIFY formChanged FINAL)
    Q_PROPERTY(int secondarySourceType READ secondarySourceType WRITE setSecondarySourceType NOTIFY
                   formChanged FINAL)
    Q_PROPERTY(QString secondaryUrl READ secondaryUrl WRITE setSecondaryUrl NOTIFY formChanged FINAL)
    Q_PROPERTY(QString secondaryUser READ secondaryUser WRITE setSecondaryUser NOTIFY formChanged FINAL)
    Q_PROPERTY(QString secondaryPass READ secondaryPass WRITE setSecondaryPass NOTIFY formChanged FINAL)
    Q_PROPERTY(bool primaryFieldsComplete READ primaryFieldsComplete NOTIFY formChanged FINAL)
    Q_PROPERTY(bool secondaryFieldsComplete READ secondaryFieldsComplete NOTIFY formChanged FINAL)
    Q_PROPERTY(bool primaryTestEnabled READ primaryTestEnabled NOTIFY formChanged FINAL)
    Q_PROPERTY(bool secondaryTestEnabled READ secondaryTestEnabled NOTIFY formChanged FINAL)
    Q_PROPERTY(QString primaryTestState READ primaryTestState NOTIFY formChanged FINAL)
    Q_PROPERTY(QString primaryTestText READ primaryTestText NOTIFY formChanged FINAL)
    Q_PROPERTY(QString secondaryTestState READ secondaryTestState NOTIFY formChanged FINAL)
    Q_PROPERTY(QString secondaryTestText READ secondaryTestText NOTIFY formChanged FINAL)
    // The button under a failed test that mends the form ("" when the result offers none).
    Q_PROPERTY(QString primaryTestFixTitle READ primaryTestFixTitle NOTIFY formChanged FINAL)
    Q_PROPERTY(QString secondaryTestFixTitle READ secondaryTestFixTitle NOTIFY formChanged FINAL)
    // The last page: "ready" (the primary test passed), "failed" or "untested", and its texts.
    Q_PROPERTY(QString doneState READ doneState NOTIFY formChanged FINAL)
    Q_PROPERTY(QString doneTitle READ doneTitle NOTIFY formChanged FINAL)
    Q_PROPERTY(QString doneFailure READ doneFailure NOTIFY formChanged FINAL)
    Q_PROPERTY(QString doneExplanation READ doneExplanation NOTIFY formChanged FINAL)
    // The finish waits for "Start Anyway" (or Cancel) while this is set.
    Q_PROPERTY(bool confirmingFinish READ confirmingFinish NOTIFY confirmingFinishChanged FINAL)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY formChanged FINAL)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT FINAL)
    Q_PROPERTY(
        QString satelliteNameRaw READ satelliteNameRaw WRITE setSatelliteNameRaw NOTIFY namesChanged FINAL)
    Q_PROPERTY(QString musicNameRaw READ musicNameRaw WRITE setMusicNameRaw NOTIFY namesChanged FINAL)
public:
    enum Step { Welcome, SourceTypeStep, Primary, SecondaryPrompt, Secondary, Names, Custom, Done };
    Q_ENUM(Step)
    static constexpr int kStepCount = 8;

    struct Dependencies {
        app::SettingsStore &settings;
        app::HttpClient &http;
        app::KeyValueFile &defaults;
    };
    // `closable`: the wizard offers "Close" (a primary source was configured when it opened).
    OnboardingModel(Dependencies deps, bool closable, QObject *parent = nullptr);

    int step() const { return step_; }
    int stepCount() const { return kStepCount; }
    QString stepText() const;
    bool closable() const { return closable_; }
    bool canGoBack() const;
    QString backButtonTitle() const;
    bool showsSkip() const;
    QString primaryButtonTitle() const;
    bool primaryButtonEnabled() const;
    int primarySourceType() const { return int(entries_.primarySourceType); }
    QString primaryUrl() const { return entries_.primaryUrl; }
    QString primaryUser() const { return entries_.primaryUser; }
    QString primaryPass() const { return entries_.primaryPass; }
    bool includeSecondary() const { return entries_.includeSecondary; }
    int secondarySourceType() const { return int(entries_.secondarySourceType); }
    QString secondaryUrl() const { return entries_.secondaryUrl; }
    QString secondaryUser() const { return entries_.secondaryUser; }
    QString secondaryPass() const { return entries_.secondaryPass; }
    void setPrimarySourceType(int type);
    // Stores the text; a playlist address switches a provider-API entry to M3U.
    void setPrimaryUrl(const QString &text);
    void setPrimaryUser(const QString &text);
    void setPrimaryPass(const QString &text);
    void setIncludeSecondary(bool on);
    void setSecondarySourceType(int type);
    void setSecondaryUrl(const QString &text);
    void setSecondaryUser(const QString &text);
    void setSecondaryPass(const QString &text);
    bool primaryFieldsComplete() const;
    bool secondaryFieldsComplete() const;
    bool primaryTestEnabled() const;
    bool secondaryTestEnabled() const;
    const TestStatus &primaryTest() const { return primaryTest_.status(); }
    const TestStatus &secondaryTest() const { return secondaryTest_.status(); }
    QString primaryTestState() const { return testStateName(primaryTest().state); }
    QString primaryTestText() const { return primaryTest().text; }
    QString secondaryTestState() const { return testStateName(secondaryTest().state); }
    QString secondaryTestText() const { return secondaryTest().text; }
    QString primaryTestFixTitle() const { return testFixTitle(primaryTest()); }
    QString secondaryTestFixTitle() const { return testFixTitle(secondaryTest()); }
    QString doneState() const;
    QString doneTitle() const;
    QString doneFailure() const;
    QString doneExplanation() const;
    bool confirmingFinish() const { return confirmingFinish_; }
    QString confirmTitle() const;
    QString confirmText() const;
    QString satelliteNameRaw() const;
    QString musicNameRaw() const;
    void setSatelliteNameRaw(const QString &text);
    void setMusicNameRaw(const QString &text);
    const WizardEntries &entries() const { return entries_; }

    // The step `advance` and `goBack` lead to (nothing: finish / no move).
    static std::optional<Step> nextStep(Step step, bool includeSecondary);
    static std::optional<Step> previousStep(Step step, bool includeSecondary);

    Q_INVOKABLE void advance();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void close();
    Q_INVOKABLE void runPrimaryTest();
    Q_INVOKABLE void runSecondaryTest();
    // What the failed test's fix button does: the address with http:// in front, or M3U.
    Q_INVOKABLE void applyPrimaryFix();
    Q_INVOKABLE void applySecondaryFix();
    // The confirmation of a finish with a provider that failed its test or was never tested.
    Q_INVOKABLE void confirmFinish();
    Q_INVOKABLE void cancelFinish();
    Q_INVOKABLE static QString urlPlaceholder(int sourceType);
    // The done page's hint for the look.
    Q_INVOKABLE static QString doneHint(bool daylightLook);

Q_SIGNALS:
    void stepChanged();
    void formChanged();
    void namesChanged();
    void confirmingFinishChanged();
    // The settings were saved (onDone).
    void done();
    void closeRequested();

private:
    void finish();
    void setConfirmingFinish(bool on);
    template <class T> void assign(T &field, const T &value);
    QString text(const char *key) const;
    void setText(const char *key, const QString &value);

    Dependencies deps_;
    bool closable_;
    Step step_ = Welcome;
    WizardEntries entries_;
    ServiceCheck primaryTest_;
    ServiceCheck secondaryTest_;
    bool confirmingFinish_ = false;
};

} // namespace marlune::settings
