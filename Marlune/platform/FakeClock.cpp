/*
 * Keeps a virtual time and a map of sleeps and timers ordered by deadline. sleepFor() stores a
 * coroutine handle and schedule() a callback, both through add(); advance() takes out the due
 * entries one by one and sets the time to each deadline before running it. Cancelling a timer only
 * clears a flag, and its entry stays in the map until advance() reaches it.
 */
#include "Marlune/platform/FakeClock.h"

namespace marlune::app {

struct FakeClock::Pending {
    std::coroutine_handle<> sleeper; // a sleep, or
    std::function<void()> callback;  // a timer's callback
    std::chrono::milliseconds interval{0};
    bool repeat = false;
    bool active = true;
};

// Shares the entry with the map and never touches the clock, so it may outlive either.
class FakeClock::Timer final : public ClockTimer {
public:
    explicit Timer(std::shared_ptr<Pending> pending) : pending_(std::move(pending)) {}
    ~Timer() override { stop(); }
    void stop() override { pending_->active = false; }
    bool isActive() const override { return pending_->active; }

private:
    std::shared_ptr<Pending> pending_;
};

struct FakeClock::SleepAwaiter {
    FakeClock *clock;
    std::chrono::milliseconds duration;
    // Even a sleep of zero suspends, and ends at the next advance(), which may be advance(0).
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        auto pending = std::make_shared<Pending>();
        pending->sleeper = handle;
        clock->add(clock->elapsed_ + duration, std::move(pending));
    }
    void await_resume() const noexcept {}
};

FakeClock::FakeClock(QDateTime start) : wall_(std::move(start)) {}

FakeClock::~FakeClock() = default;

QDateTime FakeClock::now() const {
    return wall_;
}

std::chrono::milliseconds FakeClock::elapsed() const {
    return elapsed_;
}

QCoro::Task<> FakeClock::sleepFor(std::chrono::milliseconds duration) {
    // A negative duration would give a deadline in the past, and advance() would then move time
    // backwards.
    co_await SleepAwaiter{this, std::max(duration, std::chrono::milliseconds(0))};
}

std::unique_ptr<ClockTimer> FakeClock::schedule(std::chrono::milliseconds interval, ClockTimer::Mode mode,
                                                std::function<void()> callback) {
    auto pending = std::make_shared<Pending>();
    pending->callback = std::move(callback);
    // With an interval of 0 a repeating timer would fall due again at the same instant and
    // advance() would never end. The first call may still be due at once.
    pending->interval = std::max(interval, std::chrono::milliseconds(1));
    pending->repeat = mode == ClockTimer::Repeat;
    add(elapsed_ + std::max(interval, std::chrono::milliseconds(0)), pending);
    return std::make_unique<Timer>(pending);
}

std::uint64_t FakeClock::add(std::chrono::milliseconds due, std::shared_ptr<Pending> pending) {
    const auto seq = ++sequence_;
    pending_.emplace(std::make_pair(due, seq), std::move(pending));
    return seq;
}

void FakeClock::advance(std::chrono::milliseconds by) {
    const auto target = elapsed_ + std::max(by, std::chrono::milliseconds(0));
    // Whatever runs may schedule more; keep taking the earliest entry that is due.
    while (!pending_.empty() && pending_.begin()->first.first <= target) {
        // Taken out of the map before it runs, since the code it runs may add entries; the local
        // pointer keeps it alive even if its Timer is destroyed meanwhile.
        auto node = pending_.extract(pending_.begin());
        const auto due = node.key().first;
        auto pending = std::move(node.mapped());
        // Moves the wall clock by the same step, which keeps a jump made with setNow(). From 0,
        // advance(2500ms) runs a repeating 1 s timer at 1000 and 2000 and stops at 2500, leaving
        // the call at 3000 waiting.
        wall_ = wall_.addMSecs((due - elapsed_).count());
        elapsed_ = due;
        if (!pending->active) continue;
        if (pending->sleeper) {
            pending->active = false;
            pending->sleeper.resume();
        } else {
            // The next round is added before the callback, so a callback that stops its own timer
            // cancels that round too. Counting from the deadline keeps the rounds evenly spaced.
            if (pending->repeat)
                add(due + pending->interval, pending);
            else
                pending->active = false;
            pending->callback();
        }
    }
    wall_ = wall_.addMSecs((target - elapsed_).count());
    elapsed_ = target;
}

void FakeClock::setNow(const QDateTime &now) {
    wall_ = now;
}

int FakeClock::pendingCount() const {
    // The map's size would be too high, as cancelled timers remain in it until their deadline.
    int n = 0;
    for (const auto &[key, pending] : pending_)
        n += pending->active ? 1 : 0;
    return n;
}

} // namespace marlune::app
