#pragma once

// The chord that switches a front end's own layout between EN and RU, seen in
// the core's keyboard vocabulary. It acts when the chord is let go without any
// other key in between, so Alt+Shift+Tab and the like keep working.

#include "main/rules/layout_toggle_key.h"
#include "platform/keyboard_events.h"

namespace koravel::input_method {

using ToggleKey = LayoutToggleKey;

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
