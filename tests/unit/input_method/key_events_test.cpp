#include "frontends/input_method/key_events.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <vector>

#include "main/keyboard/double_shift.h"

namespace koravel::input_method {
namespace {

ImKey press(uint32_t scancode, uint32_t modifiers = 0) {
    return {0, scancode, modifiers, false};
}
ImKey release(uint32_t scancode, uint32_t modifiers = 0) {
    return {0, scancode, modifiers, true};
}

TEST(KeyTranslator, PhysicalKeysGiveTheirAnsiCodesWhateverTheKeysym) {
    struct Case {
        uint32_t scancode;
        int64_t keyCode;
    };
    for (auto [scancode, keyCode] : std::vector<Case>{{KEY_A, key::kA},
                                                      {KEY_Z, key::kZ},
                                                      {KEY_DOT, key::kPeriod},
                                                      {KEY_SPACE, key::kSpace},
                                                      {KEY_ENTER, key::kReturn},
                                                      {KEY_TAB, key::kTab},
                                                      {KEY_BACKSPACE, key::kBackspace},
                                                      {KEY_GRAVE, key::kGrave},
                                                      {KEY_LEFT, key::kLeftArrow}}) {
        KeyTranslator translator;
        // The keysym of a Russian layout changes nothing: the key is the same.
        KeyboardEvent event = translator.translate({0x6d6, scancode, 0, false}, 7);
        EXPECT_EQ(event.type, kEventKeyDown) << scancode;
        EXPECT_EQ(event.keyCode, keyCode) << scancode;
        EXPECT_EQ(event.timestamp, 7u);
        EXPECT_EQ(translator.translate(release(scancode), 8).type, kEventKeyUp) << scancode;
    }
    // A key without a code is another key to the core: never a character key.
    KeyTranslator translator;
    EXPECT_GT(translator.translate(press(KEY_MUTE), 0).keyCode, key::kLastCharacterKey);
}

TEST(KeyTranslator, ModifiersBecomeFlagChangesWithTheFlagsAfterTheEvent) {
    struct Step {
        ImKey key;
        uint32_t type;
        int64_t keyCode;
        uint64_t flags;
    };
    const std::vector<Step> steps = {
        {press(KEY_LEFTSHIFT), kEventFlagsChanged, key::kLeftShift,
         flag::kShift | flag::kLeftShiftDevice},
        {press(KEY_RIGHTSHIFT, state::kShift), kEventFlagsChanged, key::kRightShift,
         flag::kShift | flag::kLeftShiftDevice | flag::kRightShiftDevice},
        {release(KEY_LEFTSHIFT, state::kShift), kEventFlagsChanged, key::kLeftShift,
         flag::kShift | flag::kRightShiftDevice},
        {release(KEY_RIGHTSHIFT, state::kShift), kEventFlagsChanged, key::kRightShift, 0},
        {press(KEY_LEFTCTRL), kEventFlagsChanged, key::kLeftControl, flag::kControl},
        {press(KEY_LEFTALT, state::kControl), kEventFlagsChanged, key::kLeftOption,
         flag::kControl | flag::kOption},
        {press(KEY_SPACE, state::kControl | state::kAlt), kEventKeyDown, key::kSpace,
         flag::kControl | flag::kOption},
        {release(KEY_LEFTALT, state::kControl | state::kAlt), kEventFlagsChanged, key::kLeftOption,
         flag::kControl},
        {release(KEY_LEFTCTRL, state::kControl), kEventFlagsChanged, key::kLeftControl, 0},
        {press(KEY_LEFTMETA), kEventFlagsChanged, key::kCommand, flag::kCommand},
        {press(KEY_Z, state::kSuper | state::kMod4), kEventKeyDown, key::kZ, flag::kCommand},
    };
    KeyTranslator translator;
    for (size_t i = 0; i < steps.size(); ++i) {
        KeyboardEvent event = translator.translate(steps[i].key, 0);
        EXPECT_EQ(event.type, steps[i].type) << "step " << i;
        EXPECT_EQ(event.keyCode, steps[i].keyCode) << "step " << i;
        EXPECT_EQ(event.flags, steps[i].flags) << std::hex << "step " << i;
    }
}

TEST(KeyTranslator, AStateWithoutShiftForgetsAShiftWhoseReleaseWasLost) {
    KeyTranslator translator;
    translator.translate(press(KEY_LEFTSHIFT), 0);
    // Focus moved away while Shift was down; the next key shows no Shift.
    EXPECT_EQ(translator.translate(press(KEY_A), 0).flags, 0u);
    EXPECT_EQ(translator.translate(press(KEY_RIGHTSHIFT), 0).flags,
              flag::kShift | flag::kRightShiftDevice);
}

// What the keyboard monitor does with flag changes, on the translated events.
bool feedMonitorWay(DoubleShift& detector, const KeyboardEvent& event) {
    if (event.type != kEventFlagsChanged) {
        if (event.type == kEventKeyDown) detector.otherKey();
        return false;
    }
    const uint64_t device = event.keyCode == key::kLeftShift    ? flag::kLeftShiftDevice
                            : event.keyCode == key::kRightShift ? flag::kRightShiftDevice
                                                                : 0;
    if (device == 0) {
        detector.otherKey();
        return false;
    }
    return detector.shift(event.keyCode, (event.flags & device) != 0,
                          static_cast<double>(event.timestamp) / 1e9,
                          (event.flags & flag::kOtherModifiers) != 0);
}

TEST(KeyTranslator, TwoShiftTapsFromTheFrameworkMakeTheGesture) {
    struct Case {
        const char* name;
        std::vector<ImKey> keys;
        bool gesture;
    };
    const std::vector<Case> cases = {
        {"two taps of left Shift",
         {press(KEY_LEFTSHIFT), release(KEY_LEFTSHIFT, state::kShift), press(KEY_LEFTSHIFT),
          release(KEY_LEFTSHIFT, state::kShift)},
         true},
        {"a letter between the taps",
         {press(KEY_LEFTSHIFT), release(KEY_LEFTSHIFT, state::kShift), press(KEY_A), release(KEY_A),
          press(KEY_LEFTSHIFT), release(KEY_LEFTSHIFT, state::kShift)},
         false},
        {"Control held",
         {press(KEY_LEFTSHIFT, state::kControl),
          release(KEY_LEFTSHIFT, state::kControl | state::kShift),
          press(KEY_LEFTSHIFT, state::kControl),
          release(KEY_LEFTSHIFT, state::kControl | state::kShift)},
         false},
    };
    for (const Case& c : cases) {
        KeyTranslator translator;
        DoubleShift detector;
        bool gesture = false;
        uint64_t time = 1'000'000'000;
        for (const ImKey& key : c.keys) {
            gesture = feedMonitorWay(detector, translator.translate(key, time)) || gesture;
            time += 40'000'000;
        }
        EXPECT_EQ(gesture, c.gesture) << c.name;
    }
}

}  // namespace
}  // namespace koravel::input_method
