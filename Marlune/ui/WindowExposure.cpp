/*
 * Keeps a flag for whether the attachee's window is on screen, following an item from window to
 * window. follow() moves the event filter and connections to the new window; its signals and
 * expose events lead to update(), which recomputes the flag from the window's state.
 */
#include "WindowExposure.h"

#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace marlune::ui {

WindowExposure::WindowExposure(QObject *attachee) : QObject(attachee) {
    if (auto *item = qobject_cast<QQuickItem *>(attachee)) {
        connect(item, &QQuickItem::windowChanged, this, &WindowExposure::follow);
        follow(item->window());
    } else {
        // An attachee that is neither item nor window gives null here, so the flag stays false.
        follow(qobject_cast<QQuickWindow *>(attachee));
    }
}

WindowExposure *WindowExposure::qmlAttachedProperties(QObject *object) {
    return new WindowExposure(object);
}

void WindowExposure::follow(QQuickWindow *window) {
    // The QPointer reads as null once the window is destroyed, so there is nothing to detach then.
    if (window_) {
        window_->removeEventFilter(this);
        disconnect(window_, nullptr, this, nullptr);
    }
    window_ = window;
    if (window_) {
        // Exposure changes arrive as expose events; the window has taken the new state when the
        // filter sees one.
        window_->installEventFilter(this);
        connect(window_, &QWindow::visibleChanged, this, &WindowExposure::update);
        connect(window_, &QWindow::visibilityChanged, this, &WindowExposure::update);
    }
    update();
}

bool WindowExposure::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ && event->type() == QEvent::Expose) update();
    // False lets the event go on to the window.
    return false;
}

void WindowExposure::update() {
    const bool exposed = window_ && window_->isVisible() && window_->isExposed() &&
                         window_->visibility() != QWindow::Minimized;
    if (exposed == exposed_) return;
    exposed_ = exposed;
    Q_EMIT exposedChanged();
}

} // namespace marlune::ui

#include "moc_WindowExposure.cpp"
