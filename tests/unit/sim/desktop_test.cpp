// Rules of the simulated desktop that every pipeline test depends on: the tap
// sees events on its own thread in order, posted events carry their marker,
// accessibility readings lag as configured, faults behave as documented.

#include <gtest/gtest.h>
#include <pthread.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/sim/sim_desktop.h"
#include "tests/support/sim_desktop_fixture.h"

namespace koravel::sim {
namespace {

constexpr int64_t kMarker = 0x4B52564C;

class SimDesktopTest : public testing::SimDesktopFixture {
  protected:
    std::u16string readValue() {
        auto focused = desktop.accessibility.copyAttribute(
            desktop.accessibility.applicationElement(editor.pid()), ax::kFocusedUIElement);
        if (!focused) return u"<no focus>";
        auto value =
            desktop.accessibility.copyAttribute(std::get<ElementRef>(*focused), ax::kValue);
        return value ? std::get<std::u16string>(*value) : u"<no value>";
    }
};

TEST_F(SimDesktopTest, TapRunsOnItsOwnNamedThreadAndHandsCopiesToTheMainQueueInOrder) {
    std::vector<KeyboardEvent> handled;  // main thread only
    std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id tapThread;
    char threadName[16] = {};
    auto tap = desktop.keyboard.createTap(kMonitorEventMask, [&](const KeyboardEvent& event) {
        tapThread = std::this_thread::get_id();
        pthread_getname_np(pthread_self(), threadName, sizeof threadName);
        desktop.clock.post([&handled, event] { handled.push_back(event); });
    });
    ASSERT_NE(tap, nullptr);
    user.type(u"ab");  // before start: nothing is seen
    ASSERT_TRUE(tap->start("Koravel keyboard monitor"));
    user.type(u"x ");
    user.tapShift();
    user.click();
    desktop.runUntilIdle();

    EXPECT_NE(tapThread, mainThread);
    EXPECT_STREQ(threadName, "Koravel keyboar");  // Linux keeps 15 characters
    EXPECT_EQ(desktop.keyboard.tapThreadName(), "Koravel keyboard monitor");
    // Key-ups (type 11) are outside the mask.
    std::vector<uint32_t> types;
    for (const auto& event : handled)
        types.push_back(event.type);
    EXPECT_EQ(types, (std::vector<uint32_t>{kEventKeyDown, kEventKeyDown, kEventFlagsChanged,
                                            kEventFlagsChanged, kEventLeftMouseDown}));
    ASSERT_EQ(handled.size(), 5u);
    EXPECT_EQ(handled[1].keyCode, key::kSpace);
    EXPECT_EQ(handled[2].flags, flag::kShift | flag::kLeftShiftDevice);
    EXPECT_EQ(handled[3].flags, 0u);
    EXPECT_LT(handled[0].timestamp, handled[1].timestamp);
    EXPECT_EQ(field().value(), u"abx ");
}

TEST_F(SimDesktopTest, DisabledTapReportsOnceAndIsSilentUntilEnabled) {
    std::vector<uint32_t> types;
    std::mutex mutex;
    auto tap = desktop.keyboard.createTap(kMonitorEventMask, [&](const KeyboardEvent& event) {
        std::lock_guard lock(mutex);
        types.push_back(event.type);
    });
    tap->start("tap");
    desktop.keyboard.disableTaps(kEventTapDisabledByTimeout);
    desktop.keyboard.disableTaps(kEventTapDisabledByTimeout);
    user.type(u"a");
    tap->enable();
    user.type(u"b");
    EXPECT_EQ(types, (std::vector<uint32_t>{kEventTapDisabledByTimeout, kEventKeyDown}));
}

TEST_F(SimDesktopTest, NoTapWithoutListenPermission) {
    desktop.keyboard.listenPermitted = false;
    EXPECT_EQ(desktop.keyboard.createTap(kMonitorEventMask, [](const KeyboardEvent&) {}), nullptr);
}

TEST_F(SimDesktopTest, PostedEventsCarryTheirMarkerAndReachOnlyTheirTarget) {
    std::vector<KeyboardEvent> seen;
    auto tap = desktop.keyboard.createTap(
        kMonitorEventMask, [&](const KeyboardEvent& event) { seen.push_back(event); });
    tap->start("tap");
    SimApplication& other = desktop.launchEditor("com.example.Other", "Other");
    desktop.workspace.makeFrontmost(editor.pid());

    ASSERT_TRUE(desktop.keyboard.postToProcess(other.pid(), keyEvent(true, 0, 0, kMarker, u"при")));
    ASSERT_TRUE(desktop.keyboard.postToProcess(other.pid(), keyEvent(false, 0, 0, kMarker)));
    EXPECT_EQ(other.focusedElement()->value(), u"");  // not before the delivery latency
    desktop.clock.sleep(0.005);
    EXPECT_EQ(other.focusedElement()->value(), u"при");
    EXPECT_EQ(field().value(), u"");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].userData, kMarker);
    EXPECT_EQ(seen[0].text, u"при");

    // As if typed: the frontmost application gets it; no marker unless given.
    desktop.keyboard.post(keyEvent(true, key::kSpace));
    desktop.clock.sleep(0.005);
    EXPECT_EQ(field().value(), u" ");
    EXPECT_EQ(seen.back().userData, 0);

    other.acceptsPostedKeys = false;
    desktop.keyboard.postToProcess(other.pid(), keyEvent(true, 0, 0, kMarker, u"x"));
    desktop.clock.sleep(0.005);
    EXPECT_EQ(other.focusedElement()->value(), u"при");

    desktop.keyboard.postPermitted = false;
    EXPECT_FALSE(desktop.keyboard.post(keyEvent(true, key::kSpace)));
}

TEST_F(SimDesktopTest, AHeldChordTakesTheKeyAndReachesItsHandlerOnTheMainQueue) {
    std::vector<HotKeyId> pressed;
    desktop.hotKeys.installHandler([&](const HotKeyEvent& event) {
        pressed.push_back(*event.hotKeyId);
        return HotKeyResult::handled;
    });
    HotKeyId id{fourCharCode("TEST"), 7};
    ASSERT_TRUE(desktop.hotKeys.registerHotKey(key::kZ, hotkey_modifier::kControlOption, id));
    EXPECT_FALSE(desktop.hotKeys.registerHotKey(key::kZ, hotkey_modifier::kControlOption, id));

    // Posted as if typed, with Option's text: the chord wins, the field stays empty.
    desktop.keyboard.post(keyEvent(true, key::kZ, flag::kControl | flag::kOption, 0, u"Ω"));
    desktop.clock.sleep(0.005);
    EXPECT_TRUE(pressed.empty());  // not during a sleep
    desktop.runUntilIdle();
    EXPECT_EQ(pressed, std::vector<HotKeyId>{id});
    EXPECT_EQ(field().value(), u"");
}

TEST_F(SimDesktopTest, AccessibilityReadingsLagBehindTypingByTheConfiguredDelay) {
    field().faults.readLag = 0.1;
    desktop.runFor(1);
    user.type(u"ab", 0.03);  // "a" at 0, "b" at 0.03, clock at 0.06
    EXPECT_EQ(field().value(), u"ab");
    EXPECT_EQ(readValue(), u"");
    desktop.runFor(0.045);  // 0.105: "a" is 0.105 old, "b" 0.075
    EXPECT_EQ(readValue(), u"a");
    desktop.clock.sleep(0.03);
    EXPECT_EQ(readValue(), u"ab");
}

TEST_F(SimDesktopTest, ElementReferencesAreFreshObjectsThatCompareEqual) {
    auto app = desktop.accessibility.applicationElement(editor.pid());
    auto first =
        std::get<ElementRef>(*desktop.accessibility.copyAttribute(app, ax::kFocusedUIElement));
    auto second =
        std::get<ElementRef>(*desktop.accessibility.copyAttribute(app, ax::kFocusedUIElement));
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(sameElement(first, second));
    SimTextElement& other = editor.addField(u"other");
    EXPECT_FALSE(sameElement(first, desktop.accessibility.reference(editor, other)));
}

TEST_F(SimDesktopTest, WriteFaults) {
    auto ref = desktop.accessibility.reference(editor, field());
    auto& ax = desktop.accessibility;
    field().setText(u"ghbdtn", TextRange{0, 6});

    field().selectedTextSettable = false;
    EXPECT_FALSE(ax.isAttributeSettable(ref, ax::kSelectedText));
    EXPECT_FALSE(ax.setAttribute(ref, ax::kSelectedText, std::u16string(u"привет")));
    field().selectedTextSettable = true;

    field().faults.refusedWrites.insert(std::string(ax::kSelectedTextRange));
    EXPECT_FALSE(ax.setAttribute(ref, ax::kSelectedTextRange, TextRange{0, 3}));
    field().faults.refusedWrites.clear();
    EXPECT_FALSE(ax.setAttribute(ref, ax::kSelectedTextRange, TextRange{2, 9}));  // past the end
    EXPECT_FALSE(ax.setAttribute(ref, ax::kSelectedTextRange, std::u16string(u"0 3")));

    field().faults.writeDelay = 0.02;
    EXPECT_TRUE(ax.setAttribute(ref, ax::kSelectedText, std::u16string(u"привет")));
    EXPECT_EQ(field().value(), u"ghbdtn");
    desktop.clock.sleep(0.02);
    EXPECT_EQ(field().value(), u"привет");
    EXPECT_EQ(field().selection(), (TextRange{6, 0}));

    field().faults.writeDelay = 0;
    field().faults.ignoresValueWrites = true;
    EXPECT_TRUE(ax.setAttribute(ref, ax::kValue, std::u16string(u"fixture")));
    EXPECT_EQ(field().value(), u"привет");

    // The application's own undo puts back the text from before the write.
    user.key(key::kZ, flag::kCommand);
    EXPECT_EQ(field().value(), u"ghbdtn");
}

TEST_F(SimDesktopTest, ReadFaultsAndPasswordFields) {
    auto ref = desktop.accessibility.reference(editor, field());
    auto& ax = desktop.accessibility;
    field().setText(u"secret", TextRange{1, 2});
    field().faults.readOverrides[std::string(ax::kSelectedTextRange)] =
        AccessibilityValue(TextRange{-1, 2});
    EXPECT_EQ(std::get<TextRange>(*ax.copyAttribute(ref, ax::kSelectedTextRange)),
              (TextRange{-1, 2}));
    field().faults.readOverrides[std::string(ax::kValue)] = std::nullopt;
    EXPECT_FALSE(ax.copyAttribute(ref, ax::kValue));
    field().faults.readOverrides.clear();

    field().subrole = std::u16string(ax::kSecureTextFieldSubrole);
    EXPECT_EQ(std::get<std::u16string>(*ax.copyAttribute(ref, ax::kSubrole)),
              ax::kSecureTextFieldSubrole);
    EXPECT_EQ(std::get<std::u16string>(*ax.copyAttribute(ref, ax::kValue)), u"");

    ax.trusted = false;
    EXPECT_FALSE(ax.copyAttribute(ref, ax::kRole));
}

TEST_F(SimDesktopTest, FocusStolenMidOperationByAWriteHook) {
    SimApplication& intruder = desktop.launchEditor("com.example.Chat", "Chat");
    desktop.workspace.makeFrontmost(editor.pid());
    field().onWrite = [&](std::string_view) { desktop.workspace.makeFrontmost(intruder.pid()); };
    auto ref = desktop.accessibility.reference(editor, field());
    EXPECT_TRUE(desktop.accessibility.setAttribute(ref, ax::kSelectedTextRange, TextRange{0, 0}));
    EXPECT_EQ(desktop.workspace.frontmostApplication()->pid, intruder.pid());
}

TEST_F(SimDesktopTest, LiveUpdatingFieldChangesDuringSleepsUntilItsHandleGoes) {
    {
        Subscription ticker =
            field().liveUpdates(0.01, [](std::u16string text) { return text + u"."; });
        desktop.clock.sleep(0.035);
        EXPECT_EQ(field().value(), u"...");
    }
    desktop.runFor(1);
    EXPECT_EQ(field().value(), u"...");
}

TEST_F(SimDesktopTest, InputSourceSelectionFaultsAndNotifications) {
    InputSource inputMode;
    inputMode.id = "ru.method";
    inputMode.languages = {"ru"};
    inputMode.category = InputSourceCategory::inputMode;
    std::vector<SimInputSource> sources = SimInputSources::standardSources();
    sources[1].refusesSelection = true;
    SimInputSource silent = sources[1];
    silent.source.id = "com.apple.keylayout.RussianWin";
    silent.refusesSelection = false;
    silent.switchesTo = "";  // accepted, nothing happens
    SimInputSource disabled = sources[1];
    disabled.source.id = "disabled.ru";
    disabled.source.enabled = false;
    sources.push_back(silent);
    sources.push_back(disabled);
    SimInputSource method;
    method.source = inputMode;
    sources.push_back(method);
    desktop.inputSources.reset(sources);

    int changes = 0;
    Subscription observer = desktop.inputSources.observeChanges([&] { ++changes; });
    auto listed = desktop.inputSources.list(false);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 4u);  // the disabled one only with includeAllInstalled
    EXPECT_EQ(desktop.inputSources.list(true)->size(), 5u);

    EXPECT_FALSE(desktop.inputSources.select((*listed)[1]));
    EXPECT_TRUE(desktop.inputSources.select((*listed)[2]));
    EXPECT_EQ(desktop.inputSources.currentLanguage(), "en");
    desktop.runUntilIdle();
    EXPECT_EQ(changes, 0);

    desktop.inputSources.setCurrent("ru.method");
    EXPECT_EQ(changes, 0);  // delivered on the main queue
    desktop.runUntilIdle();
    EXPECT_EQ(changes, 1);
}

TEST_F(SimDesktopTest, KeysWithoutTextTypeTheLayoutsCharacter) {
    user.key(key::kV, flag::kShift);
    user.key(key::kSpace);
    user.key(key::kPeriod);
    user.key(key::kV, flag::kControl | flag::kOption);  // a chord types nothing
    EXPECT_EQ(field().value(), u"V .");
    user.key(key::kBackspace);
    user.key(key::kLeftArrow);
    user.type(u"😀");
    EXPECT_EQ(field().value(), u"V😀 ");
    user.key(key::kBackspace);
    EXPECT_EQ(field().value(), u"V ");

    desktop.inputSources.setCurrent("com.apple.keylayout.Russian");
    user.key(key::kV, flag::kShift);
    user.key(4);  // h
    user.key(key::kPeriod);
    EXPECT_EQ(field().value(), u"VМрю ");  // the caret sat after the "V"
    EXPECT_EQ(SimKeyboard::keyFor(u'ю'), (std::pair<int64_t, bool>{key::kPeriod, false}));
    EXPECT_EQ(SimKeyboard::keyFor(u'М'), (std::pair<int64_t, bool>{key::kV, true}));
}

}  // namespace
}  // namespace koravel::sim
