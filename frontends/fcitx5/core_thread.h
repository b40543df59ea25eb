#pragma once

// The thread the core runs on inside fcitx5: an event loop of its own, so
// that the core may wait (for the text a key made, for an edit to show)
// while fcitx5's own loop goes on serving the clients.

#include <fcitx-utils/event.h>

#include <functional>
#include <memory>
#include <thread>

#include "frontends/fcitx5/fcitx5_main_queue.h"

namespace koravel::fcitx5 {

class CoreThread {
  public:
    // What lives on the thread: made there by `make`, destroyed there when
    // the thread stops.
    using Resident = std::shared_ptr<void>;
    using Make = std::function<Resident(MainQueue&)>;

    // Starts the thread and waits until its queue is there.
    CoreThread();
    // Stops the loop, destroys the resident on the thread and joins it.
    ~CoreThread();
    CoreThread(const CoreThread&) = delete;
    CoreThread& operator=(const CoreThread&) = delete;

    // The thread's queue; posting to it is safe from any thread.
    MainQueue& queue() { return *queue_; }
    // The thread's loop; only the thread itself may add to it.
    fcitx::EventLoop& loop() { return loop_; }
    // Makes the resident on the thread, after the work already queued.
    void settle(Make make);

  private:
    fcitx::EventLoop loop_;
    std::unique_ptr<Fcitx5MainQueue> queue_;
    Resident resident_;  // the thread's own
    std::thread thread_;
};

}  // namespace koravel::fcitx5
