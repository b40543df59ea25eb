#pragma once

// System-wide hot keys: a chord (key code and modifier mask) registered under
// an identifier, delivered to the handlers installed in this process.

#include <cstdint>
#include <functional>
#include <optional>

namespace koravel {

// Identifies one registration: the registering component's four-character
// signature (big-endian) and its own number.
struct HotKeyId {
    uint32_t signature = 0;
    uint32_t id = 0;
    friend bool operator==(const HotKeyId&, const HotKeyId&) = default;
};

// Four ASCII characters read as a big-endian number ('K','r','v','l' ...).
constexpr uint32_t fourCharCode(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// A pressed-hot-key event. `hotKeyId` is absent when the event's identifier
// cannot be read.
struct HotKeyEvent {
    std::optional<HotKeyId> hotKeyId;
};

enum class HotKeyResult {
    handled,     // the handler consumed the event
    notHandled,  // pass it on to the next handler (another component's hot key)
};

// Runs on the main thread. Handlers are asked, newest first, until one answers
// handled.
using HotKeyHandler = std::function<HotKeyResult(const HotKeyEvent& event)>;

struct HotKeyHandlerRef {
    uint64_t value = 0;
    friend bool operator==(const HotKeyHandlerRef&, const HotKeyHandlerRef&) = default;
};
struct HotKeyRef {
    uint64_t value = 0;
    friend bool operator==(const HotKeyRef&, const HotKeyRef&) = default;
};

class HotKeys {
  public:
    virtual ~HotKeys() = default;

    // Installs a handler for this process's hot-key presses. Absent when it cannot
    // be installed.
    virtual std::optional<HotKeyHandlerRef> installHandler(HotKeyHandler handler) = 0;
    // Removes an installed handler; unknown references are ignored.
    virtual void removeHandler(HotKeyHandlerRef handler) = 0;

    // Registers the chord: a virtual key code (platform/keyboard_vocabulary.h) and
    // a mask of hotkey_modifier bits. Absent when the chord is taken (by another
    // program or an earlier registration) or cannot be registered.
    virtual std::optional<HotKeyRef> registerHotKey(int64_t keyCode, uint32_t modifiers,
                                                    HotKeyId id) = 0;
    // Releases a registration; unknown references are ignored.
    virtual void unregisterHotKey(HotKeyRef hotKey) = 0;
};

}  // namespace koravel
