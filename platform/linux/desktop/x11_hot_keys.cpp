// clang-format off
// Qt before Xlib, whose macros (Bool, Status) break Qt's headers.
#include <QObject>
#include <QTimer>
// clang-format on
#include "platform/linux/desktop/x11_hot_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/keyboard_vocabulary.h"
#include "platform/linux/desktop/key_translation.h"

namespace koravel {

unsigned xModifiers(uint32_t modifiers) {
    unsigned mask = 0;
    if (modifiers & hotkey_modifier::kShift) mask |= ShiftMask;
    if (modifiers & hotkey_modifier::kControl) mask |= ControlMask;
    if (modifiers & hotkey_modifier::kOption) mask |= Mod1Mask;
    if (modifiers & hotkey_modifier::kCommand) mask |= Mod4Mask;
    return mask;
}

X11HotKeys::X11HotKeys(x11::MainConnection& connection)
    : connection_(connection), timerContext_(std::make_unique<QObject>()) {
    Display* display = connection_.display();
    Bool supported = False;
    // Held chords then repeat as presses only, which are ignored until release.
    XkbSetDetectableAutoRepeat(display, True, &supported);
    XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask, XkbNewKeyboardNotifyMask);
    eventHandler_ = connection_.addHandler([this](const XEvent& event) { onEvent(event); });
}

X11HotKeys::~X11HotKeys() {
    connection_.removeHandler(eventHandler_);
    for (auto& [ref, registration] : registrations_)
        if (registration.keycode) ungrab(registration.keycode, registration.modifiers);
    XFlush(connection_.display());
}

std::optional<HotKeyHandlerRef> X11HotKeys::installHandler(HotKeyHandler handler) {
    if (!handler) return std::nullopt;
    uint64_t id = nextId_++;
    handlers_.emplace_back(id, std::move(handler));
    return HotKeyHandlerRef{id};
}

void X11HotKeys::removeHandler(HotKeyHandlerRef handler) {
    std::erase_if(handlers_, [&](const auto& entry) { return entry.first == handler.value; });
}

std::vector<unsigned> X11HotKeys::lockVariants() {
    unsigned numLock = XkbKeysymToModifiers(connection_.display(), XK_Num_Lock);
    std::vector<unsigned> variants = {0, LockMask};
    if (numLock && numLock != LockMask) {
        variants.push_back(numLock);
        variants.push_back(numLock | LockMask);
    }
    return variants;
}

bool X11HotKeys::grab(unsigned keycode, unsigned modifiers) {
    Display* display = connection_.display();
    auto variants = lockVariants();
    x11::ErrorTrap trap(display);
    for (unsigned lock : variants)
        XGrabKey(display, int(keycode), modifiers | lock, connection_.root(), False, GrabModeAsync,
                 GrabModeAsync);
    // BadAccess: another client holds that variant. Any error: release the
    // variants we got.
    if (trap.sync().empty()) return true;
    ungrab(keycode, modifiers);
    return false;
}

void X11HotKeys::ungrab(unsigned keycode, unsigned modifiers) {
    Display* display = connection_.display();
    x11::ErrorTrap trap(display);
    for (unsigned lock : lockVariants())
        XUngrabKey(display, int(keycode), modifiers | lock, connection_.root());
    trap.sync();
}

std::optional<HotKeyRef> X11HotKeys::registerHotKey(int64_t keyCode, uint32_t modifiers,
                                                    HotKeyId id) {
    unsigned mask = xModifiers(modifiers);
    for (auto& [ref, registration] : registrations_)
        if (registration.keyCode == keyCode && registration.modifiers == mask) return std::nullopt;
    unsigned keycode = keycodeFor(keyCode);
    if (keycode == 0 || !grab(keycode, mask)) return std::nullopt;
    uint64_t ref = nextId_++;
    registrations_.emplace(ref, Registration{keyCode, mask, id, keycode});
    return HotKeyRef{ref};
}

// The keycode at the key's position in the current keyboard; 0 when none.
unsigned X11HotKeys::keycodeFor(int64_t keyCode) {
    if (!table_) table_ = x11::KeycodeTable::read(connection_.display());
    return table_->keycode(keyCode).value_or(0);
}

void X11HotKeys::unregisterHotKey(HotKeyRef hotKey) {
    auto it = registrations_.find(hotKey.value);
    if (it == registrations_.end()) return;
    if (it->second.keycode) ungrab(it->second.keycode, it->second.modifiers);
    if (held_ == hotKey.value) held_ = 0;
    registrations_.erase(it);
}

void X11HotKeys::regrabAll() {
    table_.reset();
    for (auto& [ref, registration] : registrations_) {
        unsigned keycode = keycodeFor(registration.keyCode);
        if (keycode == registration.keycode) continue;
        if (registration.keycode) ungrab(registration.keycode, registration.modifiers);
        registration.keycode = keycode && grab(keycode, registration.modifiers) ? keycode : 0;
    }
}

void X11HotKeys::onEvent(const XEvent& event) {
    if (event.type == MappingNotify) {
        XMappingEvent mapping = event.xmapping;
        XRefreshKeyboardMapping(&mapping);
        if (mapping.request == MappingKeyboard || mapping.request == MappingModifier) regrabAll();
        return;
    }
    if (auto base = connection_.xkbEventBase(); base && event.type == *base) {
        if (reinterpret_cast<const XkbEvent&>(event).any.xkb_type == XkbNewKeyboardNotify)
            regrabAll();
        return;
    }
    if (event.type != KeyPress && event.type != KeyRelease) return;
    if (event.xkey.window != connection_.root()) return;
    unsigned state = event.xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
    for (auto& [ref, registration] : registrations_) {
        if (registration.keycode != event.xkey.keycode || registration.modifiers != state) continue;
        if (event.type == KeyRelease) {
            if (held_ == ref) released(registration.id);
        } else {
            held_ = ref;  // auto-repeat presses change nothing
        }
        return;
    }
    // The release of a chord may come with the modifiers already up.
    if (event.type == KeyRelease)
        for (auto& [ref, registration] : registrations_)
            if (ref == held_ && registration.keycode == event.xkey.keycode) {
                released(registration.id);
                return;
            }
}

void X11HotKeys::released(HotKeyId id) {
    held_ = 0;
    // Timers die with the context object, so none fires after destruction.
    QTimer::singleShot(kFocusSettleMilliseconds, timerContext_.get(), [this, id] { deliver(id); });
}

void X11HotKeys::deliver(HotKeyId id) {
    HotKeyEvent hotKeyEvent{id};
    // Newest first; a handler may remove handlers while running.
    std::vector<uint64_t> ids;
    for (auto& entry : handlers_)
        ids.push_back(entry.first);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        auto found = std::find_if(handlers_.begin(), handlers_.end(),
                                  [&](const auto& entry) { return entry.first == *it; });
        if (found == handlers_.end()) continue;
        HotKeyHandler handler = found->second;
        if (handler(hotKeyEvent) == HotKeyResult::handled) return;
    }
}

}  // namespace koravel
