#pragma once
// A Clock for tests: time stands still until advance() moves it. advance() resumes every sleep
// and fires every timer that falls due, in deadline order (ties in scheduling order), on the
// calling thread, before it returns. Not thread-safe: use it from the test's thread only.
//
//   FakeClock clock(QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::UTC));
//   auto task = store.reload();        // suspends in clock.sleepFor(400ms)
//   clock.advance(400ms);              // the sleep ends here, synchronously
// A coroutine lambda must outlive its task (keep `auto body = [&]() -> QCoro::Task<> {...};` in a
// variable, then `body()`): its captures are read again after each resume.

#include "Marlune/platform/Clock.h"

#include <coroutine>
#include <cstdint>
#include <map>
#include <memory>

namespace marlune::app {

class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    ~FakeClock() override;

    QDateTime now() const override;
    std::chrono::milliseconds elapsed() const override;
    QCoro::Task<> sleepFor(std::chrono::milliseconds duration) override;
    std::unique_ptr<ClockTimer> schedule(std::chrono::milliseconds interval, ClockTimer::Mode mode,
                                         std::function<void()> callback) override;

    // Moves time forward by `by`, running everything that falls due on the way.
    void advance(std::chrono::milliseconds by);
    // Changes the wall clock only (a jump of the system time); elapsed() and due sleeps stay.
    void setNow(const QDateTime &now);
    // Sleeps and timers still waiting.
    int pendingCount() const;

private:
    struct Pending;
    class Timer;
    struct SleepAwaiter;
    std::uint64_t add(std::chrono::milliseconds due, std::shared_ptr<Pending> pending);

    QDateTime wall_;
    std::chrono::milliseconds elapsed_{0};
    std::uint64_t sequence_ = 0;
    // Keyed by (due time, sequence) so that equal deadlines run in scheduling order.
    std::map<std::pair<std::chrono::milliseconds, std::uint64_t>, std::shared_ptr<Pending>> pending_;
};

} // namespace marlune::app
