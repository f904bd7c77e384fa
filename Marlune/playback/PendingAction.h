#pragma once

#include "Marlune/platform/Clock.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace marlune::app {

// One delayed step of a store: arming it again or cancel() drops the step still waiting, so at
// most one is pending. When the time comes the step runs as a posted event on the context's
// thread, never inside the clock's own callback; a cancel in between still wins.
class PendingAction {
public:
    void arm(Clock &clock, std::chrono::milliseconds delay, QObject *context, std::function<void()> action) {
        cancel();
        const quint64 generation = generation_;
        timer_ =
            clock.schedule(delay, ClockTimer::Once, [this, generation, context = QPointer(context), action] {
                if (!context) return;
                QMetaObject::invokeMethod(
                    context.data(),
                    [this, generation, action] {
                        if (generation != generation_) return;
                        const auto fired = std::move(timer_);
                        action();
                    },
                    Qt::QueuedConnection);
            });
    }
    void cancel() {
        ++generation_;
        timer_.reset();
    }
    bool isPending() const { return timer_ != nullptr; }

private:
    std::unique_ptr<ClockTimer> timer_;
    quint64 generation_ = 0;
};

} // namespace marlune::app
