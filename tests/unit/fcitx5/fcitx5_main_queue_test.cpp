#include "frontends/fcitx5/fcitx5_main_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace koravel::fcitx5 {
namespace {

// Runs the loop until `exit` is called or two seconds have passed.
void runLoop(fcitx::EventLoop& loop) {
    auto guard = loop.addTimeEvent(CLOCK_MONOTONIC, fcitx::now(CLOCK_MONOTONIC) + 2'000'000, 0,
                                   [&](fcitx::EventSourceTime*, uint64_t) {
                                       ADD_FAILURE() << "the loop ran too long";
                                       loop.exit();
                                       return true;
                                   });
    loop.exec();
}

TEST(Fcitx5MainQueueTest, RunsWorkInOrderOfPostingAndOfDelay) {
    fcitx::EventLoop loop;
    Fcitx5MainQueue queue(loop);
    std::vector<std::string> ran;
    queue.post([&] { ran.push_back("first"); });
    queue.postAfter(0.03, [&] {
        ran.push_back("later");
        loop.exit();
    });
    queue.postAfter(0.01, [&] { ran.push_back("soon"); });
    queue.postAfter(0, [&] { ran.push_back("second"); });
    std::thread([&] { queue.post([&] { ran.push_back("from another thread"); }); }).join();
    runLoop(loop);
    EXPECT_EQ(
        ran, (std::vector<std::string>{"first", "second", "from another thread", "soon", "later"}));
}

TEST(Fcitx5MainQueueTest, ShortDelaysAreNotCoalesced) {
    // A 2 ms timer ticks many times before a 100 ms one fires: the loop does
    // not gather timers into coarse wake-ups.
    fcitx::EventLoop loop;
    Fcitx5MainQueue queue(loop);
    int ticks = 0;
    Subscription timer = queue.repeating(0.002, [&] { ++ticks; });
    queue.postAfter(0.1, [&] { loop.exit(); });
    runLoop(loop);
    EXPECT_GE(ticks, 5);
}

TEST(Fcitx5MainQueueTest, RepeatingTimerStopsWhenItsTickCancelsIt) {
    fcitx::EventLoop loop;
    Fcitx5MainQueue queue(loop);
    int ticks = 0;
    Subscription timer;
    timer = queue.repeating(0.002, [&] {
        if (++ticks == 3) {
            timer.reset();
            // Timers made from inside a tick run too.
            queue.postAfter(0.02, [&] { loop.exit(); });
        }
    });
    runLoop(loop);
    EXPECT_EQ(ticks, 3);
}

TEST(Fcitx5MainQueueTest, WorkPendingWhenTheQueueGoesNeverRuns) {
    fcitx::EventLoop loop;
    bool ran = false;
    {
        Fcitx5MainQueue queue(loop);
        queue.post([&] { ran = true; });
        queue.postAfter(0.001, [&] { ran = true; });
    }
    auto stop = loop.addTimeEvent(CLOCK_MONOTONIC, fcitx::now(CLOCK_MONOTONIC) + 20'000, 1,
                                  [&](fcitx::EventSourceTime*, uint64_t) {
                                      loop.exit();
                                      return true;
                                  });
    loop.exec();
    EXPECT_FALSE(ran);
}

TEST(Fcitx5MainQueueTest, UptimeIsTheMonotonicClock) {
    fcitx::EventLoop loop;
    Fcitx5MainQueue queue(loop);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    EXPECT_NEAR(queue.uptime(), double(now.tv_sec) + double(now.tv_nsec) / 1e9, 0.05);
}

}  // namespace
}  // namespace koravel::fcitx5
