#include "frontends/input_method/toggle_key.h"

namespace koravel::input_method {
namespace {

uint64_t chordFlags(ToggleKey key) {
    switch (key) {
        case ToggleKey::altShift:
            return flag::kOption | flag::kShift;
        case ToggleKey::controlShift:
            return flag::kControl | flag::kShift;
        case ToggleKey::none:
            break;
    }
    return 0;
}

constexpr uint64_t kModifierFlags = flag::kShift | flag::kOtherModifiers;

}  // namespace

void ToggleDetector::setKey(ToggleKey key) {
    key_ = key;
    armed_ = spoiled_ = false;
}

bool ToggleDetector::feed(const KeyboardEvent& event) {
    const uint64_t chord = chordFlags(key_);
    if (chord == 0) return false;
    const uint64_t held = event.flags & kModifierFlags;
    if (event.type == kEventKeyDown || event.type == kEventLeftMouseDown) {
        if (held & chord) spoiled_ = true;
        return false;
    }
    if (event.type != kEventFlagsChanged) return false;
    if (held & ~chord) spoiled_ = true;
    if ((held & chord) == chord) {
        armed_ = true;
        return false;
    }
    const bool fire = armed_ && !spoiled_;
    armed_ = false;
    if ((held & chord) == 0) spoiled_ = false;
    return fire;
}

}  // namespace koravel::input_method
