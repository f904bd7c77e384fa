// Ticker: the views' repeating timer on a QTimer (QML's Timer keeps the animation clock running).
#include "Marlune/ui/Ticker.h"

#include "TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using marlune::ui::Ticker;

TEST(Ticker, StartsOnceItsBindingsSettleFiresAtOnceWhenAskedAndStops) {
    Ticker ticker;
    QSignalSpy spy(&ticker, &Ticker::triggered);
    ticker.setInterval(10);
    ticker.setTriggeredOnStart(true);
    ticker.setRunning(true);
    EXPECT_EQ(spy.count(), 0); // still being made
    ticker.componentComplete();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(marlune::test::waitUntil([&] { return spy.count() >= 3; }));

    ticker.setRunning(false);
    const qsizetype fired = spy.count();
    marlune::test::runEventLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(spy.count(), fired);

    // Started again without the first shot.
    ticker.setTriggeredOnStart(false);
    ticker.setRunning(true);
    EXPECT_EQ(spy.count(), fired);
    EXPECT_TRUE(marlune::test::waitUntil([&] { return spy.count() > fired; }));
}
