// Qt before X11: Xlib's macros (Bool, Status) break Qt's headers.
// clang-format off
#include <QTimer>
// clang-format on

#include "platform/linux/desktop/x11_keyboard_events.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unicode/utf16.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/keyboard_vocabulary.h"

namespace koravel {
namespace {

// Keysyms per remapping: each needs its own spare keycode until the targets
// have read the events.
constexpr size_t kBatchLimit = 16;
// Time for the targets to read a batch's key events before its keycodes are
// remapped (they look the keysym up when they handle the event).
constexpr auto kBatchSettle = std::chrono::milliseconds(50);
// How long typed text waits for the user to let go of Control, Option or
// Command (a hot key fires while its modifiers are still down).
constexpr auto kModifierWait = std::chrono::milliseconds(600);
// Borrowed keycodes go back this long after the last typing.
constexpr int kRestoreDelayMs = 1000;

KeySym keysymForCodePoint(UChar32 codePoint) {
    switch (codePoint) {
        case '\n':
        case '\r':
            return XK_Return;
        case '\t':
            return XK_Tab;
        case '\b':
            return XK_BackSpace;
        default:
            break;
    }
    // The keysym the keyboards have for the character (a Cyrillic letter is
    // one of the legacy keysyms), else its Unicode keysym.
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(uint32_t(codePoint));
    return keysym != XKB_KEY_NoSymbol ? KeySym(keysym) : KeySym(0x01000000 | codePoint);
}

// Modifier keysyms that change what a typed key means.
constexpr KeySym kChordModifiers[] = {XK_Control_L,   XK_Control_R,       XK_Alt_L,
                                      XK_Alt_R,       XK_Super_L,         XK_Super_R,
                                      XK_Meta_L,      XK_Meta_R,          XK_ISO_Level3_Shift,
                                      XK_Mode_switch, XK_ISO_Level5_Shift};

}  // namespace

// --- X11KeyboardEvents

X11KeyboardEvents::X11KeyboardEvents(x11::MainConnection& connection,
                                     std::function<bool()> secureInput,
                                     std::function<std::optional<int32_t>()> frontmostPid)
    : connection_(connection),
      secureInput_(std::move(secureInput)),
      frontmostPid_(std::move(frontmostPid)),
      shared_(std::make_shared<KeyboardShared>()),
      holder_(std::make_unique<X11KeyboardHolder>(shared_)),
      posting_(x11::openDisplay()) {
    int major = 0, minor = 0, event = 0, error = 0;
    hasRecord_ = XRecordQueryVersion(connection_.display(), &major, &minor);
    if (posting_) {
        hasXTest_ = XTestQueryExtension(posting_.get(), &event, &error, &major, &minor);
        // Our fake input keeps working while another client grabs the server.
        if (hasXTest_) XTestGrabControl(posting_.get(), True);
        shared_->postingBase = x11::resourceBase(posting_.get());
    }
    refreshTable();
    handler_ = connection_.addHandler([this](const XEvent& event) {
        if (event.type == MappingNotify && event.xmapping.request != MappingPointer) {
            XMappingEvent mapping = event.xmapping;
            XRefreshKeyboardMapping(&mapping);
            refreshTable();
            keyboardStale_ = true;
        }
    });
}

X11KeyboardEvents::~X11KeyboardEvents() {
    connection_.removeHandler(handler_);
    restoreBorrowed();
}

void X11KeyboardEvents::restoreBorrowed() {
    if (borrowed_.empty() || !posting_) return;
    Display* display = posting_.get();
    int minKeycode = 8, maxKeycode = 255, perKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    x11::XPtr<KeySym> probe(XGetKeyboardMapping(display, KeyCode(minKeycode), 1, &perKeycode));
    std::vector<KeySym> empty(size_t(std::max(perKeycode, 1)), NoSymbol);
    for (const auto& entry : borrowed_)
        XChangeKeyboardMapping(display, entry.keycode, int(empty.size()), empty.data(), 1);
    XSync(display, False);
    borrowed_.clear();
}

void X11KeyboardEvents::refreshTable() {
    shared_->setTable(
        std::make_shared<const x11::KeycodeTable>(x11::KeycodeTable::read(connection_.display())));
}

std::unique_ptr<EventTap> X11KeyboardEvents::createTap(uint64_t mask, TapCallback callback) {
    if (!hasRecord_ || !callback) return nullptr;
    return std::make_unique<RecordTap>(shared_, mask, std::move(callback));
}

bool X11KeyboardEvents::secureInputEnabled() {
    return !secureInput_ || secureInput_();
}

bool X11KeyboardEvents::postToProcess(int32_t pid, const KeyboardEvent& event) {
    // X delivers keys to the focused window only: post only while it is pid's.
    auto front = frontmostPid_ ? frontmostPid_() : std::nullopt;
    if (!front || *front != pid) return false;
    return post(event);
}

bool X11KeyboardEvents::post(const KeyboardEvent& event) {
    if (!mayPost()) return false;
    if (!event.text.empty()) {
        if (event.type != kEventKeyDown) return true;  // the key-down typed it
        return typeText(event.text, event.keyCode, event.userData);
    }
    if (event.type == kEventFlagsChanged) {
        uint64_t bit = modifierFlag(event.keyCode);
        if (!bit) return false;
        bool down = (event.flags & bit) != 0;
        if (event.keyCode == key::kLeftShift)
            down = (event.flags & flag::kLeftShiftDevice) || (event.flags & flag::kShift);
        if (event.keyCode == key::kRightShift)
            down = (event.flags & flag::kRightShiftDevice) || (event.flags & flag::kShift);
        return postKey(down, event.keyCode, event.userData);
    }
    if (event.type == kEventKeyDown || event.type == kEventKeyUp) return postKeyEvent(event);
    return false;
}

bool X11KeyboardEvents::postKey(bool press, int64_t keyCode, int64_t userData) {
    auto table = shared_->table();
    auto keycode = table ? table->keycode(keyCode) : std::nullopt;
    if (!keycode) return false;
    Display* display = posting_.get();
    shared_->posted.push({press, *keycode, keyCode, userData});
    XTestFakeKeyEvent(display, *keycode, press, CurrentTime);
    XFlush(display);
    return true;
}

bool X11KeyboardEvents::postKeyEvent(const KeyboardEvent& event) {
    constexpr std::pair<uint64_t, int64_t> kModifierKeys[] = {
        {flag::kShift, key::kLeftShift},
        {flag::kControl, key::kLeftControl},
        {flag::kOption, key::kLeftOption},
        {flag::kCommand, key::kCommand},
    };
    bool down = event.type == kEventKeyDown;
    // A key without modifiers (a Backspace of a retyping right after a hot
    // key) must not meet the user's chord modifiers still held.
    if (down && !(event.flags & flag::kOtherModifiers) && !(event.flags & flag::kShift))
        awaitModifierRelease(event.userData);
    if (down) {
        // The event's flags become modifier keys held around it.
        for (auto [bit, modifier] : kModifierKeys) {
            bool held = std::find(pressedModifiers_.begin(), pressedModifiers_.end(), modifier) !=
                        pressedModifiers_.end();
            if ((event.flags & bit) && !held) {
                if (!postKey(true, modifier, event.userData)) return false;
                pressedModifiers_.push_back(modifier);
            } else if (!(event.flags & bit) && held) {
                postKey(false, modifier, event.userData);
                std::erase(pressedModifiers_, modifier);
            }
        }
        return postKey(true, event.keyCode, event.userData);
    }
    bool posted = postKey(false, event.keyCode, event.userData);
    for (auto it = pressedModifiers_.rbegin(); it != pressedModifiers_.rend(); ++it)
        postKey(false, *it, event.userData);
    pressedModifiers_.clear();
    XSync(posting_.get(), False);
    return posted;
}

void X11KeyboardEvents::awaitModifierRelease(int64_t userData) {
    Display* display = posting_.get();
    std::vector<KeyCode> modifiers;
    for (KeySym keysym : kChordModifiers)
        if (KeyCode keycode = XKeysymToKeycode(display, keysym)) modifiers.push_back(keycode);
    auto held = [&] {
        char keys[32] = {};
        XQueryKeymap(display, keys);
        std::vector<KeyCode> down;
        for (KeyCode keycode : modifiers)
            if (keys[keycode / 8] & (1 << (keycode % 8))) down.push_back(keycode);
        return down;
    };
    auto deadline = std::chrono::steady_clock::now() + kModifierWait;
    auto down = held();
    while (!down.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        down = held();
    }
    // Still down: release them (this works for keys that XTest holds; a
    // physical key stays down on its own device).
    for (KeyCode keycode : down) {
        shared_->posted.push({false, keycode, kUnknownVirtualKey, userData});
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    }
    XSync(display, False);
}

const XkbDescRec* X11KeyboardEvents::keyboard() {
    if (!keyboard_ || keyboardStale_) {
        keyboard_.reset(XkbGetMap(connection_.display(),
                                  XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask,
                                  XkbUseCoreKbd));
        keyboardStale_ = !keyboard_;
    }
    return keyboard_.get();
}

std::optional<KeyCode> X11KeyboardEvents::borrow(KeySym keysym, SpareKeys& spares) {
    // The mapping read first: it tells which borrowed keycodes are still ours.
    if (!spares.load(posting_.get(), borrowed_)) return std::nullopt;
    for (auto& entry : borrowed_)
        if (entry.keysym == keysym) {
            entry.lastUse = ++uses_;
            if (std::ranges::find(spares.batch, entry.keycode) == spares.batch.end())
                spares.batch.push_back(entry.keycode);
            return entry.keycode;
        }
    if (spares.batch.size() >= kBatchLimit) return std::nullopt;
    Borrowed* entry = nullptr;
    if (!spares.unused.empty()) {
        entry = &borrowed_.emplace_back(Borrowed{spares.unused.front(), keysym, 0});
        spares.unused.erase(spares.unused.begin());
    } else {
        // The least recently used keycode that this batch does not type.
        for (auto& candidate : borrowed_)
            if (std::ranges::find(spares.batch, candidate.keycode) == spares.batch.end() &&
                (!entry || candidate.lastUse < entry->lastUse))
                entry = &candidate;
        if (!entry) return std::nullopt;
        entry->keysym = keysym;
    }
    entry->lastUse = ++uses_;
    spares.batch.push_back(entry->keycode);
    spares.remapped.push_back(entry->keycode);
    return entry->keycode;
}

bool X11KeyboardEvents::SpareKeys::load(Display* display, std::vector<Borrowed>& borrowed) {
    if (perKeycode) return true;
    int minKeycode = 8, maxKeycode = 255;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    x11::XPtr<KeySym> mapping(XGetKeyboardMapping(display, KeyCode(minKeycode),
                                                  maxKeycode - minKeycode + 1, &perKeycode));
    if (!mapping || perKeycode < 2) {
        perKeycode = 0;
        return false;
    }
    auto row = [&](int keycode) {
        return mapping.get() + size_t(keycode - minKeycode) * size_t(perKeycode);
    };
    // Keycodes we borrowed that someone remapped since (a new keyboard) are not
    // ours any more.
    std::erase_if(borrowed,
                  [&](const Borrowed& entry) { return row(entry.keycode)[0] != entry.keysym; });
    // Spare keycodes: those with no keysym in any column.
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode)
        if (std::all_of(row(keycode), row(keycode) + perKeycode,
                        [](KeySym s) { return s == NoSymbol; }))
            unused.push_back(KeyCode(keycode));
    return true;
}

void X11KeyboardEvents::remap(const SpareKeys& spares) {
    if (spares.remapped.empty()) return;
    Display* display = posting_.get();
    // Both levels of the first two groups, so that the key types the keysym
    // whatever group and Shift are in effect.
    const int columns = std::min(spares.perKeycode, 4);
    auto keysymOf = [&](KeyCode keycode) {
        return std::ranges::find(borrowed_, keycode, &Borrowed::keycode)->keysym;
    };
    std::vector<KeyCode> keycodes = spares.remapped;
    std::ranges::sort(keycodes);
    // One request per run of adjacent keycodes: each request is a MappingNotify
    // that every client answers by fetching the keymap again.
    for (size_t first = 0; first < keycodes.size();) {
        size_t end = first + 1;
        while (end < keycodes.size() && keycodes[end] == keycodes[end - 1] + 1)
            ++end;
        std::vector<KeySym> keysyms(size_t(spares.perKeycode) * (end - first), NoSymbol);
        for (size_t i = first; i < end; ++i)
            std::fill_n(keysyms.begin() + ptrdiff_t((i - first) * size_t(spares.perKeycode)),
                        columns, keysymOf(keycodes[i]));
        XChangeKeyboardMapping(display, keycodes[first], spares.perKeycode, keysyms.data(),
                               int(end - first));
        first = end;
    }
    XSync(display, False);
}

bool X11KeyboardEvents::typeText(const std::u16string& text, int64_t keyCode, int64_t userData) {
    Display* display = posting_.get();
    std::vector<KeySym> keysyms;
    for (size_t i = 0; i < text.size();) {
        UChar32 codePoint = 0;
        U16_NEXT(text.data(), i, text.size(), codePoint);
        keysyms.push_back(keysymForCodePoint(codePoint));
    }
    awaitModifierRelease(userData);

    // Keys the keyboard has are typed as they are, in the group and level that
    // have the keysym, latched for the one key press: the press carries its
    // group and modifiers in its own state, so nothing has to reach the
    // targets first. Only keysyms that no key has borrow a spare keycode.
    XkbStateRec state{};
    const XkbDescRec* description = keyboard();
    if (!description || XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
    const int unlatchedGroup = state.base_group + state.locked_group;
    const unsigned modifiers = state.base_mods | state.locked_mods;
    std::bitset<256> borrowedKeys;
    for (const auto& entry : borrowed_)
        borrowedKeys.set(entry.keycode);

    SpareKeys spares;
    for (size_t start = 0; start < keysyms.size();) {
        spares.batch.clear();
        spares.remapped.clear();
        std::vector<x11::KeyStroke> strokes;
        size_t end = start;
        for (; end < keysyms.size(); ++end) {
            if (auto stroke = x11::findKeyStroke(*description, keysyms[end], state.group, modifiers,
                                                 borrowedKeys)) {
                strokes.push_back(*stroke);
                continue;
            }
            auto keycode = borrow(keysyms[end], spares);
            if (!keycode) break;
            borrowedKeys.set(*keycode);
            strokes.push_back({*keycode, state.group, 0});
        }
        if (strokes.empty()) return false;
        // No wait for the targets: the MappingNotify reaches each before the keys,
        // and the keymap it fetches then has the new keysyms.
        remap(spares);
        bool latched = false;
        for (const x11::KeyStroke& stroke : strokes) {
            const bool latch = stroke.group != state.group || stroke.latchedMods != 0;
            // A latch lasts for one key press: set again for each key.
            if (latch || latched) {
                XkbLatchModifiers(display, XkbUseCoreKbd, x11::kLevelModifiers, stroke.latchedMods);
                XkbLatchGroup(display, XkbUseCoreKbd, unsigned(stroke.group - unlatchedGroup));
            }
            latched = latch;
            shared_->posted.push({true, stroke.keycode, keyCode, userData});
            XTestFakeKeyEvent(display, stroke.keycode, True, CurrentTime);
            shared_->posted.push({false, stroke.keycode, keyCode, userData});
            XTestFakeKeyEvent(display, stroke.keycode, False, CurrentTime);
        }
        if (latched) {
            // As they were.
            XkbLatchModifiers(display, XkbUseCoreKbd, x11::kLevelModifiers,
                              state.latched_mods & x11::kLevelModifiers);
            XkbLatchGroup(display, XkbUseCoreKbd, unsigned(state.latched_group));
        }
        XSync(display, False);
        start = end;
        // The next batch remaps keycodes of this one: let the targets read it.
        if (start < keysyms.size()) std::this_thread::sleep_for(kBatchSettle);
    }
    if (borrowed_.empty()) return true;
    if (!restoreTimer_) {
        restoreTimer_ = std::make_unique<QTimer>();
        restoreTimer_->setSingleShot(true);
        QObject::connect(restoreTimer_.get(), &QTimer::timeout, [this] { restoreBorrowed(); });
    }
    restoreTimer_->start(kRestoreDelayMs);
    return true;
}

}  // namespace koravel
