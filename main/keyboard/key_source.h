#pragma once

// The key source: how the keyboard events the user makes reach the keyboard
// monitor. The X11 build observes them through the listen-only event tap
// (TapKeySource over KeyboardEvents); an input-method engine hands over the
// key presses and releases of the field it serves and may consume some.
// Switching layouts stays behind InputSources: an engine that keeps its own
// EN/RU state provides that interface too.

#include <functional>

#include "platform/keyboard_events.h"

namespace koravel {

// The monitor's answer for one event. A listen-only source ignores it; an
// input-method engine does not pass a consumed key on to the application.
enum class KeyVerdict {
    pass,
    consume,
};

// Called on the main thread, once per event, in the order of the events. The
// events are in the core's vocabulary (platform/keyboard_vocabulary.h): key
// down and up with ANSI key codes, flags changed for the modifier keys with
// the Shift device bits, left mouse down, and the two tap-disabled types
// when the source stopped delivering. Events this program typed itself (the
// synthetic-event marker in `userData`) are never delivered.
using KeyHandler = std::function<KeyVerdict(const KeyboardEvent& event)>;

class KeySource {
  public:
    virtual ~KeySource() = default;

    // Starts delivering to `handler`; true once it delivers, false when it may
    // not or could not start (then nothing is delivered and a later call may
    // try again). Calls while it delivers do nothing and answer true.
    virtual bool start(KeyHandler handler) = 0;

    // Whether start() succeeded.
    virtual bool started() const = 0;

    // Delivers again after a tap-disabled event. Main thread.
    virtual void resume() = 0;

    // Whether observing the keyboard is permitted (false when unknown).
    virtual bool mayListen() = 0;

    // Whether keys must be left alone now: some application has secure
    // keyboard entry on, or the field served is a password field. True when it
    // cannot be told.
    virtual bool secureInputEnabled() = 0;

    // The modifier flags that, with Z, undo in the applications typed into;
    // Control unless the source knows better.
    virtual uint64_t undoModifiers() const { return flag::kControl; }
};

}  // namespace koravel
