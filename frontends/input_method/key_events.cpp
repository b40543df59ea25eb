#include "frontends/input_method/key_events.h"

#include <linux/input-event-codes.h>

#include <array>
#include <utility>

namespace koravel::input_method {
namespace {

// evdev codes of the physical keys by ANSI position.
constexpr std::pair<uint16_t, int16_t> kScancodes[] = {
    {KEY_A, 0},         {KEY_S, 1},          {KEY_D, 2},           {KEY_F, 3},
    {KEY_H, 4},         {KEY_G, 5},          {KEY_Z, 6},           {KEY_X, 7},
    {KEY_C, 8},         {KEY_V, 9},          {KEY_102ND, 10},      {KEY_B, 11},
    {KEY_Q, 12},        {KEY_W, 13},         {KEY_E, 14},          {KEY_R, 15},
    {KEY_Y, 16},        {KEY_T, 17},         {KEY_1, 18},          {KEY_2, 19},
    {KEY_3, 20},        {KEY_4, 21},         {KEY_6, 22},          {KEY_5, 23},
    {KEY_EQUAL, 24},    {KEY_9, 25},         {KEY_7, 26},          {KEY_MINUS, 27},
    {KEY_8, 28},        {KEY_0, 29},         {KEY_RIGHTBRACE, 30}, {KEY_O, 31},
    {KEY_U, 32},        {KEY_LEFTBRACE, 33}, {KEY_I, 34},          {KEY_P, 35},
    {KEY_ENTER, 36},    {KEY_L, 37},         {KEY_J, 38},          {KEY_APOSTROPHE, 39},
    {KEY_K, 40},        {KEY_SEMICOLON, 41}, {KEY_BACKSLASH, 42},  {KEY_COMMA, 43},
    {KEY_SLASH, 44},    {KEY_N, 45},         {KEY_M, 46},          {KEY_DOT, 47},
    {KEY_TAB, 48},      {KEY_SPACE, 49},     {KEY_GRAVE, 50},      {KEY_BACKSPACE, 51},
    {KEY_ESC, 53},      {KEY_RIGHTMETA, 54}, {KEY_LEFTMETA, 55},   {KEY_LEFTSHIFT, 56},
    {KEY_CAPSLOCK, 57}, {KEY_LEFTALT, 58},   {KEY_LEFTCTRL, 59},   {KEY_RIGHTSHIFT, 60},
    {KEY_RIGHTALT, 61}, {KEY_RIGHTCTRL, 62}, {KEY_KPENTER, 76},    {KEY_F5, 96},
    {KEY_F6, 97},       {KEY_F7, 98},        {KEY_F3, 99},         {KEY_F8, 100},
    {KEY_F9, 101},      {KEY_F11, 103},      {KEY_F10, 109},       {KEY_F12, 111},
    {KEY_INSERT, 114},  {KEY_HOME, 115},     {KEY_PAGEUP, 116},    {KEY_DELETE, 117},
    {KEY_F4, 118},      {KEY_END, 119},      {KEY_F2, 120},        {KEY_PAGEDOWN, 121},
    {KEY_F1, 122},      {KEY_LEFT, 123},     {KEY_RIGHT, 124},     {KEY_DOWN, 125},
    {KEY_UP, 126},
};

constexpr std::array<int16_t, 256> scancodeTable() {
    std::array<int16_t, 256> table{};
    for (auto& entry : table)
        entry = -1;
    for (auto [scancode, keyCode] : kScancodes)
        table[scancode] = keyCode;
    return table;
}
constexpr std::array<int16_t, 256> kVirtualKeys = scancodeTable();

}  // namespace

std::optional<int64_t> virtualKeyForScancode(uint32_t scancode) {
    if (scancode >= kVirtualKeys.size() || kVirtualKeys[scancode] < 0) return std::nullopt;
    return kVirtualKeys[scancode];
}

bool isModifierKey(uint32_t scancode) {
    std::optional<int64_t> keyCode = virtualKeyForScancode(scancode);
    return keyCode && (modifierFlag(*keyCode) != 0 || *keyCode == key::kCapsLock);
}

uint64_t flagsFromState(uint32_t modifiers) {
    uint64_t flags = 0;
    if (modifiers & state::kShift) flags |= flag::kShift;
    if (modifiers & state::kControl) flags |= flag::kControl;
    if (modifiers & state::kAlt) flags |= flag::kOption;
    if (modifiers & (state::kMod4 | state::kSuper)) flags |= flag::kCommand;
    return flags;
}

KeyboardEvent KeyTranslator::translate(const ImKey& imKey, uint64_t timestamp) {
    const int64_t keyCode = virtualKeyForScancode(imKey.scancode).value_or(kOtherKey);
    const bool press = !imKey.release;
    // The state is the one before the event: without Shift in it no Shift is down,
    // whatever releases were lost (focus moved while a Shift was held).
    if (!(imKey.state & state::kShift)) leftShift_ = rightShift_ = false;
    if (keyCode == key::kLeftShift) leftShift_ = press;
    if (keyCode == key::kRightShift) rightShift_ = press;

    uint64_t flags = flagsFromState(imKey.state);
    const uint64_t modifier = modifierFlag(keyCode);
    if (modifier == flag::kShift) {
        flags &= ~flag::kShift;
        if (leftShift_ || rightShift_) flags |= flag::kShift;
    } else if (modifier != 0) {
        // The flag after the event; the other key of the pair is taken as up.
        flags = press ? flags | modifier : flags & ~modifier;
    }
    if (leftShift_) flags |= flag::kLeftShiftDevice;
    if (rightShift_) flags |= flag::kRightShiftDevice;

    uint32_t type = kEventKeyDown;
    if (modifier != 0 || keyCode == key::kCapsLock)
        type = kEventFlagsChanged;
    else if (!press)
        type = kEventKeyUp;
    return KeyboardEvent{type, keyCode, flags, timestamp, 0, {}};
}

}  // namespace koravel::input_method
