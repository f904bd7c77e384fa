/*
 * Turns a mouse press on a row of the wrapped view into a reorder gesture. childMouseEventFilter()
 * records the press and holds the view still; enough vertical movement calls lift(), which trades
 * press_ for drag_ and takes the mouse grab. Mouse moves and the scroll timer then both lead to
 * place(), which works out the slot and the lifted position. A finished or cancelled drag goes
 * through end(), and releaseView() gives the view back its own "interactive" value. press_ and
 * drag_ are never set together.
 */
#include "Marlune/lists/RowDragArea.h"

#include "Marlune/lists/ListRules.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace marlune::lists {

namespace {

// Touch keeps flicking the list; only a mouse (or a touchpad driving the pointer) drags rows.
bool fromMouse(const QMouseEvent *event) {
    const auto type = event->pointingDevice()->type();
    return type == QInputDevice::DeviceType::Mouse || type == QInputDevice::DeviceType::TouchPad;
}

bool isEscape(const QEvent *event) {
    // The cast holds only for key events; both callers test for ShortcutOverride or KeyPress
    // first.
    return static_cast<const QKeyEvent *>(event)->key() == Qt::Key_Escape;
}

} // namespace

RowDragArea::RowDragArea(QQuickItem *parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    scrollTimer_.setInterval(16);
    scrollTimer_.setTimerType(Qt::PreciseTimer);
    connect(&scrollTimer_, &QTimer::timeout, this, &RowDragArea::autoScroll);
}

RowDragArea::~RowDragArea() {
    qApp->removeEventFilter(this);
    for (const auto &connection : modelWatch_)
        disconnect(connection);
    releaseView();
}

void RowDragArea::setView(QQuickItem *view) {
    if (view == view_) return;
    // Must run before view_ changes, because ending the drag restores "interactive" on the old
    // view. end() does nothing without a drag, so a waiting press is cleared separately below.
    end(false);
    press_.reset();
    releaseView();
    view_ = view;
    Q_EMIT viewChanged();
}

void RowDragArea::setArmed(bool armed) {
    if (armed == armed_) return;
    if (!armed) {
        end(false);
        press_.reset();
        releaseView();
    }
    armed_ = armed;
    setFiltersChildMouseEvents(armed);
    Q_EMIT armedChanged();
}

void RowDragArea::setRowHeight(double height) {
    if (height == rowHeight_) return;
    // The drag's numbers were worked out with the old height. A waiting press may stay, as the
    // height is first read in lift().
    end(false);
    rowHeight_ = height;
    Q_EMIT rowHeightChanged();
}

void RowDragArea::setBottomInset(double inset) {
    if (inset == bottomInset_) return;
    bottomInset_ = inset;
    Q_EMIT bottomInsetChanged();
}

void RowDragArea::setAnimatesRoom(bool animates) {
    if (animates == animatesRoom_) return;
    animatesRoom_ = animates;
    Q_EMIT animatesRoomChanged();
}

QQuickItem *RowDragArea::contentItem() const {
    return view_ ? view_->property("contentItem").value<QQuickItem *>() : nullptr;
}

// The view's item for the row that holds `item`; null outside the rows (the footer, the scroll bar).
QQuickItem *RowDragArea::rowItemFor(QQuickItem *item) const {
    QQuickItem *content = contentItem();
    if (!content) return nullptr;
    // Climbs to the direct child of the content item; anything outside the content runs up to
    // null.
    while (item && item->parentItem() != content)
        item = item->parentItem();
    if (!item) return nullptr;
    bool isRow = false;
    // toInt() reports failure when the property is missing, so a row's root item must expose
    // "index" to be draggable.
    item->property("index").toInt(&isRow);
    return isRow ? item : nullptr;
}

bool RowDragArea::childMouseEventFilter(QQuickItem *item, QEvent *event) {
    if (!armed_ || !view_ || drag_) return false;
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (!fromMouse(mouse)) return false;

    if (type == QEvent::MouseButtonPress) {
        press_.reset();
        // Undoes a press whose release was never seen. Otherwise the read below would save the
        // false set by that press, and the view would stay still for good.
        releaseView();
        if (mouse->button() != Qt::LeftButton || mouse->buttons() != Qt::LeftButton) return false;
        QQuickItem *row = rowItemFor(item);
        if (!row) return false;
        press_ = Press{mouse->scenePosition(), row};
        // Until the gesture shows what it is, a vertical drag must not become a flick of the view.
        viewWasInteractive_ = view_->property("interactive").toBool();
        view_->setProperty("interactive", false);
        qApp->installEventFilter(this); // sees the release wherever it goes
        return false;
    }
    if (!press_) return false;
    if (type == QEvent::MouseButtonRelease || !(mouse->buttons() & Qt::LeftButton)) {
        press_.reset();
        releaseView();
        return false;
    }
    const QPointF delta = mouse->scenePosition() - press_->scenePosition;
    const double threshold = QGuiApplication::styleHints()->startDragDistance();
    // Equal distances count as sideways. With a threshold of 10, a move of (12, 12) is a swipe,
    // while (12, 15) passes on and lifts the row.
    if (std::abs(delta.x()) > threshold && std::abs(delta.x()) >= std::abs(delta.y())) {
        press_.reset(); // a sideways drag is the row's swipe
        releaseView();
        return false;
    }
    if (std::abs(delta.y()) <= threshold) return false;
    lift(mouse);
    // True keeps this move from the child; if lift() refused, the event goes on as usual.
    return drag_.has_value();
}

void RowDragArea::lift(QMouseEvent *event) {
    const Press press = *press_;
    press_.reset();
    QQuickItem *content = contentItem();
    const int count = view_->property("count").toInt();
    bool isRow = false;
    // The index is read now, not at the press, and a row item destroyed meanwhile leaves -1, which
    // refuses the lift.
    const int source = press.row ? press.row->property("index").toInt(&isRow) : -1;
    if (!content || !isRow || source < 0 || source >= count || rowHeight_ <= 0) {
        releaseView();
        return;
    }
    Drag drag;
    drag.source = source;
    drag.slot = source;
    drag.count = count;
    // Where row 0 would start if the rows above are all rowHeight_ high: row 3 at y 150 with
    // height 40 gives 30. A press at 162 then gives a grab offset of 12.
    drag.firstRowY = press.row->y() - source * rowHeight_;
    drag.grabOffset = content->mapFromScene(press.scenePosition).y() - press.row->y();
    drag.pointer = mapFromScene(event->scenePosition());
    drag.liftedY = mapFromItem(content, QPointF(0, press.row->y())).y();
    drag_ = drag;

    // The row's click and swipe end here; the view may not take the pointer back.
    const QEventPoint &point = event->point(0);
    event->clearPassiveGrabbers(point);
    event->setExclusiveGrabber(point, this);
    setKeepMouseGrab(true);

    // Indexes mean nothing once the view's rows change under the drag.
    if (auto *model = qobject_cast<QAbstractItemModel *>(view_->property("model").value<QObject *>())) {
        // These signals come before the change, so the drag ends while its indexes still fit.
        const auto changed = [this] { end(false); };
        modelWatch_ = {connect(model, &QAbstractItemModel::modelAboutToBeReset, this, changed),
                       connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, changed),
                       connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, changed),
                       connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, changed),
                       connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, changed)};
    }
    scrollClock_.start();
    scrollTimer_.start();
    Q_EMIT draggingChanged();
    Q_EMIT placementChanged();
    Q_EMIT liftedYChanged();
    // The pointer has already travelled past the threshold, so the row catches up at once.
    place();
}

void RowDragArea::place() {
    QQuickItem *content = contentItem();
    if (!drag_ || !content) return;
    // The pointer is kept in this item's coordinates and mapped anew each time, so a list
    // scrolling under a resting pointer still changes the slot. With the numbers in lift(), a
    // pointer at 205 puts the row's top at 205 - 12 - 30 = 163 below row 0.
    const double pointerY = content->mapFromItem(this, drag_->pointer).y();
    const RowDragPlacement placement =
        rowDragPlacement(pointerY - drag_->grabOffset - drag_->firstRowY, rowHeight_, drag_->count);
    const double liftedY = mapFromItem(content, QPointF(0, drag_->firstRowY + placement.top)).y();
    if (liftedY != drag_->liftedY) {
        drag_->liftedY = liftedY;
        Q_EMIT liftedYChanged();
    }
    if (placement.slot != drag_->slot) {
        drag_->slot = placement.slot;
        Q_EMIT placementChanged();
    }
}

void RowDragArea::autoScroll() {
    if (!drag_ || !view_) return;
    const double seconds = std::min(scrollClock_.restart() / 1000.0, 0.05); // a stalled frame is no leap
    const double top = view_->mapToItem(this, QPointF(0, 0)).y();
    const double bottom = top + view_->height() - bottomInset_;
    const double speed = rowDragScrollSpeed(drag_->pointer.y(), top, bottom);
    // The clock was restarted above, so time spent without scrolling does not add to the next
    // step.
    if (speed == 0) return;
    const auto number = [this](const char *name) { return view_->property(name).toDouble(); };
    const double contentY = number("contentY");
    const double minY = number("originY") - number("topMargin");
    // The outer max covers content shorter than the view, where the end would fall below minY and
    // std::clamp would get a reversed range. Origin 0, margins 10 and 20, content 1000 and height
    // 400 give -10 to 620.
    const double maxY = std::max(minY, number("originY") + number("contentHeight") + number("bottomMargin") -
                                           view_->height());
    const double next = std::clamp(contentY + speed * seconds, minY, maxY);
    if (next == contentY) return;
    view_->setProperty("contentY", next);
    place();
}

void RowDragArea::mousePressEvent(QMouseEvent *event) {
    // Drags start only in childMouseEventFilter(); a press that reaches the area itself is passed
    // on.
    event->ignore();
}

void RowDragArea::mouseMoveEvent(QMouseEvent *event) {
    if (!drag_) {
        event->ignore();
        return;
    }
    // A move without the button cancels: its release went elsewhere. Outside the list the row stays
    // at the nearest end and the list keeps scrolling; only a drop there cancels.
    if (!(event->buttons() & Qt::LeftButton)) {
        end(true);
        return;
    }
    drag_->pointer = event->position();
    place();
}

void RowDragArea::mouseReleaseEvent(QMouseEvent *event) {
    if (!drag_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!contains(event->position())) {
        end(true); // dropped outside the list
        return;
    }
    drop();
}

void RowDragArea::mouseUngrabEvent() {
    end(true);
}

bool RowDragArea::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Escape belongs to the drag: no shortcut may take it.
        if (drag_ && isEscape(event)) {
            // An accepted override makes Qt deliver Escape as an ordinary key press, which the
            // next case turns into a cancel.
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (drag_ && isEscape(event)) {
            end(true);
            return true;
        }
        break;
    case QEvent::WindowDeactivate:
        if (drag_ && watched == window()) end(true); // the pointer is gone to another window
        break;
    case QEvent::MouseButtonRelease:
        // A press that never became a drag ends wherever its release goes.
        if (!drag_ && watched == window() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            press_.reset();
            releaseView();
        }
        break;
    default:
        break;
    }
    return false;
}

void RowDragArea::drop() {
    const int source = drag_->source;
    // Worked out before end() clears drag_.
    const std::optional<int> destination = rowDragDestination(source, drag_->slot);
    // The rows take their new places at once; the caller reorders its list while this signal runs.
    setAnimatesRoom(false);
    // end() puts animatesRoom_ back to what it found, false here, so it stays off during
    // moveRequested. It also drops the model watch, so the caller's reorder is not taken for a
    // foreign change.
    end(false);
    if (destination) Q_EMIT moveRequested({source}, *destination);
    setAnimatesRoom(true);
}

void RowDragArea::end(bool animated) {
    if (!drag_) return;
    const bool wasAnimating = animatesRoom_;
    if (!animated) setAnimatesRoom(false);
    // Cleared before the ungrab and the signals: mouseUngrabEvent() calls end() again, which then
    // returns at once, and listeners already read -1 and not dragging.
    drag_.reset();
    scrollTimer_.stop();
    for (const auto &connection : modelWatch_)
        disconnect(connection);
    modelWatch_.clear();
    setKeepMouseGrab(false);
    ungrabMouse();
    releaseView();
    Q_EMIT draggingChanged();
    Q_EMIT placementChanged();
    Q_EMIT liftedYChanged();
    setAnimatesRoom(wasAnimating);
}

void RowDragArea::cancel() {
    end(true);
}

void RowDragArea::releaseView() {
    qApp->removeEventFilter(this);
    // Empty when no press holds the view, so repeated calls do no harm. The saved value is
    // restored rather than true, which keeps a view that was not interactive that way.
    if (!viewWasInteractive_) return;
    if (view_) view_->setProperty("interactive", *viewWasInteractive_);
    viewWasInteractive_.reset();
}

} // namespace marlune::lists

#include "moc_RowDragArea.cpp"
