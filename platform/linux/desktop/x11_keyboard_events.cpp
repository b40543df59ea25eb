// Qt before X11: Xlib's macros (Bool, Status) break Qt's headers.
// clang-format off
#include <QTimer>
// clang-format on

#include "platform/linux/desktop/x11_keyboard_events.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/keyboard_vocabulary.h"

namespace koravel {
namespace {

// Chars per remapping: each needs its own spare keycode until the targets have
// read the events.
constexpr size_t kBatchLimit = 16;
// Time for the targets to read a batch's key events before the keycodes are
// mapped back (they look the keysym up when they handle the event).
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
    if ((codePoint >= 0x20 && codePoint < 0x7F) || (codePoint >= 0xA0 && codePoint < 0x100))
        return KeySym(codePoint);
    return KeySym(0x01000000 | codePoint);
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

bool X11KeyboardEvents::typeText(const std::u16string& text, int64_t keyCode, int64_t userData) {
    Display* display = posting_.get();
    std::vector<UChar32> codePoints;
    for (size_t i = 0; i < text.size();) {
        UChar32 codePoint = 0;
        U16_NEXT(text.data(), i, text.size(), codePoint);
        codePoints.push_back(codePoint);
    }
    awaitModifierRelease(userData);

    int minKeycode = 8, maxKeycode = 255, perKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    x11::XPtr<KeySym> mapping(XGetKeyboardMapping(display, KeyCode(minKeycode),
                                                  maxKeycode - minKeycode + 1, &perKeycode));
    if (!mapping || perKeycode < 2) return false;
    auto row = [&](KeyCode keycode) {
        return mapping.get() + size_t(keycode - minKeycode) * size_t(perKeycode);
    };
    // Keycodes we borrowed that someone remapped since (a new keyboard) are not
    // ours any more.
    std::erase_if(borrowed_,
                  [&](const Borrowed& entry) { return row(entry.keycode)[0] != entry.keysym; });
    // Spare keycodes: those with no keysym in any column.
    std::vector<KeyCode> unused;
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        const KeySym* keysyms = row(KeyCode(keycode));
        if (std::all_of(keysyms, keysyms + perKeycode, [](KeySym s) { return s == NoSymbol; }))
            unused.push_back(KeyCode(keycode));
    }
    if (unused.empty() && borrowed_.empty()) return false;
    int columns = std::min(perKeycode, 4);  // both levels of the first two groups

    auto remap = [&](KeyCode keycode, KeySym keysym) {
        std::vector<KeySym> keysyms(size_t(perKeycode), NoSymbol);
        std::fill(keysyms.begin(), keysyms.begin() + columns, keysym);
        XChangeKeyboardMapping(display, keycode, perKeycode, keysyms.data(), 1);
    };
    // The keycode that types `keysym` in this batch: one already mapped to it,
    // else a spare one, else the least recently used borrowed one that this
    // batch does not use. Absent when the batch is full.
    auto keycodeFor = [&](KeySym keysym, std::vector<KeyCode>& batch,
                          bool& remapped) -> std::optional<KeyCode> {
        for (auto& entry : borrowed_)
            if (entry.keysym == keysym) {
                entry.lastUse = ++uses_;
                if (std::find(batch.begin(), batch.end(), entry.keycode) == batch.end())
                    batch.push_back(entry.keycode);
                return entry.keycode;
            }
        if (batch.size() >= kBatchLimit) return std::nullopt;
        if (!unused.empty()) {
            KeyCode keycode = unused.front();
            unused.erase(unused.begin());
            borrowed_.push_back({keycode, keysym, ++uses_});
            remap(keycode, keysym);
            remapped = true;
            batch.push_back(keycode);
            return keycode;
        }
        Borrowed* oldest = nullptr;
        for (auto& entry : borrowed_)
            if (std::find(batch.begin(), batch.end(), entry.keycode) == batch.end() &&
                (!oldest || entry.lastUse < oldest->lastUse))
                oldest = &entry;
        if (!oldest) return std::nullopt;
        oldest->keysym = keysym;
        oldest->lastUse = ++uses_;
        remap(oldest->keycode, keysym);
        remapped = true;
        batch.push_back(oldest->keycode);
        return oldest->keycode;
    };

    for (size_t start = 0; start < codePoints.size();) {
        std::vector<KeyCode> batch, keys;
        bool remapped = false;
        size_t end = start;
        for (; end < codePoints.size(); ++end) {
            auto keycode = keycodeFor(keysymForCodePoint(codePoints[end]), batch, remapped);
            if (!keycode) break;
            keys.push_back(*keycode);
        }
        if (keys.empty()) return false;
        XSync(display, False);
        // Toolkits fetch the new keymap when they read the MappingNotify; let them
        // before the keys come.
        if (remapped) std::this_thread::sleep_for(kBatchSettle);
        for (KeyCode keycode : keys) {
            shared_->posted.push({true, keycode, keyCode, userData});
            XTestFakeKeyEvent(display, keycode, True, CurrentTime);
            shared_->posted.push({false, keycode, keyCode, userData});
            XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        }
        XSync(display, False);
        start = end;
        // The next batch remaps keycodes of this one: let the targets read it.
        if (start < codePoints.size()) std::this_thread::sleep_for(kBatchSettle);
    }
    if (!restoreTimer_) {
        restoreTimer_ = std::make_unique<QTimer>();
        restoreTimer_->setSingleShot(true);
        QObject::connect(restoreTimer_.get(), &QTimer::timeout, [this] { restoreBorrowed(); });
    }
    restoreTimer_->start(kRestoreDelayMs);
    return true;
}

}  // namespace koravel
