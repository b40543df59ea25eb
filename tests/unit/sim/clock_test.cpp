// The simulated clock decides the order of everything in every pipeline test;
// these check the rules the other tests rely on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_clock.h"

namespace koravel::sim {
namespace {

TEST(SimClockTest, RunsWorkInTimeThenPostingOrder) {
    SimClock clock;
    std::vector<std::string> order;
    clock.postAfter(0.3, [&] { order.push_back("A@0.3"); });
    clock.postAfter(0.1, [&] { order.push_back("B@0.1"); });
    clock.post([&] {
        order.push_back("C@0");
        // Posted while running: after the work already due now, before later work.
        clock.post([&] { order.push_back("E@0"); });
    });
    clock.postAfter(0.1, [&] { order.push_back("D@0.1"); });
    clock.scheduleDesktop(0.1, [&] { order.push_back("desktop@0.1"); });
    clock.post([&] { order.push_back("F@0"); });

    clock.runFor(0.2);
    EXPECT_EQ(order,
              (std::vector<std::string>{"C@0", "F@0", "E@0", "B@0.1", "D@0.1", "desktop@0.1"}));
    clock.runFor(0.2);
    EXPECT_EQ(order.back(), "A@0.3");
}

TEST(SimClockTest, RunForLeavesTheClockExactlyThatMuchLater) {
    SimClock clock;
    int64_t seenAt = 0;
    clock.postAfter(0.025, [&] { seenAt = clock.nowNanoseconds(); });
    // Forty 5 ms steps add up to exactly 0.2 s: no drift from floating point.
    for (int i = 0; i < 40; ++i)
        clock.runFor(0.005);
    EXPECT_EQ(clock.nowNanoseconds() - SimClock::kStartNanoseconds, 200'000'000);
    EXPECT_EQ(seenAt - SimClock::kStartNanoseconds, 25'000'000);
}

TEST(SimClockTest, SleepAdvancesTimeAndRunsOnlyDesktopWork) {
    SimClock clock;
    std::vector<std::string> order;
    clock.post([&] {
        clock.post([&] { order.push_back("main"); });
        clock.scheduleDesktop(0.002, [&] { order.push_back("desktop"); });
        double before = clock.uptime();
        clock.sleep(0.005);
        order.push_back("woke");
        EXPECT_NEAR(clock.uptime() - before, 0.005, 1e-9);
    });
    clock.runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"desktop", "woke", "main"}));
}

TEST(SimClockTest, RepeatingTimerTicksEveryIntervalUntilItsHandleGoes) {
    SimClock clock;
    int ticks = 0;
    {
        Subscription timer = clock.repeating(1.0, [&] { ++ticks; });
        clock.runFor(0.999);
        EXPECT_EQ(ticks, 0);
        clock.runFor(2.001);
        EXPECT_EQ(ticks, 3);
    }
    clock.runFor(5);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(clock.pendingMainWork(), 0u);
}

TEST(SimClockTest, RunUntilStopsAsSoonAsTheConditionHolds) {
    SimClock clock;
    int step = 0;
    for (int i = 1; i <= 5; ++i)
        clock.postAfter(0.1 * i, [&] { ++step; });
    EXPECT_TRUE(clock.runUntil([&] { return step == 2; }, 10));
    EXPECT_EQ(step, 2);
    EXPECT_FALSE(clock.runUntil([&] { return step == 9; }, 1));
    EXPECT_EQ(step, 5);
}

}  // namespace
}  // namespace koravel::sim
