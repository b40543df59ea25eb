#pragma once

// The key source of the fcitx5 module: fcitx5's thread hands over the key
// events of the focused field; the keyboard monitor gets them in the core's
// vocabulary on the core's thread. Keys are only observed, never kept from
// the application: the verdict comes on another thread, after fcitx5 has
// passed the key on.

#include <atomic>
#include <memory>
#include <mutex>

#include "frontends/fcitx5/fcitx5_focus.h"
#include "frontends/input_method/key_events.h"
#include "main/keyboard/key_source.h"
#include "platform/main_queue.h"

namespace koravel::fcitx5 {

class Fcitx5KeySource final : public KeySource {
  public:
    // `queue` is the core's; both outlive the source.
    Fcitx5KeySource(MainQueue& queue, Fcitx5Focus& focus);

    // fcitx5's thread: one key of the focused field.
    void deliver(const input_method::ImKey& key);

    // The core's thread.
    bool start(KeyHandler handler) override;
    // Stops delivering, so that another monitor can start.
    void stop();
    bool started() const override { return started_; }
    void resume() override {}
    bool mayListen() override { return true; }
    bool secureInputEnabled() override { return focus_.password(); }

  private:
    MainQueue& queue_;
    Fcitx5Focus& focus_;
    input_method::KeyTranslator translator_;  // fcitx5's thread
    std::atomic<bool> started_ = false;
    // The handler lives on the core's thread; posted events hold it weakly.
    // The lock guards the pointer, which fcitx5's thread reads.
    std::mutex mutex_;
    std::shared_ptr<KeyHandler> handler_;
};

}  // namespace koravel::fcitx5
