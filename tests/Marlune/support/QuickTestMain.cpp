#include "QuickTestMain.h"

namespace marlune::test {

void prepareQuickTestEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
}

int finishQuickTest(int status, const WarningCatcher &warnings) {
    const QStringList failures = warnings.failures();
    for (const QString &failure : failures)
        std::fprintf(stderr, "FAIL (warning during the run): %s\n", qPrintable(failure));
    return failures.isEmpty() ? status : 1;
}

} // namespace marlune::test
