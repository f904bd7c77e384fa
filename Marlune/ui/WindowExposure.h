#pragma once
// Whether an item's window is on screen: shown, not minimised, and exposed (an X11 window manager
// unmaps a minimised window or one on another desktop). Animations that run for ever run only while
// it is, so a window nobody sees draws nothing and costs no CPU.
//
//   SequentialAnimation on height { running: root.animate && WindowExposure.exposed; loops: ... }

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

namespace marlune::ui {

class WindowExposure : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("WindowExposure is an attached property")
    QML_ATTACHED(WindowExposure)
    Q_PROPERTY(bool exposed READ exposed NOTIFY exposedChanged FINAL)

public:
    explicit WindowExposure(QObject *attachee);
    static WindowExposure *qmlAttachedProperties(QObject *object);

    bool exposed() const { return exposed_; }

Q_SIGNALS:
    void exposedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QQuickWindow *window);
    void update();

    QPointer<QQuickWindow> window_;
    bool exposed_ = false;
};

} // namespace marlune::ui
