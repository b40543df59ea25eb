#pragma once

// The translation of X11 keyboard input into the core's vocabulary
// (platform/keyboard_vocabulary.h): one table from keysyms to the ANSI virtual
// key codes, the keycode map built from it, modifier flags with the left/right
// Shift device bits, server times as nanoseconds since system start, and the
// way back: the key, group and level that type a keysym.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>

namespace koravel::x11 {

// The virtual key code of a keysym; absent for keysyms the table lacks.
std::optional<int64_t> virtualKeyForKeysym(KeySym keysym);
// The keysym the table gives for a virtual key code (its first entry).
std::optional<KeySym> keysymForVirtualKey(int64_t keyCode);
// Whether the virtual key is a modifier (its presses are flags changes).
bool isModifierKey(int64_t keyCode);

// Keycodes (8..255) to virtual key codes for the current keyboard mapping. The
// keys of the main block go by their position (the XKB key name); any other
// keycode takes the first keysym, over the groups at level 1, that the table
// knows, so the Latin group names the keys whatever group comes first.
class KeycodeTable {
  public:
    static KeycodeTable read(Display* display);

    std::optional<int64_t> virtualKey(unsigned keycode) const;
    // The keycode that produces the virtual key; absent when none does.
    std::optional<unsigned> keycode(int64_t keyCode) const;

    void set(unsigned keycode, int64_t keyCode);

  private:
    std::array<int16_t, 256> virtualKeys_{};  // -1: none
    bool filled_ = false;
};

struct KeyboardDescriptionFree {
    void operator()(XkbDescPtr description) const { XkbFreeKeyboard(description, 0, True); }
};
using KeyboardDescription = std::unique_ptr<XkbDescRec, KeyboardDescriptionFree>;

// Modifiers a stroke may latch: they choose a level and mean nothing else to
// an application.
constexpr unsigned kLevelModifiers = ShiftMask | Mod3Mask | Mod5Mask;

// How to type a keysym with a key of the keyboard as it is: press `keycode`
// with `group` as the effective group and `latchedMods` latched on top of the
// modifiers in effect.
struct KeyStroke {
    KeyCode keycode = 0;
    int group = 0;
    unsigned latchedMods = 0;

    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// The stroke that types `keysym` on `keyboard` (a description with its key
// types, symbols and actions) while `modifiers` (held and locked) are in
// effect: in `group` when a key there has it, else in the following groups;
// on the first key that has it with nothing latched or with the fewest of
// Shift and the level-three modifiers (never Control, Alt or Super). Keys with
// actions and those in `skipped` are passed over. Absent when no key has the
// keysym that way.
std::optional<KeyStroke> findKeyStroke(const XkbDescRec& keyboard, KeySym keysym, int group,
                                       unsigned modifiers, const std::bitset<256>& skipped = {});

// Event flags from the X modifier state before an event, with the change the
// event makes to a modifier key. Tracks which Shift keys are down (the state
// only says that some Shift is).
class ModifierTracker {
  public:
    // Flags as they are right after the event of `keyCode` (press or release).
    uint64_t apply(int64_t keyCode, bool press, unsigned state);

  private:
    bool leftShift_ = false;
    bool rightShift_ = false;
    std::array<bool, 8> held_{};  // left/right Control, Option, Command
};

// Flags of an X modifier state (ShiftMask, ControlMask, Mod1 = Option,
// Mod4 = Command).
uint64_t flagsFromState(unsigned state);

// Server times are milliseconds in 32 bits and wrap every ~49.7 days. Extends
// them to 64 bits and places them on the monotonic clock of MainQueue::uptime,
// keeping the server's spacing between events exact. Never answers a time later
// than the moment of receipt.
class ServerTimeConverter {
  public:
    uint64_t toUptimeNanoseconds(uint32_t serverMilliseconds, uint64_t receivedNanoseconds);

  private:
    bool started_ = false;
    uint32_t last_ = 0;
    uint64_t extended_ = 0;  // milliseconds, 64 bits
    int64_t offset_ = 0;     // nanoseconds: uptime = extended * 1e6 + offset
    bool calibrated_ = false;
};

// Nanoseconds of the monotonic clock MainQueue::uptime reads.
uint64_t monotonicNanoseconds();

}  // namespace koravel::x11
