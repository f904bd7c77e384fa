/*
 * Checks shared UI pieces, from plain functions up to live QML scenes: renderer names, spring
 * curves, theme signals, fonts, symbols and the harness's wait for a still window. The fixture's
 * tests share one process-wide state, the applied look and the system appearance, which app
 * functions set and ThemeBridge objects report. The fixture resets both before and after a test,
 * so a test may leave another look behind. Scene tests load QML text into a ViewHarness, then read
 * properties of the root or of items found by object name.
 */
#include "Marlune/model/Theme.h"
#include "Marlune/ui/SceneGraphChoice.h"
#include "Marlune/ui/Spring.h"
#include "Marlune/ui/SymbolIcon.h"
#include "Marlune/ui/SymbolTable.h"
#include "Marlune/ui/ThemeBridge.h"

#include "ViewHarness.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cmath>

// A statically linked QML plugin has to be referenced from the program; without this, `import
// Marlune.Ui` in the scene text below could not be resolved.
Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)

using namespace marlune;
using namespace Qt::StringLiterals;

namespace {

class UiTest : public test::ViewTest {
protected:
    void SetUp() override {
        // The appearance is reset along with the theme because it is remembered even while a fixed
        // look is applied, and counts again once a test picks the system look.
        app::setSystemAppearanceDark(false);
        app::applyTheme(app::AppTheme::light);
    }
    void TearDown() override {
        SetUp();
        ViewTest::TearDown();
    }
};

} // namespace

// Drivers that draw on the CPU get the software scene graph; hardware drivers keep OpenGL.
TEST(SceneGraphChoice, SoftwareRasterisersAreToldFromHardwareDrivers) {
    // The AMD row names LLVM as llvmpipe's does, yet is hardware, so finding "LLVM" is not enough
    // to call a driver software. An empty renderer counts as not software here.
    const QList<std::pair<QByteArray, bool>> cases = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"SWR (LLVM 12.0.0, 256 bits)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"virgl (Mesa)", false},
        {"", false},
    };
    for (const auto &[renderer, software] : cases)
        EXPECT_EQ(marlune::ui::isSoftwareRasteriser(renderer), software) << renderer.constData();
}

TEST_F(UiTest, SpringSettlesAtItsTargetAndOvershootsWhenUnderdamped) {
    struct Case {
        double response, damping;
        bool overshoots;
    };
    // Damping below 1 is underdamped and swings past the target; exactly 1 and above 1 must
    // approach it from below. Both sides of that boundary are covered.
    for (const Case c : {Case{0.4, 0.62, true}, Case{0.22, 0.5, true}, Case{0.31, 0.7, true},
                         Case{0.5, 1.0, false}, Case{0.5, 1.4, false}}) {
        SCOPED_TRACE(testing::Message() << c.response << "/" << c.damping);
        const double settle = ui::springSettlingTime(c.response, c.damping);
        EXPECT_GT(settle, 0.05);
        EXPECT_LT(settle, 3.0);
        // An animation that ends at the settling time cuts the spring off there, so what is left
        // of the way to 1 has to be too small to see: about a thousandth.
        EXPECT_NEAR(ui::springValue(settle, c.response, c.damping), 1.0, 0.0011);
        EXPECT_EQ(ui::springValue(0, c.response, c.damping), 0.0);
        double peak = 0;
        // Samples 500 steps for the highest value. By the usual damped-spring formula a damping of
        // 0.7 peaks near 1.046, so the 1.001 limit below separates real overshoot from rounding
        // with room to spare.
        for (double t = 0; t < settle; t += settle / 500)
            peak = std::max(peak, ui::springValue(t, c.response, c.damping));
        EXPECT_EQ(peak > 1.001, c.overshoots) << peak;

        // The easing curve is the spring over its settling time.
        const QEasingCurve curve = ui::springEasingCurve(c.response, c.damping);
        EXPECT_EQ(curve.type(), QEasingCurve::Custom);
        // Exactly 1, although the spring itself is only near 1 at this moment: the curve pins its
        // end so that an animated property lands on its target value.
        EXPECT_EQ(curve.valueForProgress(1), 1.0);
        // Progress u stands for the time u * settle: with a settling time of 0.8 s, progress 0.5
        // must give the spring's value at 0.4 s.
        for (double u : {0.05, 0.2, 0.5, 0.9})
            EXPECT_NEAR(curve.valueForProgress(u), ui::springValue(u * settle, c.response, c.damping), 1e-12);
    }
    // Two springs keep their own curves.
    EXPECT_NE(ui::springEasingCurve(0.4, 0.62).valueForProgress(0.3),
              ui::springEasingCurve(0.22, 0.5).valueForProgress(0.3));
    // A stiffer spring (shorter response) settles sooner.
    EXPECT_LT(ui::springSettlingTime(0.22, 0.5), ui::springSettlingTime(0.4, 0.5));
}

TEST_F(UiTest, ThemeBridgeNotifiesOncePerChangeFromAnyCaller) {
    ui::ThemeBridge theme;
    QSignalSpy spy(&theme, &ui::ThemeBridge::changed);
    app::applyTheme(app::AppTheme::paper); // as the settings store does
    EXPECT_EQ(spy.count(), 1);
    // The identity joins the look's name with a flag; further down the system look gives
    // "system-false" while the system is dark.
    EXPECT_EQ(theme.themeIdentity(), u"paper-true"_s);
    EXPECT_TRUE(theme.isPaper());
    EXPECT_FALSE(theme.isDaylightLook());
    EXPECT_EQ(theme.card(), app::MarlunePalette::paper().card);
    theme.applyTheme(u"paper"_s); // unchanged: no signal
    // The stored texts are matched with their case, and an unknown one leaves the current look in
    // place instead of falling back to a default.
    theme.applyTheme(u"Paper"_s); // not a stored text: ignored
    EXPECT_EQ(spy.count(), 1);
    // Silent now but not forgotten: the switch to the system look below comes out dark because of
    // this call.
    app::setSystemAppearanceDark(true); // not the system look: nothing visible changes
    EXPECT_EQ(spy.count(), 1);
    theme.applyTheme(u"system"_s);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(theme.themeIdentity(), u"system-false"_s);
    EXPECT_EQ(theme.ground(), app::MarlunePalette::dark().ground);
    // The same kind of call that was silent under paper now signals, since the system look follows
    // the appearance.
    theme.setSystemAppearanceDark(false);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_TRUE(theme.isLight());
    theme.applyTheme(u"default"_s);
    EXPECT_TRUE(theme.isClassic());
    EXPECT_EQ(theme.signature().size(), 6); // coral, accent, cyan
}

TEST_F(UiTest, FontsUseTheLooksPointsAsLogicalPixels) {
    ui::ThemeBridge theme;
    app::applyTheme(app::AppTheme::paper);
    const QFont body = theme.themedFont(u"body"_s);
    // At 96 dots per inch a pixel is 0.75 point, so a look's size of 17 becomes 12.75 points and
    // is drawn 17 logical pixels high.
    EXPECT_DOUBLE_EQ(body.pointSizeF(), 17 * 0.75);
    EXPECT_EQ(body.family(), u"Instrument Sans"_s);
    EXPECT_EQ(theme.themedFont(u"caption2"_s).pointSizeF(), 11 * 0.75);
    EXPECT_EQ(theme.instrumentSansName(u"bold"_s), u"InstrumentSans-SemiBold"_s);
    EXPECT_EQ(theme.titleFont(34, u"semibold"_s).family(), u"Newsreader"_s);
    EXPECT_DOUBLE_EQ(theme.paperSans(13, u"regular"_s).pointSizeF(), 13 * 0.75);
    EXPECT_EQ(theme.paperSans(13, u"regular"_s).family(), u"Instrument Sans"_s);
    // The same bridge object answers for the new look at once; fonts are not fixed when the bridge
    // is made.
    app::applyTheme(app::AppTheme::light);
    EXPECT_NE(theme.paperSans(13, u"regular"_s).family(), u"Instrument Sans"_s);
    EXPECT_EQ(theme.systemFont(14, u"semibold"_s).weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(theme.systemFont(12.5).pointSizeF(), 12.5 * 0.75);
}

TEST_F(UiTest, EverySymbolRendersTintedInItsSquare) {
    const QStringList names = ui::SymbolTable::names();
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QImage image = ui::SymbolIcon::render(name, QColor(0xE5, 0x48, 0x4D), 32);
        ASSERT_EQ(image.size(), QSize(32, 32));
        int inked = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QColor px = image.pixelColor(x, y);
                // Only fully opaque pixels are compared, because antialiased edges carry partial
                // alpha and their colour may be rounded.
                if (px.alpha() == 255) {
                    ++inked;
                    EXPECT_TRUE(test::ViewHarness::near(px, QColor(0xE5, 0x48, 0x4D), 1));
                }
            }
        // Guards against a symbol that parses but draws next to nothing, for which the colour
        // check above would pass without testing a pixel.
        EXPECT_GT(inked, 8);
    }
    EXPECT_TRUE(ui::SymbolIcon::render(u"no.such.symbol"_s, Qt::red, 32).isNull());
}

// Symbol names are written in QML as values of properties named `symbol` (or ending in "Symbol"); every
// such name in any view must be in the table, or the view would draw a blank square.
TEST_F(UiTest, EverySymbolAViewNamesIsInTheTable) {
    // Captures the whole value up to a semicolon or brace, so `symbol: on ? "star.fill" : "star"`
    // yields both names once the second pattern searches the capture.
    const QRegularExpression assignment(uR"((?:^|[\s;{])(?:symbol|\w+Symbol)\s*:\s*([^;}]+))"_s);
    // The `re` delimiter is needed because the pattern itself contains a closing parenthesis
    // followed by a quote, which would end a plain raw string.
    const QRegularExpression literal(uR"re("([^"]*)")re"_s);
    int seen = 0;
    QDirIterator it(QStringLiteral(MARLUNE_SOURCE_DIR "/Marlune"), {u"*.qml"_s}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        int lineNumber = 0;
        for (const QByteArray &line : file.readAll().split('\n')) {
            ++lineNumber;
            auto assignments = assignment.globalMatch(QString::fromUtf8(line));
            while (assignments.hasNext()) {
                auto literals = literal.globalMatch(assignments.next().captured(1));
                while (literals.hasNext()) {
                    const QString name = literals.next().captured(1);
                    if (name.isEmpty()) continue;
                    ++seen;
                    EXPECT_TRUE(ui::SymbolTable::path(name).has_value())
                        << path.toStdString() << ":" << lineNumber << " names \"" << name.toStdString()
                        << "\"";
                }
            }
        }
    }
    // Without this the test would pass when the folder is wrong or the pattern matches nothing.
    EXPECT_GT(seen, 0);
}

TEST_F(UiTest, AMissingSymbolWarnsAndDrawsNothing) {
    test::ViewHarness view({40, 40});
    ASSERT_TRUE(view.loadText(
        "import QtQuick\nimport Marlune.Ui\nSymbolIcon { symbol: \"star.fill\"; color: \"red\"; size: 20 }"));
    EXPECT_TRUE(view.root()->property("valid").toBool());
    EXPECT_EQ(view.root()->implicitWidth(), 20);
    // Created after the load so that it counts only what the change of name below brings out.
    test::WarningCatcher catcher;
    view.root()->setProperty("symbol", u"moon.zzz.unknown"_s);
    EXPECT_FALSE(view.root()->property("valid").toBool());
    EXPECT_EQ(catcher.failures().size(), 1);
}

// The view tests' wait for a still window sees a Behavior's fade, a Behavior on a transform, a started
// animation and a state's transition, and is not held up by animations that never end.
TEST_F(UiTest, WaitingForAStillWindowWaitsForWhatMovesNotForWhatNeverStops) {
    test::ViewHarness view({200, 200});
    // Four movements wait for `go` or `start()`; the last two rectangles never stop. One loops
    // directly, the other hides its endless loop inside a sequence that itself runs once, so
    // looking at the outer animation's loop count would not be enough.
    ASSERT_TRUE(view.loadText(R"(
import QtQuick
Item {
    id: root
    property bool go: false
    function start() { go = true; move.start() }
    Rectangle {
        objectName: "fade"; width: 10; height: 10; opacity: root.go ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 400 } }
    }
    Rectangle {
        objectName: "slid"; width: 10; height: 10
        transform: Translate {
            objectName: "shift"; y: root.go ? 50 : 0
            Behavior on y { NumberAnimation { duration: 400 } }
        }
    }
    Rectangle {
        id: moved; objectName: "moved"; width: 10; height: 10
        NumberAnimation { id: move; target: moved; property: "x"; to: 80; duration: 400 }
    }
    Rectangle {
        id: stated; objectName: "stated"; width: 10; height: 10
        states: State { name: "wide"; when: root.go; PropertyChanges { target: stated; width: 90 } }
        transitions: Transition { NumberAnimation { property: "width"; duration: 400 } }
    }
    Rectangle {
        width: 10; height: 10
        RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
    }
    Rectangle {
        width: 10; height: 10
        SequentialAnimation on x {
            PauseAnimation { duration: 10 }
            SequentialAnimation {
                loops: Animation.Infinite
                NumberAnimation { to: 20; duration: 300 }
                NumberAnimation { to: 0; duration: 300 }
            }
        }
    }
})"));
    ASSERT_TRUE(view.waitStill()) << "endless animations alone keep the wait going";
    ASSERT_TRUE(QMetaObject::invokeMethod(view.root(), "start"));
    // Nothing ran the event loop since: all four movements are under way.
    const QString moving = view.stillMoving().join(u", "_s);
    // The Translate is not an item, so its movement is expected under the name of the rectangle it
    // shifts, "slid", not "shift".
    for (const QString &name : {u"fade"_s, u"slid"_s, u"moved"_s, u"stated"_s})
        EXPECT_TRUE(moving.contains(name)) << name.toStdString() << " not in: " << moving.toStdString();
    ASSERT_TRUE(view.waitStill());
    EXPECT_EQ(view.find(u"fade"_s)->opacity(), 1.0);
    // Looked up as a plain QObject because a transform is not part of the item tree.
    EXPECT_EQ(view.root()->findChild<QObject *>(u"shift"_s)->property("y").toDouble(), 50.0);
    EXPECT_EQ(view.find(u"moved"_s)->x(), 80.0);
    EXPECT_EQ(view.find(u"stated"_s)->width(), 90.0);
}
