/*
 * Hosts a QML view in a real window and answers questions about what it shows. A view is loaded
 * into the window's content item; the checks then walk the item tree from there and read each
 * object's state through Qt's property system, and the waiting functions repeat those checks while
 * the event loop turns. The free functions search the same kind of tree for keyboard controls that
 * lack a name or leave the window. WarningCatcher is separate: its instances share one message
 * handler and a stack of lists under a lock.
 */
#include "ViewHarness.h"

#include "Marlune/model/Theme.h"
#include "Marlune/ui/Engine.h"
#include "Marlune/ui/RemoteImageItem.h"

#include "TestEnvironment.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QThread>

#include <cmath>
#include <cstdio>

namespace marlune::test {

ViewHarness::ViewHarness(QSize size)
    : engine_(std::make_unique<QQmlEngine>()), window_(std::make_unique<QQuickWindow>()) {
    ui::prepareEngine(*engine_);
    window_->resize(size);
    window_->setColor(Qt::white);
}

ViewHarness::~ViewHarness() {
    // Items a list pooled for reuse go with deleteLater; they must go before the engine does, or
    // their running animations write through a dead engine.
    delete root_;
    // No event loop runs here to carry out deleteLater, so it is asked for by event type. Each of
    // the three steps can post new deletions, hence a flush after each.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    engine_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQmlEngine &ViewHarness::engine() {
    return *engine_;
}

QQmlContext *ViewHarness::rootContext() {
    return engine_->rootContext();
}

void ViewHarness::setTheme(const QString &look) {
    using namespace marlune::app;
    if (look == u"light" || look == u"dark") {
        setSystemAppearanceDark(look == u"dark");
        applyTheme(look == u"dark" ? AppTheme::dark : AppTheme::light);
    } else if (look == u"paper") {
        applyTheme(AppTheme::paper);
    } else {
        // Any other name, a misspelt one too, ends up here.
        applyTheme(AppTheme::classic);
    }
    // Comes after applyTheme, since it reads the palette that the theme has just made current.
    window_->setColor(currentPalette().ground);
}

// Shared end of load() and loadText(): makes the object, checks that it is an item and puts it in
// the window. On failure root_ stays null or becomes null, so find() answers null.
bool ViewHarness::finish(QQmlComponent &component, const QVariantMap &properties) {
    if (component.isError()) {
        for (const auto &error : component.errors())
            std::fprintf(stderr, "QML: %s\n", qPrintable(error.toString()));
        return false;
    }
    QObject *object = component.createWithInitialProperties(properties, engine_->rootContext());
    root_ = qobject_cast<QQuickItem *>(object);
    if (!root_) {
        for (const auto &error : component.errors())
            std::fprintf(stderr, "QML: %s\n", qPrintable(error.toString()));
        // The object may exist and still be no item, a Window for example; nothing else would
        // delete it.
        delete object;
        return false;
    }
    // This sets the visual parent only, not the QObject owner, which is why the destructor deletes
    // root_ itself.
    root_->setParentItem(window_->contentItem());
    // Sized once, not bound: a later resize of the window does not reach the root by this line.
    root_->setSize(window_->size());
    window_->show();
    return true;
}

bool ViewHarness::load(const QString &url, const QVariantMap &properties) {
    QQmlComponent component(engine_.get(), QUrl(url));
    return finish(component, properties);
}

bool ViewHarness::loadText(const QByteArray &qml, const QVariantMap &properties) {
    QQmlComponent component(engine_.get());
    // The address is only the base for relative names and the place shown in errors; the text
    // comes from `qml`.
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Wrapper.qml")));
    return finish(component, properties);
}

QQuickItem *ViewHarness::find(const QString &objectName) const {
    // Searches by QObject parent, below the root and without the root itself, while items()
    // follows visual parents. An item can therefore be in one and not in the other.
    return root_ ? root_->findChild<QQuickItem *>(objectName) : nullptr;
}

QImage ViewHarness::grab() {
    // Changes still waiting in the event queue get into the frame this way.
    QCoreApplication::processEvents();
    return window_->grabWindow();
}

QString ViewHarness::screenshotDir() {
    return QStringLiteral(MARLUNE_SCREENSHOT_DIR);
}

QImage ViewHarness::screenshot(const QString &view, const QString &look) {
    const QImage image = grab();
    QDir().mkpath(screenshotDir());
    image.save(screenshotDir() + u'/' + view + u'-' + look + u".png");
    return image;
}

void ViewHarness::settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // using a whole core.
        QThread::msleep(2);
    }
}

QList<QQuickItem *> ViewHarness::items() const {
    QList<QQuickItem *> all{window_->contentItem()};
    // The list grows while it is walked, level by level, so it needs an index: appending can move
    // the storage and break iterators. Hidden items are included.
    for (qsizetype i = 0; i < all.size(); ++i)
        all += all[i]->childItems();
    return all;
}

namespace {

// The item's own objects that are not items (Behaviors, animations, transitions, popups, a
// Translate and its Behavior), through their children; items are walked by items().
void collectOwned(QObject *object, QList<QObject *> &out) {
    for (QObject *child : object->children()) {
        if (qobject_cast<QQuickItem *>(child)) continue;
        out += child;
        collectOwned(child, out);
    }
}

// Compares the value the Behavior aims for with what its property holds now, so it needs no look
// at the animation in between.
bool behaviorMoving(QObject *behavior) {
    // A disabled Behavior lets values through unanimated, so there is nothing to wait for.
    if (!behavior->property("enabled").toBool()) return false;
    const QVariant target = behavior->property("targetValue");
    if (!target.isValid()) return false; // never animated
    const QVariant now = behavior->property("targetProperty").value<QQmlProperty>().read();
    bool numbers = false, ok = false;
    const double a = now.toDouble(&numbers), b = target.toDouble(&ok);
    // Numbers may differ by rounding: 0.9999999 against a target of 1 has arrived, 0.99 has not.
    // Values that are no numbers, such as colours, must be equal.
    return numbers && ok ? std::abs(a - b) > 1e-6 : now != target;
}

// Loops for ever, or holds a part that does (a pause, then an endless bounce).
bool endless(QObject *animation) {
    if (animation->property("loops").toInt() < 0) return true; // Animation.Infinite, kept as -1
    for (QObject *part : animation->children())
        if (part->inherits("QQuickAbstractAnimation") && endless(part)) return true;
    return false;
}

// The Qt Quick types behind these names are private, so they are matched by class name and read by
// property. inherits() also accepts derived classes, so a NumberAnimation counts as an abstract
// animation.
bool moving(QObject *object) {
    if (object->inherits("QQuickBehavior")) return behaviorMoving(object);
    // An endless one (a spinner's turn) never ends, so it does not count.
    if (object->inherits("QQuickAbstractAnimation"))
        return object->property("running").toBool() && !object->property("paused").toBool() &&
               !endless(object);
    if (object->inherits("QQuickTransition")) return object->property("running").toBool();
    if (object->inherits("QQuickStackView")) return object->property("busy").toBool();
    if (object->inherits("QQuickFlickable")) return object->property("moving").toBool();
    return false;
}

} // namespace

// Narrower than animationsSettled(): a running animation outside a Behavior, a scrolling list or a
// page change does not hold it back.
bool ViewHarness::behaviorsSettled() const {
    for (QQuickItem *item : items()) {
        QList<QObject *> owned;
        collectOwned(item, owned);
        for (QObject *object : owned)
            if (object->inherits("QQuickBehavior") && behaviorMoving(object)) return false;
    }
    return true;
}

// Each as "<class> <objectName> in <item's class> <objectName>".
QStringList ViewHarness::stillMoving() const {
    QStringList out;
    const auto name = [](QObject *object) -> QString {
        return QString::fromLatin1(object->metaObject()->className()) + u' ' + object->objectName();
    };
    for (QQuickItem *item : items()) {
        // The item itself can move (a list, a StackView); the objects it owns are asked after it.
        if (moving(item)) out << name(item);
        QList<QObject *> owned;
        collectOwned(item, owned);
        for (QObject *object : owned)
            if (moving(object)) out << name(object) + u" in " + name(item);
    }
    return out;
}

bool ViewHarness::animationsSettled() const {
    return stillMoving().isEmpty();
}

// Only the loading state holds this back. A picture that failed or has no source counts as
// finished, so a broken one does not use up the timeout.
bool ViewHarness::picturesLoaded() const {
    constexpr int kLoading = 2; // Image.Loading, Loader.Loading
    for (QQuickItem *item : items()) {
        if (auto *image = qobject_cast<ui::RemoteImageItem *>(item)) {
            if (image->status() == ui::RemoteImageItem::Status::Loading) return false;
        } else if (item->inherits("QQuickImageBase") || item->inherits("QQuickLoader")) {
            if (item->property("status").toInt() == kLoading) return false;
        } else if (item->inherits("marlune::nowplaying::BlurredImageItem")) {
            if (item->property("loading").toBool()) return false;
        }
    }
    return true;
}

bool ViewHarness::waitStill(std::chrono::milliseconds timeout) {
    if (!waitUntil(
            [this] {
                // Each try renders first, because a frame can lay out items and so start new loads
                // or movements, which the checks then see.
                grab();
                return picturesLoaded() && animationsSettled();
            },
            timeout)) {
        // Pictures are not in this list: when it is empty, a picture or Loader was probably what
        // the wait was for.
        std::fprintf(stderr, "still moving: %s\n", qPrintable(stillMoving().join(QStringLiteral(", "))));
        return false;
    }
    grab();
    return true;
}

bool ViewHarness::settleBehaviors(std::chrono::milliseconds timeout) {
    if (!waitUntil([this] { return behaviorsSettled(); }, timeout)) return false;
    grab();
    return true;
}

// Alpha is not compared. With the default tolerance of 6, red 100 matches 106 but not 107.
bool ViewHarness::near(const QColor &a, const QColor &b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor ViewHarness::blend(const QColor &ground, const QColor &over, double opacity) {
    // The colour's own alpha and the opacity multiply: opaque black at 0.25 on white gives 255 *
    // 0.75 = 191.25, so 191 per channel. The ground is taken as opaque.
    const double a = over.alphaF() * opacity;
    auto mix = [&](int g, int o) { return int(std::lround(g * (1 - a) + o * a)); };
    return QColor(mix(ground.red(), over.red()), mix(ground.green(), over.green()),
                  mix(ground.blue(), over.blue()));
}

namespace {

void collectUnnamed(QQuickItem *item, QStringList &out) {
    // Returning here drops the whole subtree. Visibility and enabling already include the
    // ancestors, but opacity is the item's own value, so a faded parent must stop the walk itself.
    if (!item->isVisible() || !item->isEnabled() || qFuzzyIsNull(item->opacity())) return;
    if (item->activeFocusOnTab()) {
        const QString who = item->objectName().isEmpty()
                                ? QString::fromLatin1(item->metaObject()->className())
                                : item->objectName();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        if (!iface || !iface->isValid())
            out << who + u": no accessible role";
        else if (iface->role() == QAccessible::NoRole || iface->role() == QAccessible::Client)
            out << who + u": no accessible role";
        else if (iface->text(QAccessible::Name).trimmed().isEmpty())
            out << who + u": no accessible name";
    }
    for (QQuickItem *child : item->childItems())
        collectUnnamed(child, out);
}

// `visible`: the part of the window the clipping ancestors leave to `item`'s subtree.
void collectOffScreen(QQuickItem *item, const QRectF &area, QRectF visible, QStringList &out) {
    if (!item->isVisible() || !item->isEnabled() || qFuzzyIsNull(item->opacity())) return;
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // A control is reported when some of it shows but not all of it fits. Half a pixel is forgiven
    // on each side: in a 400 wide window a right edge at 400.3 passes and one at 401 is reported.
    if (item->activeFocusOnTab() && box.intersects(visible) &&
        !area.contains(box.adjusted(0.5, 0.5, -0.5, -0.5))) {
        const QString who = item->objectName().isEmpty()
                                ? QString::fromLatin1(item->metaObject()->className())
                                : item->objectName();
        out << QStringLiteral("%1 at %2,%3 %4x%5")
                   .arg(who)
                   .arg(box.x())
                   .arg(box.y())
                   .arg(box.width())
                   .arg(box.height());
    }
    // Narrowed after the item's own test, so the clip applies to its children only. `visible` is a
    // copy, so siblings keep the wider area.
    if (item->clip()) visible = visible.intersected(box);
    for (QQuickItem *child : item->childItems())
        collectOffScreen(child, area, visible, out);
}

} // namespace

QStringList focusableControlsOffScreen(QQuickItem *root) {
    QStringList out;
    if (!root || !root->window()) return out;
    // Starts at 0,0 because the boxes are mapped to scene coordinates, which begin at the window
    // content's corner.
    const QRectF area(QPointF(0, 0), QSizeF(root->window()->size()));
    collectOffScreen(root, area, area, out);
    return out;
}

QStringList unnamedFocusableControls(QQuickItem *root) {
    // Must come before the walk, which asks for accessible interfaces; the events this sets off
    // are handled first.
    QAccessible::setActive(true);
    QCoreApplication::processEvents();
    QStringList out;
    if (root) collectUnnamed(root, out);
    return out;
}

namespace {

QMutex warningsLock;
QList<QStringList *> catchers; // innermost last; a warning goes to the innermost only
QtMessageHandler previousHandler = nullptr;

// Adds a matching message to the innermost catcher's list. Messages can come from any thread, so
// the list is touched only under the lock.
void catchWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type >= QtWarningMsg) {
        const QString category = QString::fromLatin1(context.category ? context.category : "");
        // QML reports a binding loop at the place the looping object was made, which may be a test's
        // own QML file: every warning that names a QML location counts, not only the modules'.
        const bool ours = category.startsWith(u"marlune") || category.startsWith(u"qt.qml") ||
                          category == u"js" || category == u"qml" || message.contains(u"qrc:/") ||
                          message.contains(u".qml:") ||
                          message.contains(u"loop detected", Qt::CaseInsensitive);
        if (ours) {
            QMutexLocker lock(&warningsLock);
            if (!catchers.isEmpty()) catchers.last()->append(message);
        }
    }
    // Caught or not, the message goes on, so it still shows in the log. The lock is already
    // released here, so the next handler may log too.
    if (previousHandler) previousHandler(type, context, message);
}

} // namespace

WarningCatcher::WarningCatcher() {
    QMutexLocker lock(&warningsLock);
    // Only the outermost catcher installs the handler. A nested one doing so would save
    // catchWarnings as its own predecessor, and passing a message on would never end.
    if (catchers.isEmpty()) previousHandler = qInstallMessageHandler(catchWarnings);
    catchers.append(&caught_);
}

WarningCatcher::~WarningCatcher() {
    QMutexLocker lock(&warningsLock);
    // Removed by address and under the lock, so the handler cannot write to caught_ once it is
    // gone, and catchers may end in any order.
    catchers.removeAll(&caught_);
    // The former handler returns only when the last catcher ends.
    if (catchers.isEmpty()) qInstallMessageHandler(previousHandler);
}

QStringList WarningCatcher::failures() const {
    QMutexLocker lock(&warningsLock);
    return caught_;
}

} // namespace marlune::test
