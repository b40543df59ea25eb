#pragma once

// Keyboard event services: one listen-only event tap for observing the user's
// keyboard and mouse, and synthetic key events for typing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/keyboard_vocabulary.h"

namespace koravel {

// One observed or synthetic event, in the core's vocabulary
// (platform/keyboard_vocabulary.h). A copy is an independent event.
struct KeyboardEvent {
    uint32_t type = 0;       // kEventKeyDown, kEventFlagsChanged, ...
    int64_t keyCode = 0;     // virtual key code (integer field 9)
    uint64_t flags = 0;      // modifier flag bits, device bits included
    uint64_t timestamp = 0;  // nanoseconds since system start (see MainQueue::uptime)
    int64_t userData = 0;    // source user-data field (integer field 42); 0 when unset
    std::u16string text;     // Unicode string of a key event; empty: none

    friend bool operator==(const KeyboardEvent&, const KeyboardEvent&) = default;
};

// A key-down or key-up of `keyCode` with the given flags, marker and text.
inline KeyboardEvent keyEvent(bool down, int64_t keyCode, uint64_t flags = 0, int64_t userData = 0,
                              std::u16string text = {}) {
    return KeyboardEvent{
        down ? kEventKeyDown : kEventKeyUp, keyCode, flags, 0, userData, std::move(text)};
}

// Called on the tap's own thread, once per event, in the order of the events.
// It must return quickly: the tap only listens and never changes the event.
using TapCallback = std::function<void(const KeyboardEvent& event)>;

// An installed listen-only tap. Destroying it stops its thread.
class EventTap {
  public:
    virtual ~EventTap() = default;

    // Starts the monitoring thread under `threadName`; the thread enables the tap
    // and delivers events until the tap is destroyed. A second call does nothing.
    // False when the thread could not be started.
    virtual bool start(const std::string& threadName) = 0;

    // Makes the tap deliver again after the system disabled it. Main thread.
    virtual void enable() = 0;
};

class KeyboardEvents {
  public:
    virtual ~KeyboardEvents() = default;

    // A session-level listen-only tap for the event types in `mask` (bits of
    // eventMaskBit); the two tap-disabled notifications always arrive. Absent when
    // the process may not listen (Input Monitoring not granted) or the tap cannot
    // be made. Nothing is delivered before EventTap::start.
    virtual std::unique_ptr<EventTap> createTap(uint64_t mask, TapCallback callback) = 0;

    // Whether observing the keyboard is permitted (false when unknown).
    virtual bool mayListen() = 0;
    // Whether posting synthetic events is permitted (false when unknown).
    virtual bool mayPost() = 0;
    // Whether some application has secure keyboard entry on (a password prompt);
    // true when it cannot be told.
    virtual bool secureInputEnabled() = 0;

    // Delivers the event to that process only. `timestamp` is ignored (the time of
    // posting is used). False when the event could not be made or posted.
    virtual bool postToProcess(int32_t pid, const KeyboardEvent& event) = 0;

    // Delivers the event as if typed on the keyboard: the frontmost application
    // receives it and the program's own tap sees it. False when the event could not
    // be made or posted.
    virtual bool post(const KeyboardEvent& event) = 0;

    // The modifier flags that, with Z, are the system's undo chord in
    // applications (Control on Linux desktops, Command on the Mac).
    virtual uint64_t undoModifiers() const = 0;
};

}  // namespace koravel
