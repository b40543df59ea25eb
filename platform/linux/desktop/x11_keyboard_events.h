#pragma once

// Keyboard event services on X11: the XRecord tap (x11_record_tap.h) and
// posting through XTest on a connection of the main thread; Unicode text
// through the keys of the keyboard's own groups and levels, and through spare
// keycodes mapped for the moment for what no key has.

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/keyboard_events.h"
#include "platform/linux/desktop/key_translation.h"
#include "platform/linux/desktop/x11_connection.h"
#include "platform/linux/desktop/x11_keyboard_hold.h"
#include "platform/linux/desktop/x11_record_tap.h"

class QTimer;

namespace koravel {

class X11KeyboardEvents final : public KeyboardEvents {
  public:
    // `secureInput` tells whether another program protects its keyboard input;
    // `frontmostPid` the process of the active window.
    X11KeyboardEvents(x11::MainConnection& connection, std::function<bool()> secureInput,
                      std::function<std::optional<int32_t>()> frontmostPid);
    ~X11KeyboardEvents() override;

    std::unique_ptr<EventTap> createTap(uint64_t mask, TapCallback callback) override;
    bool mayListen() override { return hasRecord_; }
    bool mayPost() override { return posting_ && hasXTest_; }
    bool secureInputEnabled() override;
    bool postToProcess(int32_t pid, const KeyboardEvent& event) override;
    bool post(const KeyboardEvent& event) override;
    std::unique_ptr<KeyboardHold> holdKeyboard() override { return holder_->hold(); }

    // Whether the user pressed a key (other than a modifier) or clicked after
    // that server time, as far as the tap has seen; exact right after a hold
    // began.
    bool pressedSince(Time serverTime) const { return shared_->lastPressTime > serverTime; }
    uint64_t undoModifiers() const override { return flag::kControl; }

  private:
    void refreshTable();
    bool postKey(bool press, int64_t keyCode, int64_t userData);
    bool postKeyEvent(const KeyboardEvent& event);
    bool typeText(const std::u16string& text, int64_t keyCode, int64_t userData);
    // The keyboard description, read again after a mapping change.
    const XkbDescRec* keyboard();
    void awaitModifierRelease(int64_t userData);
    void restoreBorrowed();

    x11::MainConnection& connection_;
    std::function<bool()> secureInput_;
    std::function<std::optional<int32_t>()> frontmostPid_;
    std::shared_ptr<KeyboardShared> shared_;
    std::unique_ptr<X11KeyboardHolder> holder_;
    x11::DisplayPtr posting_;
    uint64_t handler_ = 0;
    bool hasRecord_ = false;
    bool hasXTest_ = false;
    std::vector<int64_t> pressedModifiers_;  // modifier keys our key-downs pressed

    // Spare keycodes that typed text mapped to a keysym. They are given back a
    // moment after the last typing, not at once: a keycode mapped back or
    // remapped while a target still has its key events queued types nothing,
    // and typing the same characters again then needs no remapping at all.
    struct Borrowed {
        KeyCode keycode;
        KeySym keysym;
        uint64_t lastUse;
    };
    std::vector<Borrowed> borrowed_;
    uint64_t uses_ = 0;
    std::unique_ptr<QTimer> restoreTimer_;
    x11::KeyboardDescription keyboard_;
    bool keyboardStale_ = true;

    // The spare keycodes of one typing, read when the first is needed, and
    // those one batch of keys types and remaps.
    struct SpareKeys {
        int perKeycode = 0;  // 0: not read yet
        std::vector<KeyCode> unused;
        std::vector<KeyCode> batch;
        std::vector<KeyCode> remapped;
        bool load(Display* display, std::vector<Borrowed>& borrowed);
    };
    // The borrowed keycode that types `keysym` in this batch: one mapped to it
    // already, else a spare one, else the least recently used one the batch does
    // not type. Absent when the batch is full.
    std::optional<KeyCode> borrow(KeySym keysym, SpareKeys& spares);
    // Maps the keycodes the batch borrowed anew.
    void remap(const SpareKeys& spares);
};

}  // namespace koravel
