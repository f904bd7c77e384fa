// gtest main for view tests: a QGuiApplication on the offscreen platform with the software Qt Quick
// renderer, so screenshots have the same pixels on every machine. Add it to a test's SOURCES
// (${MARLUNE_VIEW_TEST_MAIN}); derive fixtures from marlune::test::ViewTest to fail on warnings.
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
