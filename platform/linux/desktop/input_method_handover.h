#pragma once

// Whether Koravel's own input method does the work in this session: on
// Wayland, once the IBus engine holds its name on the session bus, it sees the
// keys of every field it serves, XWayland windows included. The X11 keyboard
// watching then stands aside, so that no word is corrected twice. On X11
// sessions it never does.

#include <atomic>
#include <string_view>

#include "platform/linux/desktop/session_bus.h"

namespace koravel {

class InputMethodHandover {
  public:
    // `sessionType` is XDG_SESSION_TYPE. The name is watched on the thread whose
    // main context is the thread default now.
    InputMethodHandover(dbus::Connection bus, std::string_view sessionType);
    ~InputMethodHandover();
    InputMethodHandover(const InputMethodHandover&) = delete;
    InputMethodHandover& operator=(const InputMethodHandover&) = delete;

    // Any thread.
    bool engineServes() const { return engineOwned_.load(); }

  private:
    dbus::Connection bus_;
    unsigned watch_ = 0;
    std::atomic<bool> engineOwned_{false};
};

}  // namespace koravel
