#pragma once

// The main queue over fcitx5's event loop: the module's work runs on the
// thread of the fcitx5 daemon, between the key events it serves.

#include <fcitx-utils/event.h>
#include <fcitx-utils/eventdispatcher.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/main_queue.h"

namespace koravel::fcitx5 {

class Fcitx5MainQueue final : public MainQueue {
  public:
    // Made on the loop's thread; the loop outlives the queue. Work still
    // pending when the queue goes away never runs.
    explicit Fcitx5MainQueue(fcitx::EventLoop& loop);
    ~Fcitx5MainQueue() override;
    Fcitx5MainQueue(const Fcitx5MainQueue&) = delete;
    Fcitx5MainQueue& operator=(const Fcitx5MainQueue&) = delete;

    void post(std::function<void()> work) override;
    void postAfter(double seconds, std::function<void()> work) override;
    [[nodiscard]] Subscription repeating(double interval, std::function<void()> tick) override;
    double uptime() const override;
    void sleep(double seconds) override;

  private:
    using Timer = std::unique_ptr<fcitx::EventSourceTime>;

    // A timer's source may not be destroyed while its callback runs: a fired
    // or cancelled one waits here, disabled, until the start of the next
    // callback, which can never be its own.
    void retire(uint64_t id);
    uint64_t addTimer(uint64_t delayMicroseconds, fcitx::TimeCallback callback);

    fcitx::EventLoop& loop_;
    fcitx::EventDispatcher dispatcher_;
    // Work handed to the dispatcher holds this weakly and is dropped once the
    // queue is gone.
    std::shared_ptr<Fcitx5MainQueue*> self_;
    uint64_t nextTimer_ = 0;
    std::map<uint64_t, Timer> timers_;
    std::vector<Timer> retired_;
};

}  // namespace koravel::fcitx5
