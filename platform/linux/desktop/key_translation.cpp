#include "platform/linux/desktop/key_translation.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/keyboard_vocabulary.h"

namespace koravel::x11 {
namespace {

struct KeyEntry {
    KeySym keysym;
    int16_t keyCode;
};

// Keysyms of the US layout's level 1 and the function keys, by ANSI position.
constexpr KeyEntry kKeyTable[] = {
    {XK_a, 0},
    {XK_s, 1},
    {XK_d, 2},
    {XK_f, 3},
    {XK_h, 4},
    {XK_g, 5},
    {XK_z, 6},
    {XK_x, 7},
    {XK_c, 8},
    {XK_v, 9},
    {XK_less, 10},
    {XK_b, 11},
    {XK_q, 12},
    {XK_w, 13},
    {XK_e, 14},
    {XK_r, 15},
    {XK_y, 16},
    {XK_t, 17},
    {XK_1, 18},
    {XK_2, 19},
    {XK_3, 20},
    {XK_4, 21},
    {XK_6, 22},
    {XK_5, 23},
    {XK_equal, 24},
    {XK_9, 25},
    {XK_7, 26},
    {XK_minus, 27},
    {XK_8, 28},
    {XK_0, 29},
    {XK_bracketright, 30},
    {XK_o, 31},
    {XK_u, 32},
    {XK_bracketleft, 33},
    {XK_i, 34},
    {XK_p, 35},
    {XK_Return, 36},
    {XK_l, 37},
    {XK_j, 38},
    {XK_apostrophe, 39},
    {XK_k, 40},
    {XK_semicolon, 41},
    {XK_backslash, 42},
    {XK_comma, 43},
    {XK_slash, 44},
    {XK_n, 45},
    {XK_m, 46},
    {XK_period, 47},
    {XK_Tab, 48},
    {XK_space, 49},
    {XK_grave, 50},
    {XK_BackSpace, 51},
    {XK_KP_Enter, 76},
    {XK_Escape, 53},
    {XK_Super_R, 54},
    {XK_Super_L, 55},
    {XK_Meta_L, 55},
    {XK_Shift_L, 56},
    {XK_Caps_Lock, 57},
    {XK_Alt_L, 58},
    {XK_Control_L, 59},
    {XK_Shift_R, 60},
    {XK_Alt_R, 61},
    {XK_ISO_Level3_Shift, 61},
    {XK_Meta_R, 61},
    {XK_Control_R, 62},
    {XK_F17, 64},
    {XK_KP_Decimal, 65},
    {XK_KP_Multiply, 67},
    {XK_KP_Add, 69},
    {XK_Num_Lock, 71},
    {XK_KP_Divide, 75},
    {XK_KP_Subtract, 78},
    {XK_KP_Equal, 81},
    {XK_KP_0, 82},
    {XK_KP_1, 83},
    {XK_KP_2, 84},
    {XK_KP_3, 85},
    {XK_KP_4, 86},
    {XK_KP_5, 87},
    {XK_KP_6, 88},
    {XK_KP_7, 89},
    {XK_KP_8, 91},
    {XK_KP_9, 92},
    {XK_F5, 96},
    {XK_F6, 97},
    {XK_F7, 98},
    {XK_F3, 99},
    {XK_F8, 100},
    {XK_F9, 101},
    {XK_F11, 103},
    {XK_F13, 105},
    {XK_F16, 106},
    {XK_F14, 107},
    {XK_F10, 109},
    {XK_F12, 111},
    {XK_F15, 113},
    {XK_Insert, 114},
    {XK_Help, 114},
    {XK_Home, 115},
    {XK_Prior, 116},
    {XK_Delete, 117},
    {XK_F4, 118},
    {XK_End, 119},
    {XK_F2, 120},
    {XK_Next, 121},
    {XK_F1, 122},
    {XK_Left, 123},
    {XK_Right, 124},
    {XK_Down, 125},
    {XK_Up, 126},
};

// The keys of the main block by the XKB name of their position, whatever
// symbols the layouts put on them (with ru,us the key of "/" types "." in the
// Russian group): a virtual key code is a position.
struct KeyPosition {
    std::string_view name;
    int16_t keyCode;
};
constexpr KeyPosition kKeyPositions[] = {
    {"AC01", 0},  {"AC02", 1},  {"AC03", 2},  {"AC04", 3},  {"AC06", 4},  {"AC05", 5},
    {"AB01", 6},  {"AB02", 7},  {"AB03", 8},  {"AB04", 9},  {"LSGT", 10}, {"AB05", 11},
    {"AD01", 12}, {"AD02", 13}, {"AD03", 14}, {"AD04", 15}, {"AD06", 16}, {"AD05", 17},
    {"AE01", 18}, {"AE02", 19}, {"AE03", 20}, {"AE04", 21}, {"AE06", 22}, {"AE05", 23},
    {"AE12", 24}, {"AE09", 25}, {"AE07", 26}, {"AE11", 27}, {"AE08", 28}, {"AE10", 29},
    {"AD12", 30}, {"AD09", 31}, {"AD07", 32}, {"AD11", 33}, {"AD08", 34}, {"AD10", 35},
    {"RTRN", 36}, {"AC09", 37}, {"AC07", 38}, {"AC11", 39}, {"AC08", 40}, {"AC10", 41},
    {"BKSL", 42}, {"AB08", 43}, {"AB10", 44}, {"AB06", 45}, {"AB07", 46}, {"AB09", 47},
    {"TAB", 48},  {"SPCE", 49}, {"TLDE", 50}, {"BKSP", 51}, {"ESC", 53},
};

// Index of a left/right modifier key in ModifierTracker::held_.
int heldIndex(int64_t keyCode) {
    switch (keyCode) {
        case key::kLeftControl:
            return 0;
        case key::kRightControl:
            return 1;
        case key::kLeftOption:
            return 2;
        case key::kRightOption:
            return 3;
        case key::kCommand:
            return 4;
        case 54:
            return 5;  // right Command
        default:
            return -1;
    }
}

// The keysym a press of `keycode` gives in the core state `state` (the group
// in its bits 13-14) as the toolkits read it: Lock, where the key's type does
// not consume it, gives the capital.
KeySym keysymInState(XkbDescPtr keyboard, KeyCode keycode, unsigned state) {
    unsigned consumed = 0;
    KeySym keysym = NoSymbol;
    if (!XkbTranslateKeyCode(keyboard, keycode, state, &consumed, &keysym)) return NoSymbol;
    if ((state & LockMask) && !(consumed & LockMask)) {
        KeySym lower = NoSymbol, upper = NoSymbol;
        XConvertCase(keysym, &lower, &upper);
        keysym = upper;
    }
    return keysym;
}

// Keysyms of one character: a keyboard may name a letter by its legacy keysym
// or by its Unicode one. Function and keypad keys are only themselves (the
// keypad's Enter is no Return to a terminal).
bool sameCharacter(KeySym a, KeySym b) {
    if (a == b) return a != NoSymbol;
    auto function = [](KeySym keysym) { return keysym >= 0xFF00 && keysym <= 0xFFFF; };
    if (function(a) || function(b)) return false;
    const uint32_t character = xkb_keysym_to_utf32(xkb_keysym_t(a));
    return character != 0 && character == xkb_keysym_to_utf32(xkb_keysym_t(b));
}

}  // namespace

std::optional<int64_t> virtualKeyForKeysym(KeySym keysym) {
    for (const auto& entry : kKeyTable)
        if (entry.keysym == keysym) return entry.keyCode;
    return std::nullopt;
}

std::optional<KeySym> keysymForVirtualKey(int64_t keyCode) {
    for (const auto& entry : kKeyTable)
        if (entry.keyCode == keyCode) return entry.keysym;
    return std::nullopt;
}

bool isModifierKey(int64_t keyCode) {
    return keyCode >= 54 && keyCode <= 63;
}

KeycodeTable KeycodeTable::read(Display* display) {
    KeycodeTable table;
    table.filled_ = true;
    table.virtualKeys_.fill(-1);
    int minKeycode = 8, maxKeycode = 255;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    // Virtual keys a named position gives: no other keycode produces them, so
    // a spare keycode mapped for a moment to "." never stands for the period key.
    std::array<bool, 128> positional{};
    KeyboardDescription keyboard(XkbGetMap(display, 0, XkbUseCoreKbd));
    if (keyboard && XkbGetNames(display, XkbKeyNamesMask, keyboard.get()) == Success &&
        keyboard->names && keyboard->names->keys) {
        for (int keycode = keyboard->min_key_code; keycode <= keyboard->max_key_code; ++keycode) {
            const char* raw = keyboard->names->keys[keycode].name;
            const std::string_view name(raw, strnlen(raw, XkbKeyNameLength));
            for (const KeyPosition& position : kKeyPositions) {
                if (name != position.name) continue;
                table.virtualKeys_[size_t(keycode)] = position.keyCode;
                positional[size_t(position.keyCode)] = true;
            }
        }
    }
    // Other keys by the first keysym, over the groups at level 1, that the
    // keysym table knows.
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        if (table.virtualKeys_[size_t(keycode)] >= 0) continue;
        for (int group = 0; group < 4; ++group) {
            KeySym keysym = XkbKeycodeToKeysym(display, KeyCode(keycode), group, 0);
            if (keysym == NoSymbol) continue;
            if (auto keyCode = virtualKeyForKeysym(keysym)) {
                if (*keyCode < int64_t(positional.size()) && positional[size_t(*keyCode)]) break;
                table.virtualKeys_[size_t(keycode)] = int16_t(*keyCode);
                break;
            }
        }
    }
    return table;
}

std::optional<int64_t> KeycodeTable::virtualKey(unsigned keycode) const {
    if (!filled_ || keycode >= virtualKeys_.size() || virtualKeys_[keycode] < 0)
        return std::nullopt;
    return virtualKeys_[keycode];
}

std::optional<unsigned> KeycodeTable::keycode(int64_t keyCode) const {
    if (!filled_) return std::nullopt;
    for (unsigned code = 8; code < virtualKeys_.size(); ++code)
        if (virtualKeys_[code] == keyCode) return code;
    return std::nullopt;
}

void KeycodeTable::set(unsigned keycode, int64_t keyCode) {
    if (!filled_) {
        virtualKeys_.fill(-1);
        filled_ = true;
    }
    if (keycode < virtualKeys_.size()) virtualKeys_[keycode] = int16_t(keyCode);
}

std::optional<KeyStroke> findKeyStroke(const XkbDescRec& description, KeySym keysym, int group,
                                       unsigned modifiers, const std::bitset<256>& skipped) {
    // Xlib's accessors take a mutable description and change nothing.
    auto* keyboard = const_cast<XkbDescPtr>(&description);
    if (!keyboard->map || keysym == NoSymbol) return std::nullopt;
    const int first = keyboard->min_key_code, last = keyboard->max_key_code;
    int groups = 1;
    for (int keycode = first; keycode <= last; ++keycode)
        groups = std::max(groups, int(XkbKeyNumGroups(keyboard, keycode)));
    modifiers &= 0xFF;
    for (int step = 0; step < groups; ++step) {
        const int candidate = (group + step) % groups;
        for (int keycode = first; keycode <= last; ++keycode) {
            if (skipped[size_t(keycode)] || XkbKeyNumSyms(keyboard, keycode) == 0 ||
                XkbKeyHasActions(keyboard, keycode))
                continue;
            // No latch, then the level modifiers the key's types know, fewest first.
            std::array<unsigned, 16> latches{};
            size_t count = 1;
            for (int keyGroup = 0; keyGroup < XkbKeyNumGroups(keyboard, keycode); ++keyGroup) {
                const XkbKeyTypePtr type = XkbKeyKeyType(keyboard, keycode, keyGroup);
                for (int i = 0; i < type->map_count && count < latches.size(); ++i) {
                    const unsigned mask = type->map[i].mods.mask;
                    if (!type->map[i].active || mask == 0 || (mask & ~kLevelModifiers) ||
                        std::find(latches.begin(), latches.begin() + count, mask) !=
                            latches.begin() + count)
                        continue;
                    latches[count++] = mask;
                }
            }
            std::stable_sort(latches.begin(), latches.begin() + count, [](unsigned a, unsigned b) {
                return std::popcount(a) < std::popcount(b);
            });
            for (size_t i = 0; i < count; ++i) {
                const unsigned state = XkbBuildCoreState(modifiers | latches[i], candidate);
                if (sameCharacter(keysymInState(keyboard, KeyCode(keycode), state), keysym))
                    return KeyStroke{KeyCode(keycode), candidate, latches[i]};
            }
        }
    }
    return std::nullopt;
}

uint64_t flagsFromState(unsigned state) {
    uint64_t flags = 0;
    if (state & ShiftMask) flags |= flag::kShift;
    if (state & ControlMask) flags |= flag::kControl;
    if (state & Mod1Mask) flags |= flag::kOption;
    if (state & Mod4Mask) flags |= flag::kCommand;
    return flags;
}

uint64_t ModifierTracker::apply(int64_t keyCode, bool press, unsigned state) {
    // The state is the truth before the event: keys it does not show are up.
    if (!(state & ShiftMask)) leftShift_ = rightShift_ = false;
    if (!(state & ControlMask)) held_[0] = held_[1] = false;
    if (!(state & Mod1Mask)) held_[2] = held_[3] = false;
    if (!(state & Mod4Mask)) held_[4] = held_[5] = false;

    uint64_t flags = flagsFromState(state);
    if (keyCode == key::kLeftShift) leftShift_ = press;
    if (keyCode == key::kRightShift) rightShift_ = press;
    if (keyCode == key::kLeftShift || keyCode == key::kRightShift) {
        flags &= ~flag::kShift;
        if (leftShift_ || rightShift_) flags |= flag::kShift;
    }
    if (int index = heldIndex(keyCode); index >= 0) {
        held_[size_t(index)] = press;
        uint64_t bit = modifierFlag(keyCode);
        int pair = index & ~1;
        flags &= ~bit;
        if (held_[size_t(pair)] || held_[size_t(pair + 1)]) flags |= bit;
    }
    if (leftShift_) flags |= flag::kLeftShiftDevice;
    if (rightShift_) flags |= flag::kRightShiftDevice;
    return flags;
}

uint64_t ServerTimeConverter::toUptimeNanoseconds(uint32_t serverMilliseconds,
                                                  uint64_t receivedNanoseconds) {
    if (!started_) {
        started_ = true;
        extended_ = serverMilliseconds;
    } else {
        // Forward steps (including across the wrap) and small reorderings.
        auto step = int32_t(serverMilliseconds - last_);
        extended_ = uint64_t(int64_t(extended_) + step);
    }
    last_ = serverMilliseconds;
    auto nanoseconds = int64_t(extended_) * 1'000'000;
    if (!calibrated_ || nanoseconds + offset_ > int64_t(receivedNanoseconds)) {
        offset_ = int64_t(receivedNanoseconds) - nanoseconds;
        calibrated_ = true;
    }
    return uint64_t(nanoseconds + offset_);
}

uint64_t monotonicNanoseconds() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

}  // namespace koravel::x11
