// Qt Quick Test runner for the settings views (qml/tst_*.qml). `fixtures` makes view models over a
// settings store and user defaults in a private folder; requests go to a fake HTTP client that
// answers only when a test calls fixtures.respond().
#include "Marlune/settings/LayoutSettings.h"
#include "Marlune/settings/OnboardingModel.h"
#include "Marlune/settings/SettingsViewModel.h"

#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/platform/KeyValueFile.h"

#include "QuickTestMain.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Gives the QML tests one `fixtures` object with which they make view models, answer HTTP requests
// and read back what was stored. Setup owns that object and puts it into the root context when
// Quick Test hands over its engine. Its state carries over between tests until one calls reset().
// A view model is built from the stores that exist at that moment, so a test asks for a new one
// after a reset().
Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_SettingsPlugin)

using namespace marlune;
using namespace Qt::StringLiterals;

// Each view model gets this object as its parent, which keeps the QML engine from taking ownership
// and collecting it.
class Fixtures : public QObject {
    Q_OBJECT
public:
    Fixtures() { reset(); }

    // Fresh stores; the stored provider is complete.
    Q_INVOKABLE void reset() {
        // The settings store goes first because it was built on the other two; dirs_ is replaced
        // only when nothing built on its files is left.
        settings_.reset();
        cloud_.reset();
        defaults_.reset();
        dirs_ = std::make_unique<test::TempXdgDirs>();
        QDir().mkpath(dirs_->configHome());
        defaults_ = std::make_unique<app::UserDefaults>(dirs_->configHome() + u"/settings.json"_s);
        cloud_ = std::make_unique<app::CloudKeyValueStore>(dirs_->configHome() + u"/cloud.json"_s);
        settings_ = std::make_unique<app::SettingsStore>(*cloud_, *defaults_);
        settings_->save(app::AppSettings(u"http://p"_s, u"u"_s, u"pw"_s));
    }
    Q_INVOKABLE marlune::settings::SettingsViewModel *window() {
        return new settings::SettingsViewModel({*settings_, http_}, this);
    }
    Q_INVOKABLE marlune::settings::LayoutSettings *layout() {
        return new settings::LayoutSettings(*defaults_, this);
    }
    Q_INVOKABLE marlune::settings::OnboardingModel *wizard(bool closable) {
        return new settings::OnboardingModel({*settings_, http_, *defaults_}, closable, this);
    }
    // Reads the store and not a view model, so a test sees only what was saved. An unknown field
    // name gives an empty string, just like an empty server address.
    Q_INVOKABLE QString stored(const QString &field) const {
        const auto &s = settings_->settings();
        if (field == u"serverUrl") return s.serverUrl;
        if (field == u"strip") return s.marluneStripTrackNumbers ? u"true"_s : u"false"_s;
        return {};
    }
    // Answers the oldest waiting request.
    Q_INVOKABLE void respond(int status, const QString &body) {
        // Does nothing when no request waits, so a test checks pendingRequests() first if it
        // relies on the answer being delivered.
        if (http_.pendingCount() > 0) http_.respond(0, app::HttpResponse{status, {}, body.toUtf8()});
    }
    Q_INVOKABLE int pendingRequests() const { return http_.pendingCount(); }
    Q_INVOKABLE int customStationCount() const { return int(settings_->settings().customStations.size()); }
    Q_INVOKABLE QString defaultsText(const QString &key) const {
        // A missing key, a value that is not text and a stored empty text all come back as an
        // empty string.
        const auto value = defaults_->value(key);
        return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
    }

private:
    // Members are destroyed in reverse order, so the settings store goes before the cloud store
    // and the defaults, and the folder goes last.
    std::unique_ptr<test::TempXdgDirs> dirs_;
    std::unique_ptr<app::UserDefaults> defaults_;
    std::unique_ptr<app::CloudKeyValueStore> cloud_;
    std::unique_ptr<app::SettingsStore> settings_;
    app::FakeHttpClient http_;
};

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    // Quick Test finds this slot by its name and calls it before it loads the QML, so `fixtures`
    // has to be set here to be known in the test files.
    void qmlEngineAvailable(QQmlEngine *engine) {
        test::prepareQuickTestEngine(*engine);
        engine->rootContext()->setContextProperty(u"fixtures"_s, &fixtures_);
    }

private:
    Fixtures fixtures_;
};

MARLUNE_QUICK_TEST_MAIN(settings_qml, Setup)

#include "settings_qml_test.moc"
