// The correction pipeline owned by a host without the application shell, as an
// input-method front end owns it: the host hands keys over itself, on the main
// thread, and receives the outcomes on its own status sink.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "main/controller/correction_pipeline.h"
#include "main/text/accessibility_front_end.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/pipeline.h"

namespace koravel::testing {
namespace {

// Keys the host delivers synchronously, keeping every verdict.
class HandedKeys final : public KeySource {
  public:
    bool start(KeyHandler handler) override {
        handler_ = std::move(handler);
        return true;
    }
    bool started() const override { return static_cast<bool>(handler_); }
    void resume() override { ++resumed; }
    bool mayListen() override { return true; }
    bool secureInputEnabled() override { return secure; }
    std::unique_ptr<KeyboardHold> hold() override {
        struct Counted final : KeyboardHold {
            explicit Counted(int& held) : held(held) { ++held; }
            ~Counted() override { --held; }
            int& held;
        };
        ++holdsTaken;
        return std::make_unique<Counted>(held);
    }
    uint64_t actionsTaken() const override { return delivered + onTheirWay; }
    uint64_t actionsDelivered() const override { return delivered; }

    void hand(uint32_t type, int64_t keyCode, uint64_t flags, double time) {
        KeyboardEvent event;
        event.type = type;
        event.keyCode = keyCode;
        event.flags = flags;
        event.timestamp = static_cast<uint64_t>(time * 1e9);
        if (type == kEventKeyDown || type == kEventLeftMouseDown) ++delivered;
        verdicts.push_back(handler_(event));
    }

    bool secure = false;
    // Key-downs the source took that are still on their way to the handler.
    uint64_t onTheirWay = 0;
    uint64_t delivered = 0;
    int held = 0;
    int holdsTaken = 0;
    int resumed = 0;
    std::vector<KeyVerdict> verdicts;

  private:
    KeyHandler handler_;
};

struct RecordingSink final : StatusSink {
    void report(std::string_view message, bool failure) override {
        reports.emplace_back(message);
        failures += failure ? 1 : 0;
    }
    void updateIndicator() override { ++indicatorUpdates; }

    std::vector<std::string> reports;
    int failures = 0;
    int indicatorUpdates = 0;
};

class HostTest : public ::testing::Test {
  protected:
    sim::SimDesktop desktop;
    sim::SimApplication& editor = desktop.launchEditor();
    AccessibilityFrontEnd frontEnd{desktop.accessibility, desktop.keyboard, desktop.workspace,
                                   desktop.inputSources,  desktop.process,  desktop.clock};
    HandedKeys keys;
    RecordingSink sink;
    CorrectionPipeline pipeline{{frontEnd, keys, desktop.inputSources, desktop.clock,
                                 desktop.defaults, desktop.spellChecker, desktop.process},
                                sink};

    // The gesture's four events, without letting the main queue run.
    void handDoubleShift() {
        const double t = desktop.clock.uptime();
        const uint64_t down = flag::kShift | flag::kLeftShiftDevice;
        keys.hand(kEventFlagsChanged, key::kLeftShift, down, t);
        keys.hand(kEventFlagsChanged, key::kLeftShift, 0, t + 0.04);
        keys.hand(kEventFlagsChanged, key::kLeftShift, down, t + 0.1);
        keys.hand(kEventFlagsChanged, key::kLeftShift, 0, t + 0.14);
    }
    void doubleShift() {
        handDoubleShift();
        desktop.runUntilIdle();
    }
};

TEST_F(HostTest, HandedDoubleShiftCorrectsAndReportsToTheHostOnly) {
    pipeline.connect();
    ASSERT_TRUE(pipeline.monitor().connected());
    ASSERT_EQ(sink.reports, std::vector<std::string>{"Готово — Двойной Shift"});
    editor.focusedElement()->setText(u"ghbdtn");

    doubleShift();

    EXPECT_EQ(utf8(editor.focusedElement()->value()), "привет");
    EXPECT_EQ(desktop.inputSources.current()->languages.front(), "ru");
    EXPECT_EQ(sink.reports.back(), kManualSuccess);
    EXPECT_EQ(sink.failures, 0);
    EXPECT_GE(sink.indicatorUpdates, 1);
    // Nothing of a shell: no status item, no status lines of its own.
    EXPECT_EQ(desktop.ui.statusItem(), nullptr);
    for (const std::string& line : desktop.process.errorLines)
        EXPECT_FALSE(line.starts_with("[Koravel] ")) << line;
    for (KeyVerdict verdict : keys.verdicts)
        EXPECT_EQ(verdict, KeyVerdict::pass);

    // The same gesture again reverses it.
    doubleShift();
    EXPECT_EQ(utf8(editor.focusedElement()->value()), "ghbdtn");
    EXPECT_EQ(sink.reports.back(), kUndone);
}

TEST_F(HostTest, KeyThatReachedTheFieldAfterTheGestureMakesTheCorrectionRefuse) {
    pipeline.connect();
    editor.focusedElement()->setText(u"ghbdtn");
    // The gesture, then a Space and a D that reach the field before the
    // correction runs and are still on their way to the monitor: the last
    // word is now the user's new "d", which the gesture never meant.
    handDoubleShift();
    EXPECT_EQ(keys.held, 1) << "held from the gesture on";
    editor.focusedElement()->setText(u"ghbdtn d");
    keys.onTheirWay = 2;
    desktop.runUntilIdle();

    EXPECT_EQ(utf8(editor.focusedElement()->value()), "ghbdtn d");
    EXPECT_EQ(sink.reports.back(), kReplaceFailed);
    EXPECT_EQ(keys.held, 0) << "given back after the refusal";

    // Once they have arrived, the gesture converts the word before the caret.
    keys.delivered += std::exchange(keys.onTheirWay, 0);
    desktop.runFor(1);
    doubleShift();
    EXPECT_EQ(utf8(editor.focusedElement()->value()), "ghbdtn в");
    EXPECT_EQ(keys.held, 0);
}

TEST_F(HostTest, SourceStateIsHonoured) {
    pipeline.connect();
    editor.focusedElement()->setText(u"ghbdtn");
    struct Case {
        const char* name;
        bool secure;
        uint32_t disabledType;
    };
    // A password field at the host's side or a stopped source voids the gesture.
    for (const Case& c : {Case{"secure entry", true, 0},
                          Case{"stopped by timeout", false, kEventTapDisabledByTimeout}}) {
        SCOPED_TRACE(c.name);
        desktop.runFor(1);
        const double t = desktop.clock.uptime();
        const uint64_t down = flag::kShift | flag::kLeftShiftDevice;
        keys.hand(kEventFlagsChanged, key::kLeftShift, down, t);
        keys.hand(kEventFlagsChanged, key::kLeftShift, 0, t + 0.04);
        keys.secure = c.secure;
        if (c.disabledType != 0) keys.hand(c.disabledType, 0, 0, t + 0.06);
        keys.hand(kEventFlagsChanged, key::kLeftShift, down, t + 0.1);
        keys.hand(kEventFlagsChanged, key::kLeftShift, 0, t + 0.14);
        keys.secure = false;
        desktop.runUntilIdle();
        EXPECT_EQ(utf8(editor.focusedElement()->value()), "ghbdtn");
    }
    EXPECT_EQ(keys.resumed, 1);
    EXPECT_EQ(pipeline.monitor().tapRestartCount(), 1);
}

}  // namespace
}  // namespace koravel::testing
