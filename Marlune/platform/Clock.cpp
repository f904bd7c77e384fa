/*
 * Provides real time from Qt's system time, a monotonic timer, QCoro's sleep and QTimer. Each
 * scheduled callback lives in a QtClockTimer that owns its QTimer, so the caller must keep the
 * returned pointer for as long as the callback should fire.
 */
#include "Marlune/platform/Clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <QCoro/QCoroTimer>

namespace marlune::app {

ClockTimer::~ClockTimer() = default;
Clock::~Clock() = default;

Clock &Clock::system() {
    static SystemClock clock;
    return clock;
}

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

std::chrono::milliseconds SystemClock::elapsed() const {
    // The first call starts the timer and so returns about 0. The origin is shared by all
    // SystemClock objects; only differences between readings carry meaning.
    static const QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return std::chrono::milliseconds(origin.elapsed());
}

QCoro::Task<> SystemClock::sleepFor(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

namespace {

class QtClockTimer final : public ClockTimer {
public:
    QtClockTimer(std::chrono::milliseconds interval, Mode mode, std::function<void()> callback) {
        timer_.setSingleShot(mode == Once);
        timer_.setTimerType(Qt::PreciseTimer);
        // The timer is its own context object, so the connection and the callback go when the
        // timer does.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(callback));
        timer_.start(interval);
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

} // namespace

std::unique_ptr<ClockTimer> SystemClock::schedule(std::chrono::milliseconds interval, ClockTimer::Mode mode,
                                                  std::function<void()> callback) {
    return std::make_unique<QtClockTimer>(interval, mode, std::move(callback));
}

} // namespace marlune::app
