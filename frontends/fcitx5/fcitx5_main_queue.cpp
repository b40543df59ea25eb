#include "frontends/fcitx5/fcitx5_main_queue.h"

#include <time.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace koravel::fcitx5 {
namespace {

constexpr uint64_t kAccuracy = 1;  // microseconds

uint64_t microseconds(double seconds) {
    if (!(seconds > 0)) return 0;
    // Far enough for any delay the core asks for, and no overflow beyond.
    return uint64_t(std::min(std::ceil(seconds * 1e6), 1e15));
}

}  // namespace

Fcitx5MainQueue::Fcitx5MainQueue(fcitx::EventLoop& loop)
    : loop_(loop), self_(std::make_shared<Fcitx5MainQueue*>(this)) {
    dispatcher_.attach(&loop_);
}

Fcitx5MainQueue::~Fcitx5MainQueue() {
    self_.reset();
    dispatcher_.detach();
}

void Fcitx5MainQueue::post(std::function<void()> work) {
    std::weak_ptr<Fcitx5MainQueue*> alive = self_;
    dispatcher_.schedule([alive, work = std::move(work)] {
        auto self = alive.lock();
        if (!self) return;
        (*self)->retired_.clear();
        work();
    });
}

void Fcitx5MainQueue::postAfter(double seconds, std::function<void()> work) {
    uint64_t delay = microseconds(seconds);
    if (delay == 0) {
        post(std::move(work));
        return;
    }
    uint64_t id = nextTimer_;
    addTimer(delay, [this, id, work = std::move(work)](fcitx::EventSourceTime*, uint64_t) {
        retired_.clear();
        // The source goes once the callback has returned; so does `work` with
        // it, hence the copy.
        auto run = work;
        retire(id);
        run();
        return false;
    });
}

Subscription Fcitx5MainQueue::repeating(double interval, std::function<void()> tick) {
    uint64_t period = std::max<uint64_t>(1000, microseconds(interval));
    uint64_t id = nextTimer_;
    addTimer(period,
             [this, period, tick = std::move(tick)](fcitx::EventSourceTime* source, uint64_t) {
                 retired_.clear();
                 source->setNextInterval(period);
                 source->setOneShot();
                 auto run = tick;  // the tick may cancel its own subscription
                 run();
                 return true;
             });
    std::weak_ptr<Fcitx5MainQueue*> alive = self_;
    return Subscription([alive, id] {
        if (auto self = alive.lock()) (*self)->retire(id);
    });
}

uint64_t Fcitx5MainQueue::addTimer(uint64_t delayMicroseconds, fcitx::TimeCallback callback) {
    uint64_t id = nextTimer_++;
    // An accuracy of 0 would be the event loop's default, a quarter of a
    // second, far too coarse for the core's short pauses and polls.
    Timer timer =
        loop_.addTimeEvent(CLOCK_MONOTONIC, fcitx::now(CLOCK_MONOTONIC) + delayMicroseconds,
                           kAccuracy, std::move(callback));
    timers_.emplace(id, std::move(timer));
    return id;
}

void Fcitx5MainQueue::retire(uint64_t id) {
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    found->second->setEnabled(false);
    retired_.push_back(std::move(found->second));
    timers_.erase(found);
}

double Fcitx5MainQueue::uptime() const {
    return double(fcitx::now(CLOCK_MONOTONIC)) / 1e6;
}

void Fcitx5MainQueue::sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace koravel::fcitx5
