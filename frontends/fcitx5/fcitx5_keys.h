#pragma once

// The key source of the fcitx5 module: fcitx5's thread hands over the key
// events of the focused field; the keyboard monitor gets them in the core's
// vocabulary on the core's thread. Keys are observed, not judged: the monitor
// runs on another thread, after fcitx5 has passed the key on. While a hold
// lives (a correction is writing), the source takes no key: the module keeps
// them from the application and hands them over again, in order, once the
// last hold ends.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "frontends/input_method/focus_state.h"
#include "frontends/input_method/key_events.h"
#include "main/keyboard/key_source.h"
#include "platform/main_queue.h"

namespace koravel::fcitx5 {

class Fcitx5KeySource final : public KeySource {
  public:
    // `queue` is the core's; both outlive the source. `released` is called
    // on the core's thread when the last hold ends.
    Fcitx5KeySource(MainQueue& queue, input_method::FocusState& focus,
                    std::function<void()> released);

    // fcitx5's thread: one key of the focused field, for the monitor. False
    // when a hold lives: the key must be kept from the application.
    bool deliver(const input_method::ImKey& key);
    bool holding() const;

    // The core's thread.
    bool start(KeyHandler handler) override;
    // Stops delivering, so that another monitor can start.
    void stop();
    bool started() const override { return started_; }
    void resume() override {}
    bool mayListen() override { return true; }
    bool secureInputEnabled() override { return focus_.password(); }
    std::unique_ptr<KeyboardHold> hold() override;
    uint64_t actionsTaken() const override;
    uint64_t actionsDelivered() const override { return delivered_; }

  private:
    class Hold;
    void endHold();

    MainQueue& queue_;
    input_method::FocusState& focus_;
    input_method::KeyTranslator translator_;  // fcitx5's thread
    std::atomic<bool> started_ = false;
    std::function<void()> released_;
    // The handler lives on the core's thread; posted events hold it weakly.
    // The lock guards the pointer, which fcitx5's thread reads, the holds and
    // the count of key-downs taken, so that once a hold is made no key gets
    // past it uncounted.
    mutable std::mutex mutex_;
    std::shared_ptr<KeyHandler> handler_;
    int holds_ = 0;
    uint64_t taken_ = 0;
    uint64_t delivered_ = 0;  // the core's thread
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace koravel::fcitx5
