#pragma once

// System-wide hot keys as passive key grabs on the root window, one per
// variant of the lock modifiers (Caps Lock, Num Lock) so that they fire
// whichever locks are on.
//
// A chord is delivered once per press, after its key is released and the
// focused application has had a moment to take its focus back: while the
// chord is down its grab unfocuses the window (GTK drops the accessible focus
// and announces it again about 0.1 s after the release), so a correction run
// at the press would find no focused field.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/hot_keys.h"
#include "platform/linux/desktop/key_translation.h"
#include "platform/linux/desktop/x11_connection.h"

class QObject;

namespace koravel {

// X modifier mask of a hot-key modifier mask (hotkey_modifier bits).
unsigned xModifiers(uint32_t modifiers);

class X11HotKeys final : public HotKeys {
  public:
    explicit X11HotKeys(x11::MainConnection& connection);
    ~X11HotKeys() override;

    std::optional<HotKeyHandlerRef> installHandler(HotKeyHandler handler) override;
    void removeHandler(HotKeyHandlerRef handler) override;
    std::optional<HotKeyRef> registerHotKey(int64_t keyCode, uint32_t modifiers,
                                            HotKeyId id) override;
    void unregisterHotKey(HotKeyRef hotKey) override;

    // True while one of our chords is held (its grab makes the focused window
    // see a FocusOut that is not another program's grab).
    bool chordHeld() const { return held_ != 0; }

  private:
    struct Registration {
        int64_t keyCode;
        unsigned modifiers;  // X mask
        HotKeyId id;
        unsigned keycode = 0;  // 0: the layout has no such key now
    };

    std::vector<unsigned> lockVariants();
    bool grab(unsigned keycode, unsigned modifiers);
    void ungrab(unsigned keycode, unsigned modifiers);
    void regrabAll();
    void onEvent(const XEvent& event);
    void released(HotKeyId id);
    void deliver(HotKeyId id);

    static constexpr int kFocusSettleMilliseconds = 150;

    x11::MainConnection& connection_;
    uint64_t eventHandler_ = 0;
    unsigned keycodeFor(int64_t keyCode);

    std::map<uint64_t, Registration> registrations_;
    // The keyboard's keycodes by position; read again when the mapping changes.
    std::optional<x11::KeycodeTable> table_;
    std::vector<std::pair<uint64_t, HotKeyHandler>> handlers_;
    uint64_t nextId_ = 1;
    uint64_t held_ = 0;  // the registration whose chord is down
    std::unique_ptr<QObject> timerContext_;
};

}  // namespace koravel
