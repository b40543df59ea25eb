#pragma once

// The keyboard vocabulary the core speaks: event types, ANSI virtual key
// codes, modifier flag bits and the hot-key modifier mask. Every backend
// translates its native events into these values in one table.

#include <cstdint>

namespace koravel {

// Event types delivered by the event tap.
inline constexpr uint32_t kEventLeftMouseDown = 1;
inline constexpr uint32_t kEventKeyDown = 10;
inline constexpr uint32_t kEventKeyUp = 11;
inline constexpr uint32_t kEventFlagsChanged = 12;
// The system stopped the tap (too slow / by user input); it delivers again once
// re-enabled. These arrive without being in the tap's mask.
inline constexpr uint32_t kEventTapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr uint32_t kEventTapDisabledByUserInput = 0xFFFFFFFF;

// The bit of an event type in a tap's event mask.
constexpr uint64_t eventMaskBit(uint32_t type) {
    return type < 64 ? uint64_t{1} << type : 0;
}
// Left mouse down, key down, flags changed: 0x1402.
inline constexpr uint64_t kMonitorEventMask = eventMaskBit(kEventLeftMouseDown) |
                                              eventMaskBit(kEventKeyDown) |
                                              eventMaskBit(kEventFlagsChanged);

// Virtual key codes: positions on the ANSI keyboard, whatever the layout.
// Codes 0 to 50 are the character keys.
namespace key {
inline constexpr int64_t kA = 0;
inline constexpr int64_t kS = 1;
inline constexpr int64_t kZ = 6;
inline constexpr int64_t kV = 9;
inline constexpr int64_t kReturn = 36;
inline constexpr int64_t kTab = 48;
inline constexpr int64_t kSpace = 49;
inline constexpr int64_t kPeriod = 47;
inline constexpr int64_t kGrave = 50;
inline constexpr int64_t kBackspace = 51;
inline constexpr int64_t kEscape = 53;
inline constexpr int64_t kCommand = 55;
inline constexpr int64_t kLeftShift = 56;
inline constexpr int64_t kCapsLock = 57;
inline constexpr int64_t kLeftOption = 58;
inline constexpr int64_t kLeftControl = 59;
inline constexpr int64_t kRightShift = 60;
inline constexpr int64_t kRightOption = 61;
inline constexpr int64_t kRightControl = 62;
inline constexpr int64_t kFunction = 63;
inline constexpr int64_t kLeftArrow = 123;
inline constexpr int64_t kRightArrow = 124;
inline constexpr int64_t kDownArrow = 125;
inline constexpr int64_t kUpArrow = 126;
// The highest code of a character key (letters, digits, punctuation, Space).
inline constexpr int64_t kLastCharacterKey = 50;
}  // namespace key

// Modifier flag bits of an event.
namespace flag {
inline constexpr uint64_t kShift = 0x20000;
inline constexpr uint64_t kControl = 0x40000;
inline constexpr uint64_t kOption = 0x80000;
inline constexpr uint64_t kCommand = 0x100000;
inline constexpr uint64_t kFunction = 0x800000;
// Control, Option, Command and Fn: the modifiers other than Shift.
inline constexpr uint64_t kOtherModifiers = kControl | kOption | kCommand | kFunction;
// Device-dependent bits telling which Shift key is down.
inline constexpr uint64_t kLeftShiftDevice = 0x2;
inline constexpr uint64_t kRightShiftDevice = 0x4;
}  // namespace flag

// The event flag a modifier key sets (Shift, Control, Option, Command, Fn);
// 0 for any other key. Code 54 is the right Command key.
constexpr uint64_t modifierFlag(int64_t keyCode) {
    switch (keyCode) {
        case key::kLeftShift:
        case key::kRightShift:
            return flag::kShift;
        case key::kLeftControl:
        case key::kRightControl:
            return flag::kControl;
        case key::kLeftOption:
        case key::kRightOption:
            return flag::kOption;
        case key::kCommand:
        case 54:
            return flag::kCommand;
        case key::kFunction:
            return flag::kFunction;
        default:
            return 0;
    }
}

// Modifier mask of a hot-key registration (the Carbon modifier bits, not the
// event flags above).
namespace hotkey_modifier {
inline constexpr uint32_t kCommand = 0x0100;
inline constexpr uint32_t kShift = 0x0200;
inline constexpr uint32_t kOption = 0x0800;
inline constexpr uint32_t kControl = 0x1000;
inline constexpr uint32_t kControlOption = kControl | kOption;
}  // namespace hotkey_modifier

// The hot-key modifier mask of a key event's flags.
constexpr uint32_t hotKeyModifiers(uint64_t flags) {
    uint32_t modifiers = 0;
    if (flags & flag::kControl) modifiers |= hotkey_modifier::kControl;
    if (flags & flag::kOption) modifiers |= hotkey_modifier::kOption;
    if (flags & flag::kCommand) modifiers |= hotkey_modifier::kCommand;
    if (flags & flag::kShift) modifiers |= hotkey_modifier::kShift;
    return modifiers;
}

}  // namespace koravel
