#include "frontends/input_method/toggle_key.h"

#include <gtest/gtest.h>

#include <vector>

namespace koravel::input_method {
namespace {

KeyboardEvent flags(uint64_t held) {
    return KeyboardEvent{kEventFlagsChanged, 0, held, 0, 0, {}};
}
KeyboardEvent keyDown(uint64_t held) {
    return KeyboardEvent{kEventKeyDown, key::kTab, held, 0, 0, {}};
}

constexpr uint64_t kAlt = flag::kOption;
constexpr uint64_t kShift = flag::kShift;
constexpr uint64_t kControl = flag::kControl;

TEST(ToggleDetector, ActsWhenTheChordIsLetGoAlone) {
    struct Case {
        const char* name;
        ToggleKey key;
        std::vector<KeyboardEvent> events;
        int toggles;
    };
    const std::vector<Case> cases = {
        {"Alt then Shift, released",
         ToggleKey::altShift,
         {flags(kAlt), flags(kAlt | kShift), flags(kAlt), flags(0)},
         1},
        {"Shift then Alt, released in either order",
         ToggleKey::altShift,
         {flags(kShift), flags(kAlt | kShift), flags(kShift), flags(0)},
         1},
        {"Alt held, Shift tapped twice",
         ToggleKey::altShift,
         {flags(kAlt), flags(kAlt | kShift), flags(kAlt), flags(kAlt | kShift), flags(kAlt),
          flags(0)},
         2},
        {"Alt+Shift+Tab",
         ToggleKey::altShift,
         {flags(kAlt), flags(kAlt | kShift), keyDown(kAlt | kShift), flags(kAlt), flags(0)},
         0},
        {"a key spoils only the chord it was typed in",
         ToggleKey::altShift,
         {flags(kAlt), flags(kAlt | kShift), keyDown(kAlt | kShift), flags(0), flags(kAlt),
          flags(kAlt | kShift), flags(0)},
         1},
        {"Control joins",
         ToggleKey::altShift,
         {flags(kAlt), flags(kAlt | kShift), flags(kAlt | kShift | kControl), flags(kAlt | kShift),
          flags(0)},
         0},
        {"Shift alone", ToggleKey::altShift, {flags(kShift), flags(0), flags(kShift), flags(0)}, 0},
        {"Control+Shift",
         ToggleKey::controlShift,
         {flags(kControl), flags(kControl | kShift), flags(kControl), flags(0)},
         1},
        {"Alt+Shift when Control+Shift is chosen",
         ToggleKey::controlShift,
         {flags(kAlt), flags(kAlt | kShift), flags(kAlt), flags(0)},
         0},
        {"none", ToggleKey::none, {flags(kAlt), flags(kAlt | kShift), flags(0)}, 0},
    };
    for (const Case& c : cases) {
        ToggleDetector detector(c.key);
        int toggles = 0;
        for (const KeyboardEvent& event : c.events)
            toggles += detector.feed(event) ? 1 : 0;
        EXPECT_EQ(toggles, c.toggles) << c.name;
    }
}

}  // namespace
}  // namespace koravel::input_method
