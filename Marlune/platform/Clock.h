#pragma once
// Time for every time-based rule of the app. Stores take a Clock& so tests can drive time with
// FakeClock instead of waiting: Clock::system() is the real one.
//
//   co_await clock.sleepFor(400ms);                       // instead of QCoro::sleepFor
//   auto t = clock.schedule(1s, ClockTimer::Repeat, [&] { poll(); });   // instead of QTimer
//   clock.now(); clock.elapsed();                         // wall time / monotonic time
//
// Sleeps and timers of the system clock run on the calling thread's event loop.

#include <QDateTime>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace marlune::app {

// A scheduled callback; destroying it (or stop()) cancels it.
class ClockTimer {
public:
    enum Mode { Once, Repeat };
    virtual ~ClockTimer();
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class Clock {
public:
    virtual ~Clock();

    // Wall-clock time (UTC).
    virtual QDateTime now() const = 0;
    // Monotonic time since an arbitrary origin; use it for durations and ages.
    virtual std::chrono::milliseconds elapsed() const = 0;
    // Suspends the calling coroutine for at least `duration`.
    virtual QCoro::Task<> sleepFor(std::chrono::milliseconds duration) = 0;
    // Calls `callback` after `interval` (and every `interval` after that for Repeat).
    [[nodiscard]] virtual std::unique_ptr<ClockTimer>
    schedule(std::chrono::milliseconds interval, ClockTimer::Mode mode, std::function<void()> callback) = 0;

    static Clock &system();
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::chrono::milliseconds elapsed() const override;
    QCoro::Task<> sleepFor(std::chrono::milliseconds duration) override;
    std::unique_ptr<ClockTimer> schedule(std::chrono::milliseconds interval, ClockTimer::Mode mode,
                                         std::function<void()> callback) override;
};

} // namespace marlune::app
