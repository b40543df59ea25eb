#include "frontends/input_method/chord_registry.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/keyboard_vocabulary.h"
#include "platform/sim/sim_clock.h"

namespace koravel::input_method {
namespace {

TEST(ChordRegistry, ARegisteredChordIsKeptAndDeliveredOnTheMainQueue) {
    sim::SimClock clock;
    ChordRegistry hotKeys(clock);
    std::vector<uint32_t> pressed;
    ASSERT_TRUE(hotKeys.installHandler([&](const HotKeyEvent& event) {
        pressed.push_back(event.hotKeyId->id);
        return HotKeyResult::handled;
    }));
    const HotKeyId undo{fourCharCode("KRVL"), 2};
    auto ref = hotKeys.registerHotKey(key::kZ, hotkey_modifier::kControlOption, undo);
    ASSERT_TRUE(ref);
    EXPECT_FALSE(hotKeys.registerHotKey(key::kZ, hotkey_modifier::kControlOption, undo));

    EXPECT_FALSE(hotKeys.press(key::kZ, flag::kControl));  // Control alone
    EXPECT_FALSE(hotKeys.press(key::kZ, flag::kControl | flag::kOption | flag::kShift));
    EXPECT_TRUE(hotKeys.press(key::kZ, flag::kControl | flag::kOption | flag::kLeftShiftDevice));
    EXPECT_TRUE(pressed.empty());
    clock.runUntilIdle();
    EXPECT_EQ(pressed, std::vector<uint32_t>{2});
    hotKeys.unregisterHotKey(*ref);
    EXPECT_FALSE(hotKeys.press(key::kZ, flag::kControl | flag::kOption));
}

}  // namespace
}  // namespace koravel::input_method
