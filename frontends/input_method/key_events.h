#pragma once

// Key events of an input-method framework (IBus, fcitx5) in the core's keyboard
// vocabulary (platform/keyboard_vocabulary.h). Both frameworks describe a key by
// its keysym, its Linux evdev code and the X-style modifier state before the
// event; the physical key (the evdev code) decides the virtual key code, so the
// core sees the same key whatever layout produced the keysym.

#include <cstdint>
#include <optional>

#include "platform/keyboard_events.h"

namespace koravel::input_method {

// Modifier bits of the X-style state both frameworks report.
namespace state {
inline constexpr uint32_t kShift = 1u << 0;
inline constexpr uint32_t kCapsLock = 1u << 1;
inline constexpr uint32_t kControl = 1u << 2;
inline constexpr uint32_t kAlt = 1u << 3;     // Mod1
inline constexpr uint32_t kMod4 = 1u << 6;    // Super on most keymaps
inline constexpr uint32_t kSuper = 1u << 26;  // the virtual Super bit
inline constexpr uint32_t kMeta = 1u << 28;   // the virtual Meta bit
}  // namespace state

// One key press or release as the framework delivers it. `scancode` is the
// Linux evdev code (IBus passes it as is; fcitx5's Key::code() is it plus 8).
struct ImKey {
    uint32_t keysym = 0;
    uint32_t scancode = 0;
    uint32_t state = 0;
    bool release = false;
};

// The virtual key code of the physical key with that evdev code; absent for a
// key the core has no code for.
std::optional<int64_t> virtualKeyForScancode(uint32_t scancode);

// Whether the key with that evdev code is a modifier (Shift, Control, Alt,
// Super, Caps Lock).
bool isModifierKey(uint32_t scancode);

// The virtual key code the core is given for a key it has no code for: above
// the character keys, so it counts as "another key" everywhere.
inline constexpr int64_t kOtherKey = 0x7F;

// Event flags (Shift, Control, Option, Command) of an X-style state.
uint64_t flagsFromState(uint32_t modifiers);

// Turns the framework's key events into observed events of the core: a press or
// release of a modifier key becomes a flags change with the flags after it
// (left/right Shift device bits included), any other key a key down or key up.
// It tracks which Shift keys are down, since the state only says that one is.
class KeyTranslator {
  public:
    // The event at `timestamp` (nanoseconds on the clock of MainQueue::uptime).
    KeyboardEvent translate(const ImKey& key, uint64_t timestamp);

  private:
    bool leftShift_ = false;
    bool rightShift_ = false;
};

}  // namespace koravel::input_method
