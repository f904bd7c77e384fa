#pragma once
// A repeating timer for views, on a QTimer. QML's Timer runs on the animation clock, which wakes the
// window at the display's frame rate while any Timer runs, whatever its interval; a view that
// refreshes once a second (a progress bar) or steps ten times a second (the playing bars) uses this.
//
//   Ticker { interval: 1000; running: root.visible; triggeredOnStart: true; onTriggered: ... }

#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace marlune::ui {

class Ticker : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged FINAL)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged FINAL)
    // Fires once as soon as it starts running, then every interval.
    Q_PROPERTY(bool triggeredOnStart READ triggeredOnStart WRITE setTriggeredOnStart NOTIFY
                   triggeredOnStartChanged FINAL)

public:
    explicit Ticker(QObject *parent = nullptr);

    int interval() const { return timer_.interval(); }
    void setInterval(int interval);
    bool running() const { return running_; }
    void setRunning(bool running);
    bool triggeredOnStart() const { return triggeredOnStart_; }
    void setTriggeredOnStart(bool on);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void triggered();
    void intervalChanged();
    void runningChanged();
    void triggeredOnStartChanged();

private:
    void apply();

    QTimer timer_;
    bool running_ = false;
    bool triggeredOnStart_ = false;
    bool completed_ = false;
};

} // namespace marlune::ui
