#include "main/rules/global_shortcuts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/keyboard_vocabulary.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_hot_keys.h"

namespace koravel {
namespace {

constexpr uint32_t kControlOption = hotkey_modifier::kControlOption;

class GlobalShortcutsTest : public ::testing::Test {
  protected:
    sim::SimClock clock;
    sim::SimHotKeys hotKeys{clock};
    std::vector<uint32_t> performed;

    std::unique_ptr<GlobalShortcuts> make() {
        auto shortcuts = std::make_unique<GlobalShortcuts>(hotKeys);
        shortcuts->perform = [this](uint32_t id) { performed.push_back(id); };
        return shortcuts;
    }

    // The user presses a chord; answers whether some program took it.
    bool press(int64_t keyCode) {
        bool taken = hotKeys.press(keyCode, kControlOption);
        clock.runUntilIdle();
        return taken;
    }
};

struct Registration {
    const char* name;
    std::function<bool(GlobalShortcuts&)> enable;
    int64_t keyCode;
    uint32_t id;
};

const std::vector<Registration> kRegistrations = {
    {"correction",
     [](GlobalShortcuts& s) { return s.setCorrection(CorrectionShortcut::controlOptionSpace); },
     key::kSpace, 1},
    {"undo", [](GlobalShortcuts& s) { return s.setUndo(true); }, key::kZ, 2},
    {"character", [](GlobalShortcuts& s) { return s.setCharacterCorrection(); }, key::kPeriod, 3},
};

TEST_F(GlobalShortcutsTest, EachHotKeyRegistersItsChordAndDeliversItsIdentifier) {
    for (const auto& registration : kRegistrations) {
        SCOPED_TRACE(registration.name);
        performed.clear();
        auto shortcuts = make();
        EXPECT_FALSE(press(registration.keyCode));  // not registered yet
        ASSERT_TRUE(registration.enable(*shortcuts));
        ASSERT_EQ(hotKeys.registrations().size(), 1u);
        auto registered = hotKeys.registrations().front();
        EXPECT_EQ(registered.keyCode, registration.keyCode);
        EXPECT_EQ(registered.modifiers, 0x1800u);
        EXPECT_EQ(registered.id, (HotKeyId{shortcuts->signature(), registration.id}));
        EXPECT_TRUE(press(registration.keyCode));
        EXPECT_EQ(performed, std::vector<uint32_t>{registration.id});
    }
}

TEST_F(GlobalShortcutsTest, RegistrationsAreIdempotentInBothDirections) {
    auto shortcuts = make();
    EXPECT_TRUE(shortcuts->setCorrection(CorrectionShortcut::doubleShift));  // nothing to do
    EXPECT_EQ(hotKeys.registerCalls, 0);

    EXPECT_TRUE(shortcuts->setCorrection(CorrectionShortcut::controlOptionSpace));
    EXPECT_TRUE(shortcuts->setCorrection(CorrectionShortcut::controlOptionSpace));
    EXPECT_TRUE(shortcuts->setCharacterCorrection());
    EXPECT_TRUE(shortcuts->setCharacterCorrection());
    EXPECT_EQ(hotKeys.registerCalls, 2);

    EXPECT_TRUE(shortcuts->setCorrection(CorrectionShortcut::doubleShift));
    EXPECT_FALSE(hotKeys.isRegistered(key::kSpace, kControlOption));
    EXPECT_FALSE(press(key::kSpace));

    EXPECT_TRUE(shortcuts->setUndo(true));
    EXPECT_TRUE(shortcuts->setUndo(false));
    EXPECT_FALSE(hotKeys.isRegistered(key::kZ, kControlOption));
    EXPECT_TRUE(shortcuts->setUndo(false));
    EXPECT_TRUE(shortcuts->setUndo(true));
    EXPECT_TRUE(press(key::kZ));
    EXPECT_EQ(performed, std::vector<uint32_t>{2});
}

TEST_F(GlobalShortcutsTest, AChordHeldByAnotherProgramFailsAndIsTriedAgainLater) {
    hotKeys.takeByOtherProgram(key::kZ, kControlOption);
    auto shortcuts = make();
    EXPECT_FALSE(shortcuts->setUndo(true));
    EXPECT_FALSE(shortcuts->undoRegistered());
    EXPECT_TRUE(press(key::kZ));  // the other program gets it
    EXPECT_TRUE(performed.empty());

    hotKeys.releaseByOtherProgram(key::kZ, kControlOption);
    EXPECT_TRUE(shortcuts->setUndo(true));
    EXPECT_TRUE(press(key::kZ));
    EXPECT_EQ(performed, std::vector<uint32_t>{2});
}

TEST_F(GlobalShortcutsTest, OtherComponentsHotKeysPassOnUnhandled) {
    std::vector<HotKeyId> other;
    hotKeys.installHandler([&](const HotKeyEvent& event) {
        other.push_back(*event.hotKeyId);
        return HotKeyResult::handled;
    });
    auto shortcuts = make();
    HotKeyId foreign{fourCharCode("OTHR"), 1};

    EXPECT_EQ(shortcuts->handle(HotKeyEvent{foreign}), HotKeyResult::notHandled);
    EXPECT_EQ(shortcuts->handle(HotKeyEvent{std::nullopt}), HotKeyResult::notHandled);
    // Through the process's dispatch, the older handler receives it.
    EXPECT_EQ(hotKeys.dispatch(HotKeyEvent{foreign}), HotKeyResult::handled);
    EXPECT_EQ(other, std::vector<HotKeyId>{foreign});
    EXPECT_TRUE(performed.empty());

    EXPECT_EQ(hotKeys.dispatch(HotKeyEvent{HotKeyId{shortcuts->signature(), 3}}),
              HotKeyResult::handled);
    EXPECT_EQ(performed, std::vector<uint32_t>{3});
    EXPECT_EQ(other.size(), 1u);
}

TEST_F(GlobalShortcutsTest, OwnHotKeyIsHandledEvenWithoutACallback) {
    GlobalShortcuts shortcuts(hotKeys);
    EXPECT_EQ(shortcuts.handle(HotKeyEvent{HotKeyId{shortcuts.signature(), 1}}),
              HotKeyResult::handled);
}

TEST_F(GlobalShortcutsTest, WithoutAHandlerEveryRegistrationFails) {
    hotKeys.installFails = true;
    auto shortcuts = make();
    EXPECT_FALSE(shortcuts->setCharacterCorrection());
    EXPECT_FALSE(shortcuts->setCorrection(CorrectionShortcut::controlOptionSpace));
    EXPECT_FALSE(shortcuts->setUndo(true));
    EXPECT_TRUE(shortcuts->setUndo(false));
    EXPECT_EQ(hotKeys.registerCalls, 0);
}

TEST_F(GlobalShortcutsTest, DestructionUnregistersEverythingAndRemovesTheHandler) {
    auto shortcuts = make();
    ASSERT_TRUE(shortcuts->setCharacterCorrection());
    ASSERT_TRUE(shortcuts->setCorrection(CorrectionShortcut::controlOptionSpace));
    ASSERT_TRUE(shortcuts->setUndo(true));
    // A press already on its way when the instance goes must not reach it.
    hotKeys.press(key::kSpace, kControlOption);
    shortcuts.reset();
    clock.runUntilIdle();
    EXPECT_TRUE(hotKeys.registrations().empty());
    EXPECT_EQ(hotKeys.handlerCount(), 0u);
    EXPECT_TRUE(performed.empty());
    EXPECT_FALSE(press(key::kPeriod));
}

}  // namespace
}  // namespace koravel
