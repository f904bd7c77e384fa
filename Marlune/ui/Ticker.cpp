/*
 * Wraps a QTimer whose timeout is passed on as triggered(). Property writes store state, and
 * apply() turns that state into a start or stop once componentComplete() has run.
 */
#include "Ticker.h"

#include <algorithm>

namespace marlune::ui {

Ticker::Ticker(QObject *parent) : QObject(parent) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &Ticker::triggered);
}

void Ticker::setInterval(int interval) {
    // Clamped before the comparison, so writing -5 while the interval is 0 emits nothing.
    interval = std::max(interval, 0);
    if (interval == timer_.interval()) return;
    timer_.setInterval(interval);
    Q_EMIT intervalChanged();
}

void Ticker::setRunning(bool running) {
    if (running == running_) return;
    running_ = running;
    apply();
    Q_EMIT runningChanged();
}

void Ticker::setTriggeredOnStart(bool on) {
    if (on == triggeredOnStart_) return;
    triggeredOnStart_ = on;
    Q_EMIT triggeredOnStartChanged();
}

void Ticker::componentComplete() {
    completed_ = true;
    apply();
}

// Bindings settle before the first start, as with QML's Timer.
void Ticker::apply() {
    if (!completed_) return;
    if (!running_) {
        timer_.stop();
        return;
    }
    timer_.start();
    // Emitted after start(), so a handler that sets running to false does stop the timer.
    if (triggeredOnStart_) Q_EMIT triggered();
}

} // namespace marlune::ui

#include "moc_Ticker.cpp"
