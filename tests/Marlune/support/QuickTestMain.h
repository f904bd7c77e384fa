#pragma once
// main() for a Qt Quick Test binary (one per area): offscreen, software renderer, Marlune's modules
// importable, and any QML or Marlune warning during the run fails it (a missing symbol, a binding
// error). `Setup` is a QObject whose public slot qmlEngineAvailable(QQmlEngine *) may add context
// objects (C++ fakes) after the engine is prepared.
//
//   class Setup : public QObject { Q_OBJECT public Q_SLOTS: void qmlEngineAvailable(QQmlEngine *e) {...} };
//   MARLUNE_QUICK_TEST_MAIN(lists_qml, Setup)           // runs tst_*.qml of QUICK_TEST_SOURCE_DIR

#include "ViewHarness.h"

#include <QtQuickTest/quicktest.h>

#include <cstdio>

namespace marlune::test {
void prepareQuickTestEnvironment();
int finishQuickTest(int status, const WarningCatcher &warnings);
} // namespace marlune::test

#define MARLUNE_QUICK_TEST_MAIN(name, Setup)                                                                 \
    int main(int argc, char **argv) {                                                                        \
        marlune::test::prepareQuickTestEnvironment();                                                        \
        QGuiApplication app(argc, argv);                                                                     \
        marlune::test::WarningCatcher warnings;                                                              \
        Setup setup;                                                                                         \
        const int status = quick_test_main_with_setup(argc, argv, #name, QUICK_TEST_SOURCE_DIR, &setup);     \
        return marlune::test::finishQuickTest(status, warnings);                                             \
    }
