#pragma once
// Renders a QML view in a window for tests: offscreen, software renderer (same pixels on every
// machine), with Marlune's modules importable. Link Marlune::ViewTestSupport and the view modules
// you load, and import their static plugins once in the test (Q_IMPORT_QML_PLUGIN).
//
//   ViewHarness view;                                   // 400 x 600 window
//   view.setTheme(u"paper"_s);
//   ASSERT_TRUE(view.load(u"qrc:/Marlune/Lists/ChannelListView.qml"_s, {{u"model"_s,
//   QVariant::fromValue(m)}})); QImage shot = view.screenshot(u"channel-list"_s, u"paper"_s);  //
//   build/screenshots/channel-list-paper.png EXPECT_EQ(ViewHarness::near(shot.pixelColor(10, 40),
//   palette.card), true);
//
// Looks: "light", "dark" (Daylight), "paper", "classic"; setTheme takes those names.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

class QQmlEngine;
class QQuickWindow;
class QQmlContext;

namespace marlune::test {

class ViewHarness {
public:
    explicit ViewHarness(QSize size = {400, 600});
    ~ViewHarness();

    QQmlEngine &engine();
    QQmlContext *rootContext();
    QQuickWindow &window() { return *window_; }
    // Look by name ("light", "dark", "paper", "classic"); light and dark set the system look too.
    void setTheme(const QString &look);
    // Loads a component into the window with initial properties; prints QML errors and answers false.
    bool load(const QString &url, const QVariantMap &properties = {});
    // Loads QML text (a small wrapper around the views under test).
    bool loadText(const QByteArray &qml, const QVariantMap &properties = {});
    QQuickItem *root() const { return root_; }
    QQuickItem *find(const QString &objectName) const;
    // Renders a frame and answers it; with a view and look name also saves
    // <build>/screenshots/<view>-<look>.png.
    QImage grab();
    QImage screenshot(const QString &view, const QString &look);
    // Spins the event loop until `ms` of animation time passed (animations run on the wall clock).
    void settle(int ms);
    // The window's items, through the item tree (so a repeater's or loader's delegates count too).
    QList<QQuickItem *> items() const;
    // Every Behavior in the window holds its target: the fades and slides it started are over.
    bool behaviorsSettled() const;
    // Waits until behaviorsSettled() (on a busy machine a fade's last frame can come late, so a fixed
    // pause is not enough), then renders a frame; false when one still moves after `timeout`.
    bool settleBehaviors(std::chrono::milliseconds timeout = std::chrono::seconds(90));
    // Nothing in the window moves any more: every Behavior holds its target, no animation or
    // transition that ends is running (endless ones, a spinner's, do not count), no StackView changes
    // pages and no list scrolls.
    bool animationsSettled() const;
    // What keeps animationsSettled() false (for a failure's message).
    QStringList stillMoving() const;
    // No picture in the window is still loading (images, remote images, blurred copies) and no Loader.
    bool picturesLoaded() const;
    // Renders frames until the window is still and its pictures are in (as above), then once more;
    // false when it is not after `timeout`. Wait for what a change starts (a popup opening, a row
    // showing) first: this only knows what already moves or loads.
    bool waitStill(std::chrono::milliseconds timeout = std::chrono::seconds(90));

    static QString screenshotDir();
    // Colours equal within `tolerance` per channel (anti-aliasing, blending).
    static bool near(const QColor &a, const QColor &b, int tolerance = 6);
    // The colour `over` drawn at `opacity` on `ground`.
    static QColor blend(const QColor &ground, const QColor &over, double opacity);

private:
    bool finish(class QQmlComponent &component, const QVariantMap &properties);
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    QQuickItem *root_ = nullptr;
};

// The controls of `root`'s window that the keyboard reaches (items that take focus by Tab, shown and
// enabled) but that a screen reader cannot tell apart: no accessible role, or no name. Each is given as
// "<objectName or type>: <what is missing>". Turns the process's accessibility on, as a screen reader
// on the desktop's accessibility bus does, and asks QAccessible what it would hear.
QStringList unnamedFocusableControls(QQuickItem *root);

// The controls of `root`'s window that the keyboard reaches (as above) and that reach past the edges of
// the window's content: each as "<objectName or type> at x,y wxh". A control scrolled wholly out of a
// clipping list or strip is left out (scrolling brings it back); one cut by the window's edge is not.
QStringList focusableControlsOffScreen(QQuickItem *root);

// Collects warnings from QML and Marlune's views while it lives (a missing symbol, a binding
// error); failures() lists them. Catchers nest: the innermost one takes a warning (a test that
// expects a warning catches it in its own catcher).
class WarningCatcher {
public:
    WarningCatcher();
    ~WarningCatcher();
    WarningCatcher(const WarningCatcher &) = delete;
    WarningCatcher &operator=(const WarningCatcher &) = delete;
    QStringList failures() const;

private:
    QStringList caught_;
};

// Fixture base for view tests: fails the test when QML or Marlune warned while it ran.
class ViewTest : public ::testing::Test {
protected:
    void TearDown() override {
        const QStringList failures = warnings_.failures();
        EXPECT_TRUE(failures.isEmpty()) << "warnings: " << failures.join(u'\n').toStdString();
    }
    WarningCatcher warnings_;
};

} // namespace marlune::test
