// The desktop's colour scheme through the settings portal, with a stand-in portal (fake_portal) on
// the private session bus this program runs on (dbus-run-session, see CMakeLists.txt), and the
// application palette when no portal answers.
#include "Marlune/app/SystemAppearance.h"
#include "Marlune/model/Theme.h"
#include "support/TestEnvironment.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

using namespace marlune::app;
using marlune::test::waitUntil;

namespace {

class FakePortal {
public:
    explicit FakePortal(QStringList args) {
        process_.setProgram(QStringLiteral(FAKE_PORTAL_PATH));
        process_.setArguments(args);
        process_.start();
    }
    ~FakePortal() {
        process_.closeWriteChannel(); // it quits when its input ends
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished(10000);
        // The next test must not find this one's name still owned.
        waitUntil([] {
            return !QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QLatin1String(SystemAppearance::kPortalService));
        });
    }
    bool ready() {
        return waitUntil(
                   [this] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
                   std::chrono::seconds(20)) &&
               process_.readLine().trimmed() == "READY";
    }
    void send(const QByteArray &line) { process_.write(line + '\n'); }

private:
    QProcess process_;
};

class SystemAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        QGuiApplication::setPalette(lightPalette());
        applyTheme(AppTheme::system);
    }
    void TearDown() override {
        applyTheme(AppTheme::light);
        setSystemAppearanceDark(false);
    }
    static QPalette lightPalette() { return QPalette(Qt::black, Qt::white); }
    static QPalette darkPalette() {
        QPalette p(Qt::white, QColor(30, 30, 30));
        p.setColor(QPalette::Window, QColor(30, 30, 30));
        p.setColor(QPalette::WindowText, Qt::white);
        return p;
    }
};

} // namespace

TEST_F(SystemAppearanceTest, FollowsThePortalColourSchemeAndItsChanges) {
    FakePortal portal({QStringLiteral("--scheme"), QStringLiteral("1")});
    ASSERT_TRUE(portal.ready());
    SystemAppearance appearance;
    appearance.observe();
    EXPECT_EQ(appearance.styleTick(), 1); // the palette's reading, before the portal answers
    ASSERT_TRUE(waitUntil([&] { return appearance.isDark(); }));
    EXPECT_EQ(appearance.portalDark(), true);
    EXPECT_EQ(currentPalette(), MarlunePalette::dark());
    EXPECT_EQ(appearance.styleTick(), 2);

    portal.send("scheme 2");
    ASSERT_TRUE(waitUntil([&] { return !appearance.isDark(); }));
    EXPECT_EQ(currentPalette(), MarlunePalette::light());
    EXPECT_EQ(appearance.styleTick(), 3);

    // "No preference": the palette decides, and then follows its changes.
    portal.send("scheme 0");
    ASSERT_TRUE(waitUntil([&] { return appearance.styleTick() == 4; }));
    EXPECT_EQ(appearance.portalDark(), std::nullopt);
    QGuiApplication::setPalette(darkPalette());
    ASSERT_TRUE(waitUntil([&] { return appearance.isDark(); }));
    EXPECT_EQ(currentPalette(), MarlunePalette::dark());

    // A second observe() registers nothing more and reads nothing again.
    const int tick = appearance.styleTick();
    appearance.observe();
    EXPECT_EQ(appearance.styleTick(), tick);
}

TEST_F(SystemAppearanceTest, AnOlderPortalIsReadThroughRead) {
    FakePortal portal({QStringLiteral("--scheme"), QStringLiteral("1"), QStringLiteral("--version1")});
    ASSERT_TRUE(portal.ready());
    SystemAppearance appearance;
    appearance.observe();
    ASSERT_TRUE(waitUntil([&] { return appearance.isDark(); }));
    EXPECT_EQ(appearance.portalDark(), true);
}

TEST_F(SystemAppearanceTest, APortalThatStartsLaterIsFollowedFromItsFirstChange) {
    SystemAppearance appearance;
    appearance.observe();
    EXPECT_FALSE(appearance.isDark());
    FakePortal portal({});
    ASSERT_TRUE(portal.ready());
    // The first read found no portal; its announcement of a change is still heard.
    portal.send("scheme 1");
    ASSERT_TRUE(waitUntil([&] { return appearance.isDark(); }));
}

TEST_F(SystemAppearanceTest, OtherLooksOnlyRecordTheDesktopsPreference) {
    applyTheme(AppTheme::light);
    FakePortal portal({QStringLiteral("--scheme"), QStringLiteral("1")});
    ASSERT_TRUE(portal.ready());
    SystemAppearance appearance;
    appearance.observe();
    ASSERT_TRUE(waitUntil([&] { return appearance.isDark(); }));
    EXPECT_TRUE(systemIsDark());
    EXPECT_EQ(currentPalette(), MarlunePalette::light());
    applyTheme(AppTheme::system); // the recorded preference applies when the look turns to system
    EXPECT_EQ(currentPalette(), MarlunePalette::dark());
}

TEST_F(SystemAppearanceTest, WithoutABusThePaletteDecides) {
    QGuiApplication::setPalette(darkPalette());
    SystemAppearance appearance(QDBusConnection(QStringLiteral("not connected")));
    appearance.observe();
    EXPECT_TRUE(appearance.isDark());
    EXPECT_EQ(currentPalette(), MarlunePalette::dark());
    QGuiApplication::setPalette(lightPalette());
    ASSERT_TRUE(waitUntil([&] { return !appearance.isDark(); }));
    EXPECT_EQ(currentPalette(), MarlunePalette::light());
}

TEST(SystemAppearanceRules, ColourSchemeValues) {
    EXPECT_EQ(SystemAppearance::darkFromColorScheme(QVariant::fromValue(1u)), true);
    EXPECT_EQ(SystemAppearance::darkFromColorScheme(QVariant::fromValue(2u)), false);
    EXPECT_EQ(SystemAppearance::darkFromColorScheme(QVariant::fromValue(0u)), std::nullopt);
    EXPECT_EQ(
        SystemAppearance::darkFromColorScheme(QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)))),
        true);
    EXPECT_EQ(SystemAppearance::darkFromColorScheme(QVariant(QStringLiteral("dark"))), std::nullopt);
}
