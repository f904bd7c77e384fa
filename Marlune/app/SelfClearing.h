#pragma once
// Notices that clear themselves: each new value starts its own timer, and when a timer runs out it
// clears whatever value is shown then (an earlier timer may so clear a later notice early).

#include "Marlune/platform/Clock.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

namespace marlune::app {

// After `delay` on `clock`, runs `clear` unless `context` is gone by then.
inline void clearAfterDelay(QObject *context, Clock &clock, std::chrono::milliseconds delay,
                            std::function<void()> clear) {
    [](QPointer<QObject> context, Clock &clock, std::chrono::milliseconds delay,
       std::function<void()> clear) -> QCoro::Task<> {
        co_await clock.sleepFor(delay);
        if (context) clear();
    }(context, clock, delay, std::move(clear));
}

} // namespace marlune::app
