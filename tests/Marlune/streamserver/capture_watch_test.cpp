// The helper's health judged from how its capture grows, sampled once a second.
#include "Marlune/streamserver/CaptureWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

using namespace marlune::streamserver;
using namespace std::chrono_literals;

namespace {

// Samples once a second for `seconds`; the capture grows in every second `grows` names. Returns the first
// second judged stalled, or -1.
int firstStall(CaptureWatch &watch, int seconds, const std::function<bool(int)> &grows) {
    qint64 size = 0;
    for (int second = 1; second <= seconds; ++second) {
        if (grows(second)) size += 176400;
        if (watch.sample(std::chrono::seconds(second), size) == CaptureWatch::Verdict::Stalled) return second;
    }
    return -1;
}

CaptureWatch startedWatch(bool bursty) {
    CaptureWatch watch;
    watch.reset(bursty);
    watch.runStarted(0s, 0);
    return watch;
}

} // namespace

TEST(CaptureWatch, ASteadyCaptureThatStopsIsStalledFiveSecondsLater) {
    CaptureWatch watch = startedWatch(false);
    EXPECT_EQ(firstStall(watch, 40, [](int s) { return s <= 20; }), 25);
}

TEST(CaptureWatch, AnHlsSourceMayBeQuietBetweenSegments) {
    // ffmpeg takes a live HLS source a segment at a time: 8 s segments leave 7 quiet samples between bursts.
    // Frozen after the burst at 120 s, it is let go five seconds after the usual quiet (at least ten).
    CaptureWatch watch = startedWatch(true);
    EXPECT_EQ(firstStall(watch, 200, [](int s) { return s <= 120 && (s <= 3 || s % 8 == 0); }), 135);
}

TEST(CaptureWatch, QuietSpellsThatEndedOnTheirOwnAreAllowedAgain) {
    struct Case {
        bool bursty;
        std::vector<int> quietSpells; // seconds without growth that ended by themselves, in turn
        int allowed;                  // seconds after the last growth at which a freeze is judged stalled
    };
    const Case cases[] = {
        {false, {}, 5},                      // a steady source: five seconds
        {false, {3}, 8},                     // a three-second hiccup seen before is allowed again
        {true, {}, 15},                      // an HLS source: ten seconds more until its segments show
        {true, {3}, 15},                     // short segments do not lower that
        {true, {14}, 19},                    // long segments raise it
        {false, {4, 8, 12, 16, 19, 23}, 25}, // what is learnt is capped at twenty seconds
    };
    for (const Case &c : cases) {
        // Grows for ten seconds, then each spell followed by five seconds of growth, then freezes.
        std::set<int> growing;
        int second = 1;
        for (; second <= 10; ++second)
            growing.insert(second);
        for (const int quiet : c.quietSpells) {
            second += quiet;
            for (const int end = second + 5; second < end; ++second)
                growing.insert(second);
        }
        const int lastGrowth = second - 1;
        CaptureWatch watch = startedWatch(c.bursty);
        EXPECT_EQ(firstStall(watch, 300, [&](int s) { return growing.count(s) > 0; }), lastGrowth + c.allowed)
            << "case with " << c.quietSpells.size() << " spells, bursty " << c.bursty;
    }
}

TEST(CaptureWatch, ARunMayTakeFifteenSecondsForItsFirstAudio) {
    CaptureWatch watch = startedWatch(false);
    EXPECT_EQ(firstStall(watch, 30, [](int) { return false; }), 15);
    watch.runStarted(30s, 0);
    EXPECT_EQ(watch.sample(44s, 0), CaptureWatch::Verdict::Fine);
    EXPECT_EQ(watch.sample(45s, 0), CaptureWatch::Verdict::Stalled);
}

TEST(CaptureWatch, ARunIsHealthyAfterAMinuteOfOutput) {
    CaptureWatch watch = startedWatch(false);
    qint64 size = 0;
    EXPECT_FALSE(watch.isHealthy(0s));
    for (int second = 3; second <= 63; ++second)
        watch.sample(std::chrono::seconds(second), size += 4);
    EXPECT_FALSE(watch.isHealthy(62s)); // the first growth was seen at 3 s
    EXPECT_TRUE(watch.isHealthy(63s));
    watch.runStarted(64s, 0);
    EXPECT_FALSE(watch.isHealthy(200s));
}
