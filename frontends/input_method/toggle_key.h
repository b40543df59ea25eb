#pragma once

// The chord that switches a front end's own layout between EN and RU, seen in
// the core's keyboard vocabulary. It acts when the chord is let go without any
// other key in between, so Alt+Shift+Tab and the like keep working.

#include <optional>
#include <string_view>

#include "platform/keyboard_events.h"

namespace koravel::input_method {

enum class ToggleKey {
    none,
    altShift,  // the default: GNOME binds nothing to it
    controlShift,
};

// The names stored in the settings ("none", "alt-shift", "control-shift").
std::string_view name(ToggleKey key);
std::optional<ToggleKey> toggleKeyNamed(std::string_view name);

class ToggleDetector {
  public:
    explicit ToggleDetector(ToggleKey key = ToggleKey::altShift) : key_(key) {}

    void setKey(ToggleKey key);
    ToggleKey key() const { return key_; }

    // One observed event; true when it completes the toggle.
    bool feed(const KeyboardEvent& event);

  private:
    ToggleKey key_;
    bool armed_ = false;    // the whole chord has been down
    bool spoiled_ = false;  // another key or modifier joined it
};

}  // namespace koravel::input_method
