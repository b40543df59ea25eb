#pragma once

// The key source of an input-method front end: the framework's thread (the
// IBus service, fcitx5's loop) hands over the key events of the focused
// field, already in the core's vocabulary; the keyboard monitor gets them on
// the core's thread. Keys are observed, not judged: the monitor runs after the
// framework has passed the key on. While a hold lives (a correction is
// writing), the source takes no key: the front end keeps them from the
// application and hands them over again, in order, once the last hold ends.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "main/keyboard/key_source.h"
#include "platform/main_queue.h"

namespace koravel::input_method {

class HeldKeySource final : public KeySource {
  public:
    // `queue` is the core's and outlives the source. `secure` answers
    // whether keys must be left alone (a password field, or no field), on
    // the core's thread. `released` is called on the core's thread when the
    // last hold ends.
    HeldKeySource(MainQueue& queue, std::function<bool()> secure, std::function<void()> released);

    // The framework's thread: one key of the focused field, for the monitor.
    // False while a hold lives: the key must be kept from the application.
    bool deliver(const KeyboardEvent& event);
    bool holding() const;

    // The core's thread.
    bool start(KeyHandler handler) override;
    // Stops delivering, so that another monitor can start.
    void stop();
    bool started() const override { return started_; }
    void resume() override {}
    bool mayListen() override { return true; }
    bool secureInputEnabled() override { return secure_(); }
    std::unique_ptr<KeyboardHold> hold() override;
    uint64_t actionsTaken() const override;
    uint64_t actionsDelivered() const override { return delivered_; }

  private:
    class Hold;
    void endHold();

    MainQueue& queue_;
    std::function<bool()> secure_;
    std::function<void()> released_;
    std::atomic<bool> started_ = false;
    // The lock guards the handler, which the framework's thread reads, the
    // holds and the count of key-downs taken, so that once a hold is made no
    // key gets past it uncounted. The handler lives on the core's thread;
    // posted events hold it weakly.
    mutable std::mutex mutex_;
    std::shared_ptr<KeyHandler> handler_;
    int holds_ = 0;
    uint64_t taken_ = 0;
    uint64_t delivered_ = 0;  // the core's thread
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace koravel::input_method
