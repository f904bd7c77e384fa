#include "Marlune/platform/FakeClock.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

using namespace marlune::app;
using namespace std::chrono_literals;

namespace {

QCoro::Task<> sleeper(Clock &clock, std::chrono::milliseconds d, QStringList &log, QString name) {
    co_await clock.sleepFor(d);
    log << name;
}

} // namespace

TEST(FakeClock, SleepsEndOnlyWhenTimeReachesThemInDeadlineOrder) {
    FakeClock clock;
    QStringList log;
    auto a = sleeper(clock, 400ms, log, QStringLiteral("a"));
    auto b = sleeper(clock, 100ms, log, QStringLiteral("b"));
    auto c = sleeper(clock, 400ms, log, QStringLiteral("c"));
    EXPECT_TRUE(log.isEmpty());
    clock.advance(99ms);
    EXPECT_TRUE(log.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(log, QStringList{QStringLiteral("b")});
    clock.advance(300ms);
    EXPECT_EQ(log, (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_TRUE(a.isReady() && b.isReady() && c.isReady());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(FakeClock, TimeSeenByAWokenSleeperIsItsDeadline) {
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'000, Qt::UTC);
    FakeClock clock(start);
    QDateTime seen;
    // The closure must outlive the coroutine, which reads its captures after each resume.
    auto body = [&]() -> QCoro::Task<> {
        co_await clock.sleepFor(250ms);
        seen = clock.now();
    };
    auto task = body();
    clock.advance(1s);
    EXPECT_EQ(seen, start.addMSecs(250));
    EXPECT_EQ(clock.now(), start.addSecs(1));
    EXPECT_EQ(clock.elapsed(), 1000ms);
}

TEST(FakeClock, SleepsStartedByAWokenTaskRunInTheSameAdvance) {
    FakeClock clock;
    int ticks = 0;
    auto body = [&]() -> QCoro::Task<> {
        for (int i = 0; i < 5; ++i) {
            co_await clock.sleepFor(400ms);
            ++ticks;
        }
    };
    auto task = body();
    clock.advance(1000ms);
    EXPECT_EQ(ticks, 2);
    clock.advance(1000ms);
    EXPECT_EQ(ticks, 5);
}

TEST(FakeClock, RepeatingTimerFiresEveryIntervalUntilStopped) {
    FakeClock clock;
    int fired = 0;
    auto timer = clock.schedule(300ms, ClockTimer::Repeat, [&] { ++fired; });
    clock.advance(1000ms);
    EXPECT_EQ(fired, 3);
    timer->stop();
    clock.advance(1000ms);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer->isActive());
}

TEST(FakeClock, DestroyingATimerCancelsIt) {
    FakeClock clock;
    int fired = 0;
    auto timer = clock.schedule(100ms, ClockTimer::Once, [&] { ++fired; });
    timer.reset();
    clock.advance(1s);
    EXPECT_EQ(fired, 0);
}

TEST(SystemClock, SleepAndTimerRunOnTheEventLoop) {
    Clock &clock = Clock::system();
    const auto before = clock.elapsed();
    marlune::test::runTask(clock.sleepFor(30ms));
    EXPECT_GE(clock.elapsed() - before, 25ms); // timers may fire a millisecond early
    bool fired = false;
    auto timer = clock.schedule(10ms, ClockTimer::Once, [&] { fired = true; });
    EXPECT_TRUE(marlune::test::waitUntil([&] { return fired; }));
    EXPECT_FALSE(timer->isActive());
}
