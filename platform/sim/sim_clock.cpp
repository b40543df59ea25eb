#include "platform/sim/sim_clock.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace koravel::sim {

int64_t SimClock::toNanoseconds(double seconds) {
    if (!(seconds > 0)) return 0;
    return static_cast<int64_t>(std::llround(seconds * 1e9));
}

void SimClock::schedule(int64_t time, Kind kind, std::function<void()> work) {
    std::lock_guard lock(mutex_);
    Item item{time, nextSequence_++, kind, std::move(work)};
    (kind == Kind::main ? main_ : desktop_).push(std::move(item));
}

void SimClock::post(std::function<void()> work) {
    // Called from the tap thread too: the time is read under the lock.
    std::lock_guard lock(mutex_);
    main_.push(Item{now_, nextSequence_++, Kind::main, std::move(work)});
}

void SimClock::postAfter(double seconds, std::function<void()> work) {
    schedule(nowNanoseconds() + toNanoseconds(seconds), Kind::main, std::move(work));
}

void SimClock::scheduleDesktop(double seconds, std::function<void()> work) {
    schedule(nowNanoseconds() + toNanoseconds(seconds), Kind::desktop, std::move(work));
}

void SimClock::repeat(Kind kind, int64_t interval, std::shared_ptr<bool> alive,
                      std::shared_ptr<std::function<void()>> tick) {
    schedule(nowNanoseconds() + interval, kind, [this, kind, interval, alive, tick] {
        if (!*alive) return;
        (*tick)();
        if (*alive) repeat(kind, interval, alive, tick);
    });
}

Subscription SimClock::repeating(double interval, std::function<void()> tick) {
    auto alive = std::make_shared<bool>(true);
    // A zero interval would never let time move on.
    int64_t step = std::max<int64_t>(toNanoseconds(interval), 1'000'000);
    repeat(Kind::main, step, alive, std::make_shared<std::function<void()>>(std::move(tick)));
    return Subscription([alive] { *alive = false; });
}

Subscription SimClock::repeatingDesktop(double interval, std::function<void()> tick) {
    auto alive = std::make_shared<bool>(true);
    int64_t step = std::max<int64_t>(toNanoseconds(interval), 1'000'000);
    repeat(Kind::desktop, step, alive, std::make_shared<std::function<void()>>(std::move(tick)));
    return Subscription([alive] { *alive = false; });
}

double SimClock::uptime() const {
    return static_cast<double>(nowNanoseconds()) / 1e9;
}

int64_t SimClock::nowNanoseconds() const {
    std::lock_guard lock(mutex_);
    return now_;
}

int64_t SimClock::mainWorkRun() const {
    std::lock_guard lock(mutex_);
    return mainWorkRun_;
}

size_t SimClock::pendingMainWork() const {
    std::lock_guard lock(mutex_);
    return main_.size();
}

void SimClock::advanceTo(int64_t time) {
    std::lock_guard lock(mutex_);
    if (time > now_) now_ = time;
}

bool SimClock::popDue(int64_t limit, bool desktopOnly, Item& item) {
    std::lock_guard lock(mutex_);
    const Item* best = nullptr;
    bool fromMain = false;
    if (!desktop_.empty() && desktop_.top().time <= limit) best = &desktop_.top();
    if (!desktopOnly && !main_.empty() && main_.top().time <= limit &&
        (!best || Later{}(*best, main_.top()))) {
        best = &main_.top();
        fromMain = true;
    }
    if (!best) return false;
    auto& queue = fromMain ? main_ : desktop_;
    // priority_queue::top is const; the item is moved out right before pop.
    item = std::move(const_cast<Item&>(queue.top()));
    queue.pop();
    if (item.time > now_) now_ = item.time;
    if (fromMain) ++mainWorkRun_;
    return true;
}

void SimClock::sleep(double seconds) {
    int64_t target = nowNanoseconds() + toNanoseconds(seconds);
    Item item;
    while (popDue(target, /*desktopOnly=*/true, item))
        item.work();
    advanceTo(target);
}

void SimClock::runFor(double seconds) {
    int64_t target = nowNanoseconds() + toNanoseconds(seconds);
    Item item;
    while (popDue(target, /*desktopOnly=*/false, item))
        item.work();
    advanceTo(target);
}

void SimClock::runUntilIdle() {
    Item item;
    while (popDue(nowNanoseconds(), /*desktopOnly=*/false, item))
        item.work();
}

bool SimClock::runUntil(const std::function<bool()>& done, double maxSeconds) {
    int64_t target = nowNanoseconds() + toNanoseconds(maxSeconds);
    Item item;
    while (!done()) {
        if (!popDue(target, /*desktopOnly=*/false, item)) {
            advanceTo(target);
            return done();
        }
        item.work();
    }
    return true;
}

}  // namespace koravel::sim
