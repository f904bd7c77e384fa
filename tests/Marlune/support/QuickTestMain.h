#pragma once
// main() for a Qt Quick Test binary (one per area): offscreen, software renderer, Marlune's modules
// importable, and any QML or Marlune warning during the run fails it (a missing symbol, a binding
// error). `Setup` is a QObject whose public slot qmlEngineAvailable(QQmlEngine *) calls
// marlune::test::prepareQuickTestEngine(*engine) and may then add context objects (C++ fakes).
//
//   class Setup : public QObject { Q_OBJECT public Q_SLOTS: void qmlEngineAvailable(QQmlEngine *e) {...} };
//   MARLUNE_QUICK_TEST_MAIN(lists_qml, Setup)           // runs tst_*.qml of QUICK_TEST_SOURCE_DIR
// A binary whose only context object is its `fixtures` (a QObject of C++ fakes) needs no Setup:
//   MARLUNE_QUICK_TEST_MAIN_WITH_FIXTURES(lists_qml, Fixtures)

#include "ViewHarness.h"

#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <cstdio>

namespace marlune::test {
void prepareQuickTestEnvironment();
// Prepares the engine and starts catching warnings (after Qt Test's own logging has started, so both see
// them).
void prepareQuickTestEngine(QQmlEngine &engine);
int finishQuickTest(int status);
} // namespace marlune::test

namespace marlune::test {
// The Setup of a binary whose tests read one object of C++ fakes as the context property `fixtures`.
class FixturesSetup : public QObject {
    Q_OBJECT
public:
    explicit FixturesSetup(QObject &fixtures) : fixtures_(fixtures) {}
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    QObject &fixtures_;
};
} // namespace marlune::test

// main() with a FixturesSetup over a default-made `Fixtures` (a QObject with Q_INVOKABLE makers).
#define MARLUNE_QUICK_TEST_MAIN_WITH_FIXTURES(name, Fixtures)                                                \
    int main(int argc, char **argv) {                                                                        \
        marlune::test::prepareQuickTestEnvironment();                                                        \
        QGuiApplication app(argc, argv);                                                                     \
        Fixtures fixtures;                                                                                   \
        marlune::test::FixturesSetup setup(fixtures);                                                        \
        const int status = quick_test_main_with_setup(argc, argv, #name, QUICK_TEST_SOURCE_DIR, &setup);     \
        return marlune::test::finishQuickTest(status);                                                       \
    }

#define MARLUNE_QUICK_TEST_MAIN(name, Setup)                                                                 \
    int main(int argc, char **argv) {                                                                        \
        marlune::test::prepareQuickTestEnvironment();                                                        \
        QGuiApplication app(argc, argv);                                                                     \
        Setup setup;                                                                                         \
        const int status = quick_test_main_with_setup(argc, argv, #name, QUICK_TEST_SOURCE_DIR, &setup);     \
        return marlune::test::finishQuickTest(status);                                                       \
    }
