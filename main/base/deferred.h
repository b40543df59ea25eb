#pragma once

// Work posted to the main queue on behalf of one owner: it runs only while
// the owner, which holds this, still exists.

#include <functional>
#include <memory>
#include <utility>

#include "platform/main_queue.h"

namespace koravel {

class Deferred {
  public:
    explicit Deferred(MainQueue& queue) : queue_(queue) {}
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;

    // Runs `work` on the main queue, after `seconds` when positive; nothing
    // happens when the owner is gone by then.
    void later(double seconds, std::function<void()> work) {
        auto run = [alive = token(), work = std::move(work)] {
            if (alive.lock()) work();
        };
        if (seconds > 0) {
            queue_.postAfter(seconds, std::move(run));
        } else {
            queue_.post(std::move(run));
        }
    }

    // A reference to the owner's lifetime, for callbacks made elsewhere; it
    // expires when this goes away. Any thread may test it.
    std::weak_ptr<int> token() const { return alive_; }

    MainQueue& queue() const { return queue_; }

  private:
    MainQueue& queue_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace koravel
