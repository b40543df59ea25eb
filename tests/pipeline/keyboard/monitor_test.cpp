// The keyboard monitor: the tap and its thread, the program's own events,
// the tap being disabled by the system, counters and the diagnostic line.

#include <gtest/gtest.h>

#include "main/keyboard/synthetic_marker.h"
#include "tests/support/pipeline.h"

namespace koravel::testing {
namespace {

KeyboardEvent marked(KeyboardEvent event) {
    event.userData = kSyntheticEventMarker;
    return event;
}

TEST(KeyboardMonitor, ConnectsOnceOnItsOwnThread) {
    Pipeline p;
    p.start();
    EXPECT_EQ(p.desktop.keyboard.tapThreadName(), "Koravel keyboard monitor");
    EXPECT_EQ(p.reports().back(), "Готово — Двойной Shift");
    p.app->pipeline().connect();
    EXPECT_EQ(p.desktop.keyboard.liveTaps(), 1u);
    p.user.type(u"a ");
    EXPECT_EQ(p.app->pipeline().monitor().keyboardSpaceCount(), 1);
}

TEST(KeyboardMonitor, ReportsMissingPermissions) {
    {
        Pipeline p;
        p.desktop.keyboard.listenPermitted = false;
        p.start();
        EXPECT_EQ(p.reports().back(),
                  "Нет доступа к клавиатуре: нужен сеанс X11 с расширением RECORD");
        EXPECT_EQ(p.desktop.ui.alertSounds, 1);
        EXPECT_FALSE(p.app->pipeline().monitor().connected());
        // The menu command may try again once the permission is granted.
        p.desktop.keyboard.listenPermitted = true;
        p.app->pipeline().connect();
        EXPECT_TRUE(p.app->pipeline().monitor().connected());
    }
    {
        Pipeline p;
        p.desktop.accessibility.trusted = false;
        p.start();
        EXPECT_EQ(p.reports().back(), "Нужен доступ: Специальные возможности");
        EXPECT_EQ(p.desktop.ui.alertSounds, 0);
        EXPECT_TRUE(p.app->pipeline().monitor().connected());
    }
}

TEST(KeyboardMonitor, IgnoresItsOwnEvents) {
    Pipeline p;
    p.start();
    p.user.type(u"ghbdtn");
    const int64_t generation = p.app->pipeline().scheduling().generation();
    // Seen by the tap like any key, but carrying the marker.
    p.desktop.keyboard.post(marked(keyEvent(true, key::kSpace)));
    p.user.wait(0.01);
    EXPECT_EQ(p.app->pipeline().scheduling().generation(), generation);
    EXPECT_EQ(p.app->pipeline().monitor().keyboardSpaceCount(), 0);
    // Also when handed to handle() directly: a marked key between the two Shift
    // taps leaves the detector alone, so the gesture still completes.
    p.user.tapShift();
    p.user.wait(0.05);
    p.app->pipeline().monitor().handle(kEventKeyDown, marked(keyEvent(true, key::kA)));
    p.user.tapShift();
    p.user.wait(0.1);
    // (The editor took the marked Space like any key.)
    EXPECT_EQ(utf8(p.field().value()), "привет ");
}

TEST(KeyboardMonitor, TapDisabledBySystemIsReenabled) {
    for (uint32_t reason : {kEventTapDisabledByTimeout, kEventTapDisabledByUserInput}) {
        SCOPED_TRACE(reason);
        Pipeline p;
        p.start();
        const int64_t generation = p.app->pipeline().scheduling().generation();
        p.desktop.keyboard.disableTaps(reason);
        p.user.wait(0.01);
        EXPECT_EQ(p.app->pipeline().monitor().tapRestartCount(), 1);
        EXPECT_EQ(p.app->pipeline().scheduling().generation(), generation + 1);
        // Delivering again: the next Space is counted.
        p.user.type(u" ");
        EXPECT_EQ(p.app->pipeline().monitor().keyboardSpaceCount(), 1);
    }
}

TEST(KeyboardMonitor, DoubleShiftWithOtherModifierOrKeyBetweenIsNoGesture) {
    struct Case {
        const char* name;
        std::function<void(Pipeline&)> between;
    };
    const Case cases[] = {
        {"a letter between the taps", [](Pipeline& p) { p.user.type(u"x", 0.01); }},
        {"a mouse click between the taps", [](Pipeline& p) { p.user.click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline p;
        p.start();
        p.user.type(u"ghbdtn");
        p.user.tapShift();
        c.between(p);
        p.user.tapShift();
        p.user.wait(0.4);
        EXPECT_TRUE(p.field().value().starts_with(u"ghbdtn"));
    }
}

TEST(KeyboardMonitor, DiagnosticLineOnEverySpace) {
    struct Case {
        const char* variable;  // nullptr: not set
        bool lines;
    };
    const Case cases[] = {{"1", true}, {"0", false}, {"", false}, {"1 ", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : "(unset)");
        Pipeline p;
        if (c.variable) p.desktop.process.environment["KORAVEL_DIAGNOSTICS"] = c.variable;
        p.start();
        p.user.type(u"a ");
        p.user.key(key::kSpace, flag::kCommand);
        p.user.wait(0.01);
        std::vector<std::string> lines;
        for (const std::string& line : p.desktop.process.errorLines)
            if (line.starts_with("[diagnostic]")) lines.push_back(line);
        if (!c.lines) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0],
                  "[diagnostic] space auto=false modifiers=0 field=true app=com.apple.TextEdit");
        EXPECT_EQ(
            lines[1],
            "[diagnostic] space auto=false modifiers=1048576 field=true app=com.apple.TextEdit");
    }
}

TEST(KeyboardMonitor, PostedWorkDoesNothingOnceTheControllerIsGone) {
    Pipeline p;
    p.desktop.defaults.setBool("autoEnabled", true);
    p.start();
    p.user.type(u"ghbdtn ");
    // A check is scheduled 0.3 s ahead; the controller goes away first.
    p.app.reset();
    p.user.wait(0.6);
    EXPECT_EQ(utf8(p.field().value()), "ghbdtn ");
    // And keys seen by no tap any more change nothing.
    p.user.type(u"x");
    EXPECT_EQ(p.desktop.keyboard.liveTaps(), 0u);
}

}  // namespace
}  // namespace koravel::testing
