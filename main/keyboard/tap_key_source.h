#pragma once

// The key source of the desktop builds: a listen-only event tap on its own
// thread. Owns the tap; the tap's thread only drops the program's own typing,
// copies each event and posts it to the main queue, where the handler runs.

#include <memory>

#include "main/base/deferred.h"
#include "main/keyboard/key_source.h"
#include "platform/keyboard_events.h"

namespace koravel {

class TapKeySource final : public KeySource {
  public:
    TapKeySource(KeyboardEvents& keyboard, MainQueue& queue);
    ~TapKeySource() override;

    bool start(KeyHandler handler) override;
    bool started() const override { return tap_ != nullptr; }
    void resume() override;
    bool mayListen() override { return keyboard_.mayListen(); }
    bool secureInputEnabled() override { return keyboard_.secureInputEnabled(); }
    uint64_t undoModifiers() const override { return keyboard_.undoModifiers(); }

    // Stops the tap's thread; work it already posted then does nothing.
    void stop();

  private:
    KeyboardEvents& keyboard_;
    KeyHandler handler_;
    std::unique_ptr<EventTap> tap_;
    // Declared last so that it goes first: posted events find it expired.
    Deferred deferred_;
};

}  // namespace koravel
