/*
 * Runs the steps that a Qt Quick Test main() needs around the test run. Environment defaults must
 * come before the QGuiApplication, the engine is prepared when Qt Quick Test hands it over, and
 * the messages caught since then decide the exit status at the end.
 */
#include "QuickTestMain.h"

#include "Marlune/ui/Engine.h"

#include <QQmlContext>

namespace marlune::test {

void prepareQuickTestEnvironment() {
    // A value the caller has set wins, so a run can be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
}

namespace {
WarningCatcher *catcher = nullptr;
}

void prepareQuickTestEngine(QQmlEngine &engine) {
    ui::prepareEngine(engine);
    // The hook can run for more than one engine; a single catcher then collects for the whole run.
    if (!catcher) catcher = new WarningCatcher;
}

void FixturesSetup::qmlEngineAvailable(QQmlEngine *engine) {
    prepareQuickTestEngine(*engine);
    engine->rootContext()->setContextProperty(QStringLiteral("fixtures"), &fixtures_);
}

int finishQuickTest(int status) {
    const QStringList failures = catcher ? catcher->failures() : QStringList();
    for (const QString &failure : failures)
        std::fprintf(stderr, "FAIL (warning during the run): %s\n", qPrintable(failure));
    // A caught message outranks the tests' own result: status 0 with one failure becomes 1.
    return failures.isEmpty() ? status : 1;
}

} // namespace marlune::test
