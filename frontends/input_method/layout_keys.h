#pragma once

// The characters the physical keys type in the English (QWERTY) and the
// Russian (ЙЦУКЕН) layout, for a front end that produces both layouts itself.

#include <cstdint>
#include <optional>

#include "main/base/language.h"

namespace koravel::input_method {

// The character of the key with that evdev code in `layout` ("ru": ЙЦУКЕН,
// anything else: QWERTY) at the given Shift and Caps Lock state; Caps Lock
// swaps the level of letter keys only. Absent for keys that type no character
// (modifiers, Return, Tab, Backspace, function keys). Space types a space.
std::optional<char16_t> characterForKey(uint32_t scancode, bool shift, bool capsLock,
                                        const Language& layout);

}  // namespace koravel::input_method
