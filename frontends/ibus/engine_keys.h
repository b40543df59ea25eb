#pragma once

// The keys of the focused field as the core receives them from the engine:
// the key source of the keyboard monitor (the hot keys are the shared chord
// registry's). The IBus thread delivers; handlers run on the main thread.

#include <functional>
#include <memory>
#include <mutex>

#include "main/keyboard/key_source.h"
#include "platform/main_queue.h"

namespace koravel::ibus {

class EngineKeySource final : public KeySource {
  public:
    // `secure` answers whether keys must be left alone (a password field, or
    // no field at all); it is called on the main thread.
    EngineKeySource(MainQueue& queue, std::function<bool()> secure);

    // IBus thread: hands the event to the handler on the main thread.
    void deliver(const KeyboardEvent& event);

    bool start(KeyHandler handler) override;
    // Stops delivering, so that another monitor can start.
    void stop();
    bool started() const override { return started_; }
    void resume() override {}
    bool mayListen() override { return true; }
    bool secureInputEnabled() override { return secure_(); }

  private:
    MainQueue& queue_;
    std::function<bool()> secure_;
    // The handler lives on the main thread; posted events hold it weakly. The
    // lock guards the pointer, which the IBus thread reads.
    std::mutex mutex_;
    std::shared_ptr<KeyHandler> handler_;
    bool started_ = false;
};

}  // namespace koravel::ibus
