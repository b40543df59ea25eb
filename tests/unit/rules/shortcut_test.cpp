#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "main/rules/app_correction_mode.h"
#include "main/rules/correction_shortcut.h"
#include "main/rules/layout_toggle_key.h"
#include "main/rules/shortcut_gate.h"
#include "main/rules/shortcut_preferences.h"
#include "platform/memory_defaults_store.h"

namespace koravel {
namespace {

TEST(RuleEnumerations, RawValuesRoundTripAndOtherTextsYieldNone) {
    ASSERT_EQ(kAllAppCorrectionModes.size(), 3u);
    const char* modeRaw[] = {"automatic", "manual", "disabled"};
    const char* modeTitle[] = {"Автоматика разрешена", "Только вручную", "Не исправлять"};
    for (size_t i = 0; i < kAllAppCorrectionModes.size(); ++i) {
        const AppCorrectionMode mode = kAllAppCorrectionModes[i];
        EXPECT_EQ(rawValue(mode), modeRaw[i]);
        EXPECT_EQ(title(mode), modeTitle[i]);
        EXPECT_EQ(appCorrectionMode(modeRaw[i]), mode);
    }
    ASSERT_EQ(kAllCorrectionShortcuts.size(), 2u);
    const char* shortcutRaw[] = {"doubleShift", "controlOptionSpace"};
    const char* shortcutTitle[] = {"Двойной Shift", "Ctrl+Alt+Пробел"};
    for (size_t i = 0; i < kAllCorrectionShortcuts.size(); ++i) {
        const CorrectionShortcut shortcut = kAllCorrectionShortcuts[i];
        EXPECT_EQ(rawValue(shortcut), shortcutRaw[i]);
        EXPECT_EQ(title(shortcut), shortcutTitle[i]);
        EXPECT_EQ(correctionShortcut(shortcutRaw[i]), shortcut);
    }
    ASSERT_EQ(kAllLayoutToggleKeys.size(), 3u);
    const char* toggleRaw[] = {"alt-shift", "control-shift", "none"};
    const char* toggleTitle[] = {"Alt+Shift", "Ctrl+Shift", "Не переключать"};
    for (size_t i = 0; i < kAllLayoutToggleKeys.size(); ++i) {
        const LayoutToggleKey key = kAllLayoutToggleKeys[i];
        EXPECT_EQ(rawValue(key), toggleRaw[i]);
        EXPECT_EQ(title(key), toggleTitle[i]);
        EXPECT_EQ(layoutToggleKey(toggleRaw[i]), key);
    }
    for (const char* other : {"", "Manual", "manual ", "default", "ControlOptionSpace", "space",
                              "Alt-Shift", "alt+shift", "caps"}) {
        EXPECT_FALSE(appCorrectionMode(other).has_value()) << other;
        EXPECT_FALSE(correctionShortcut(other).has_value()) << other;
        EXPECT_FALSE(layoutToggleKey(other).has_value()) << other;
    }
}

TEST(ShortcutPreferences, ReadsOnlyExactStoredValuesOfTheRightType) {
    struct Case {
        const char* name;
        std::optional<DefaultsValue> correction;
        std::optional<DefaultsValue> undo;
        CorrectionShortcut expectedCorrection;
        bool expectedUndo;
    };
    using S = std::string;
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, CorrectionShortcut::doubleShift, false},
        {"chord and undo", S("controlOptionSpace"), true, CorrectionShortcut::controlOptionSpace,
         true},
        {"double shift, undo off", S("doubleShift"), false, CorrectionShortcut::doubleShift, false},
        {"other case", S("ControlOptionSpace"), std::nullopt, CorrectionShortcut::doubleShift,
         false},
        {"unknown text", S("space"), std::nullopt, CorrectionShortcut::doubleShift, false},
        {"other types", true, S("true"), CorrectionShortcut::doubleShift, false},
        {"bytes of the text",
         DefaultsBytes{'c', 'o', 'n', 't', 'r', 'o', 'l', 'O', 'p', 't', 'i', 'o', 'n', 'S', 'p',
                       'a', 'c', 'e'},
         DefaultsBytes{1}, CorrectionShortcut::doubleShift, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaultsStore store;
        if (c.correction) store.set("correctionShortcut.v1", *c.correction);
        if (c.undo) store.set("keyboardUndo.v1", *c.undo);
        ShortcutPreferences preferences(store);
        EXPECT_EQ(preferences.correction(), c.expectedCorrection);
        EXPECT_EQ(preferences.keyboardUndo(), c.expectedUndo);
    }
}

TEST(ShortcutPreferences, TheToggleKeyIsAltShiftUnlessAnotherIsStoredExactly) {
    using S = std::string;
    const std::pair<std::optional<DefaultsValue>, LayoutToggleKey> cases[] = {
        {std::nullopt, LayoutToggleKey::altShift},
        {S("control-shift"), LayoutToggleKey::controlShift},
        // "none" is a choice of its own, not a missing value.
        {S("none"), LayoutToggleKey::none},
        {S("Control-Shift"), LayoutToggleKey::altShift},
        {true, LayoutToggleKey::altShift},
    };
    for (const auto& [stored, expected] : cases) {
        MemoryDefaultsStore store;
        if (stored) store.set("toggleKey.v1", *stored);
        EXPECT_EQ(ShortcutPreferences(store).toggleKey(), expected);
    }
    MemoryDefaultsStore store;
    ShortcutPreferences preferences(store);
    EXPECT_TRUE(preferences.setToggleKey(LayoutToggleKey::none));
    EXPECT_EQ(store.stringValue("toggleKey.v1"), "none");
    store.refuseWrites(true);
    EXPECT_FALSE(preferences.setToggleKey(LayoutToggleKey::controlShift));
    EXPECT_EQ(preferences.toggleKey(), LayoutToggleKey::none);
}

TEST(ShortcutPreferences, WritesGoStraightToTheStoreAndEveryCopySeesThem) {
    MemoryDefaultsStore store;
    ShortcutPreferences preferences(store);
    const ShortcutPreferences other = preferences;

    EXPECT_TRUE(preferences.setCorrection(CorrectionShortcut::controlOptionSpace));
    EXPECT_TRUE(preferences.setKeyboardUndo(true));
    EXPECT_EQ(store.stringValue("correctionShortcut.v1"), "controlOptionSpace");
    EXPECT_EQ(store.boolValue("keyboardUndo.v1"), true);
    EXPECT_EQ(other.correction(), CorrectionShortcut::controlOptionSpace);
    EXPECT_TRUE(other.keyboardUndo());

    // A change made to the store directly is seen at once (nothing cached).
    store.setString("correctionShortcut.v1", "doubleShift");
    store.remove("keyboardUndo.v1");
    EXPECT_EQ(preferences.correction(), CorrectionShortcut::doubleShift);
    EXPECT_FALSE(preferences.keyboardUndo());

    store.refuseWrites(true);
    EXPECT_FALSE(preferences.setKeyboardUndo(true));
}

TEST(ShortcutGate, RefusesTheSameActionWithinThreeTenthsOfASecond) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Press {
        uint32_t action;
        double at;
        bool accepted;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
    };
    const Case cases[] = {
        {"window per action",
         {{1, 10.0, true}, {1, 10.2, false}, {1, 10.3, true}, {2, 10.31, true}, {2, 10.5, false}}},
        {"a refused press does not extend the window",
         {{1, 5.0, true}, {1, 5.2, false}, {1, 5.31, true}}},
        {"fresh gate at time 0", {{1, 0.0, true}, {1, 0.29, false}, {1, 0.3, true}}},
        {"another action at once", {{1, 1.0, true}, {2, 1.0, true}, {1, 1.01, true}}},
        {"time going back", {{3, 8.0, true}, {3, 7.0, false}}},
        {"NaN refuses the same action only", {{1, 1.0, true}, {1, nan, false}, {2, nan, true}}},
        {"a fresh gate takes any time", {{1, nan, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutGate gate;
        for (const Press& press : c.presses) {
            EXPECT_EQ(gate.accept(press.action, press.at), press.accepted)
                << "action " << press.action << " at " << press.at;
        }
    }
}

}  // namespace
}  // namespace koravel
