#pragma once
// Reordering the rows of a ListView by dragging them with the mouse. The area wraps the view, so it
// sees a press on a row before the view does: a press followed by a vertical drag lifts that row (a
// horizontal drag is left to the row's swipe, a press without a drag stays a click). While a row is
// lifted the other rows make room (ListRules.rowDragShift of sourceRow and slot), the list scrolls
// when the pointer nears its top or bottom edge, and the drop reports one move (none when the row
// lands where it started). Escape, a drop outside the area, a change of the view's rows or a lost grab
// cancels. The lifted row is known by its index from the moment it is lifted, so a row item the view
// recycles meanwhile cannot stand in for it. Rows must all be `rowHeight` high.
//
//   RowDragArea {
//       view: list; armed: root.reorderable; rowHeight: root.rowHeight
//       onMoveRequested: (indexes, destination) => root.move(indexes, destination)
//       ListView { id: list; ... }
//   }
// Main thread only.

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace marlune::lists {

class RowDragArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged FINAL)
    // Off: every press passes untouched (a list the user may not reorder).
    Q_PROPERTY(bool armed READ armed WRITE setArmed NOTIFY armedChanged FINAL)
    Q_PROPERTY(double rowHeight READ rowHeight WRITE setRowHeight NOTIFY rowHeightChanged FINAL)
    // Points at the bottom of the view that floating controls cover: the bottom scroll band sits above.
    Q_PROPERTY(double bottomInset READ bottomInset WRITE setBottomInset NOTIFY bottomInsetChanged FINAL)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged FINAL)
    // The lifted row and the place it would take, both -1 without a drag.
    Q_PROPERTY(int sourceRow READ sourceRow NOTIFY placementChanged FINAL)
    Q_PROPERTY(int slot READ slot NOTIFY placementChanged FINAL)
    // Top of the lifted row, in this item's coordinates.
    Q_PROPERTY(double liftedY READ liftedY NOTIFY liftedYChanged FINAL)
    // False while a drop settles: the rows take their new places at once instead of sliding back.
    Q_PROPERTY(bool animatesRoom READ animatesRoom NOTIFY animatesRoomChanged FINAL)
public:
    explicit RowDragArea(QQuickItem *parent = nullptr);
    ~RowDragArea() override;

    QQuickItem *view() const { return view_; }
    void setView(QQuickItem *view);
    bool armed() const { return armed_; }
    void setArmed(bool armed);
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double bottomInset() const { return bottomInset_; }
    void setBottomInset(double inset);
    bool dragging() const { return drag_.has_value(); }
    int sourceRow() const { return drag_ ? drag_->source : -1; }
    int slot() const { return drag_ ? drag_->slot : -1; }
    double liftedY() const { return drag_ ? drag_->liftedY : 0; }
    bool animatesRoom() const { return animatesRoom_; }

    // Puts the lifted row back where it was; nothing is reported.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void viewChanged();
    void armedChanged();
    void rowHeightChanged();
    void bottomInsetChanged();
    void draggingChanged();
    void placementChanged();
    void liftedYChanged();
    void animatesRoomChanged();
    void moveRequested(const QVariantList &indexes, int destination);

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Press {
        QPointF scenePosition;
        QPointer<QQuickItem> row; // the view's item of the pressed row
    };
    struct Drag {
        int source = -1;
        int slot = -1;
        int count = 0;
        double firstRowY = 0;  // top of row 0 in the view's content
        double grabOffset = 0; // from the row's top to the pointer
        double liftedY = 0;
        QPointF pointer; // in this item's coordinates
    };

    QQuickItem *contentItem() const;
    QQuickItem *rowItemFor(QQuickItem *item) const;
    void lift(QMouseEvent *event);
    void place();
    void autoScroll();
    void drop();
    void end(bool animated);
    void releaseView();
    void setAnimatesRoom(bool animates);

    QPointer<QQuickItem> view_;
    bool armed_ = false;
    double rowHeight_ = 0;
    double bottomInset_ = 0;
    bool animatesRoom_ = true;
    std::optional<Press> press_;
    std::optional<Drag> drag_;
    std::optional<bool> viewWasInteractive_; // set while a press holds the view still
    std::vector<QMetaObject::Connection> modelWatch_;
    QTimer scrollTimer_;
    QElapsedTimer scrollClock_;
};

} // namespace marlune::lists
