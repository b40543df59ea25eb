#pragma once

// Virtual time for the simulated desktop. Two kinds of work share one timeline,
// ordered by (time, sequence): main-queue work (the program's) and desktop work
// (other applications reacting, delayed accessibility updates, scheduled user
// input). A blocking sleep on the main thread advances time running desktop
// work only, as a real sleep lets other processes go on.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <vector>

#include "platform/main_queue.h"

namespace koravel::sim {

class SimClock final : public MainQueue {
  public:
    // Virtual uptime at construction, so that event timestamps are never 0.
    static constexpr int64_t kStartNanoseconds = 100'000'000'000;

    SimClock() = default;

    // MainQueue
    void post(std::function<void()> work) override;
    void postAfter(double seconds, std::function<void()> work) override;
    Subscription repeating(double interval, std::function<void()> tick) override;
    double uptime() const override;
    void sleep(double seconds) override;

    // Desktop work `seconds` from now (0: now, after what is already due).
    void scheduleDesktop(double seconds, std::function<void()> work);
    // Desktop work every `interval` seconds until the handle goes away.
    [[nodiscard]] Subscription repeatingDesktop(double interval, std::function<void()> tick);

    int64_t nowNanoseconds() const;

    // Runs all work due within the next `seconds`, in order, and leaves the clock
    // `seconds` later.
    void runFor(double seconds);
    // Runs the work due now (and what it posts for now) without moving the clock.
    void runUntilIdle();
    // Runs work in order until `done()` holds (checked before each item) or
    // `maxSeconds` have passed; answers whether it holds.
    bool runUntil(const std::function<bool()>& done, double maxSeconds);

    // Main-queue items run so far and items waiting (for tests of the queue).
    int64_t mainWorkRun() const;
    size_t pendingMainWork() const;

    static int64_t toNanoseconds(double seconds);

  private:
    enum class Kind { main, desktop };
    struct Item {
        int64_t time;
        uint64_t sequence;
        Kind kind;
        std::function<void()> work;
    };
    struct Later {
        bool operator()(const Item& a, const Item& b) const {
            return a.time != b.time ? a.time > b.time : a.sequence > b.sequence;
        }
    };

    void schedule(int64_t time, Kind kind, std::function<void()> work);
    // Pops the earliest item due at or before `limit` (desktop items only when
    // `desktopOnly`); false when there is none.
    bool popDue(int64_t limit, bool desktopOnly, Item& item);
    void advanceTo(int64_t time);
    void repeat(Kind kind, int64_t interval, std::shared_ptr<bool> alive,
                std::shared_ptr<std::function<void()>> tick);

    mutable std::mutex mutex_;
    int64_t now_ = kStartNanoseconds;
    uint64_t nextSequence_ = 0;
    int64_t mainWorkRun_ = 0;
    std::priority_queue<Item, std::vector<Item>, Later> main_;
    std::priority_queue<Item, std::vector<Item>, Later> desktop_;
};

}  // namespace koravel::sim
