// The XRecord tap and XTest posting: translation into the core's vocabulary,
// own events recognised by their marker, Unicode text typed into a real Qt
// field, and a broken record connection reported and restored.

// gtest before X11: Xlib's None and Bool macros break it.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <mutex>
#include <thread>

#include "platform/keyboard_vocabulary.h"
#include "platform/linux/desktop/x11_keyboard_events.h"
#include "tests/desktop/desktop_session.h"

namespace koravel {
namespace {

using testing::spinUntil;

constexpr int64_t kMarker = 0x4B52564C;
constexpr uint64_t kAllEvents = kMonitorEventMask | eventMaskBit(kEventKeyUp);

TEST(ServerTime, KeepsServerSpacingAcrossTheWrapAndNeverRunsAhead) {
    x11::ServerTimeConverter clock;
    uint64_t base = 5'000'000'000'000;  // 5000 s after boot
    uint64_t first = clock.toUptimeNanoseconds(0xFFFFFF00u, base);
    EXPECT_EQ(first, base);
    // 0x100 + 0x10 ms later, across the 32-bit wrap.
    uint64_t second = clock.toUptimeNanoseconds(0x10u, base + 300'000'000);
    EXPECT_EQ(second - first, uint64_t(0x110) * 1'000'000);
    // An event the server stamped earlier than the previous one.
    uint64_t third = clock.toUptimeNanoseconds(0x08u, base + 300'000'000);
    EXPECT_EQ(second - third, 8'000'000u);
    // Received sooner than the calibration allows: moved back to receipt.
    uint64_t fourth = clock.toUptimeNanoseconds(0x1000u, base + 1'000'000);
    EXPECT_EQ(fourth, base + 1'000'000);
}

TEST(KeyTable, TranslatesTheKeysTheMonitorDistinguishes) {
    struct Case {
        KeySym keysym;
        int64_t keyCode;
    } cases[] = {
        {XK_a, key::kA},
        {XK_z, key::kZ},
        {XK_space, key::kSpace},
        {XK_Return, key::kReturn},
        {XK_Tab, key::kTab},
        {XK_period, key::kPeriod},
        {XK_grave, key::kGrave},
        {XK_BackSpace, key::kBackspace},
        {XK_Shift_L, key::kLeftShift},
        {XK_Shift_R, key::kRightShift},
        {XK_Left, key::kLeftArrow},
        {XK_F1, 122},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(x11::virtualKeyForKeysym(c.keysym), c.keyCode) << c.keysym;
        EXPECT_EQ(x11::keysymForVirtualKey(c.keyCode), c.keysym) << c.keyCode;
    }
    EXPECT_FALSE(x11::virtualKeyForKeysym(XK_Cyrillic_ve));
}

TEST(ModifierTracker, ReportsWhichShiftAndTheStateAfterTheEvent) {
    x11::ModifierTracker tracker;
    using namespace flag;
    EXPECT_EQ(tracker.apply(key::kLeftShift, true, 0), kShift | kLeftShiftDevice);
    EXPECT_EQ(tracker.apply(key::kRightShift, true, ShiftMask),
              kShift | kLeftShiftDevice | kRightShiftDevice);
    EXPECT_EQ(tracker.apply(key::kLeftShift, false, ShiftMask), kShift | kRightShiftDevice);
    EXPECT_EQ(tracker.apply(key::kRightShift, false, ShiftMask), 0u);
    // A key under Control: the state before the event is the state of the key.
    EXPECT_EQ(tracker.apply(key::kZ, true, ControlMask | Mod1Mask), kControl | kOption);
    EXPECT_EQ(tracker.apply(key::kLeftControl, false, ControlMask), 0u);
    // The state says no Shift is down: a lost release does not stick.
    tracker.apply(key::kLeftShift, true, 0);
    EXPECT_EQ(tracker.apply(key::kA, true, 0), 0u);
}

// Collects what the tap delivers on its thread.
class Recorder {
  public:
    TapCallback callback() {
        return [this](const KeyboardEvent& event) {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        };
    }
    std::vector<KeyboardEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    bool waitFor(size_t count, double seconds = 3) {
        return spinUntil([&] { return events().size() >= count; }, seconds);
    }

  private:
    std::mutex mutex_;
    std::vector<KeyboardEvent> events_;
};

// The user, as another X client typing through XTest.
class User {
  public:
    User() : display_(XOpenDisplay(nullptr)) {}
    ~User() {
        if (display_) XCloseDisplay(display_);
    }
    Display* display() { return display_; }
    void key(KeySym keysym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down, CurrentTime);
        XSync(display_, False);
    }
    void tap(KeySym keysym) {
        key(keysym, true);
        key(keysym, false);
    }

  private:
    Display* display_;
};

class X11KeyboardEventsTest : public testing::X11SessionTest {
  protected:
    void SetUp() override {
        X11SessionTest::SetUp();
        if (!connection_) return;
        keyboard_ = std::make_unique<X11KeyboardEvents>(
            *connection_, [] { return false; }, [this] { return frontmost_; });
    }
    std::unique_ptr<EventTap> startTap(Recorder& recorder, uint64_t mask = kAllEvents) {
        auto tap = keyboard_->createTap(mask, recorder.callback());
        EXPECT_TRUE(tap);
        if (tap) {
            EXPECT_TRUE(tap->start("Koravel keyboard monitor"));
        }
        return tap;
    }
    pid_t startQtFixture(const std::filesystem::path& report) {
        pid_t pid = session_->spawn({KORAVEL_QT_FIXTURE, "--report=" + report.string()});
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(testing::waitForActiveWindow(pid));
        // The fixture writes the report once its field has the focus.
        EXPECT_TRUE(spinUntil([&] { return testing::readFile(report).has_value(); }, 10));
        frontmost_ = pid;
        return pid;
    }

    std::unique_ptr<X11KeyboardEvents> keyboard_;
    std::optional<int32_t> frontmost_;
};

TEST_F(X11KeyboardEventsTest, DeliversTheUsersKeysShiftsAndClicksInOrder) {
    EXPECT_TRUE(keyboard_->mayListen());
    EXPECT_TRUE(keyboard_->mayPost());
    Recorder recorder;
    auto tap = startTap(recorder, kMonitorEventMask);
    double before = double(x11::monotonicNanoseconds()) / 1e9;
    User user;
    user.tap(XK_Shift_L);
    user.tap(XK_Shift_R);
    user.key(XK_Control_L, true);
    user.tap(XK_z);
    user.key(XK_Control_L, false);
    user.tap(XK_space);
    user.tap(XK_BackSpace);
    user.tap(XK_Left);
    XTestFakeButtonEvent(user.display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(user.display(), 1, False, CurrentTime);
    XTestFakeButtonEvent(user.display(), 3, True, CurrentTime);  // right button: not watched
    XTestFakeButtonEvent(user.display(), 3, False, CurrentTime);
    XSync(user.display(), False);
    ASSERT_TRUE(recorder.waitFor(10));
    testing::spinFor(0.2);
    double after = double(x11::monotonicNanoseconds()) / 1e9;

    struct Expected {
        uint32_t type;
        int64_t keyCode;
        uint64_t flags;
    };
    using namespace flag;
    const Expected expected[] = {
        {kEventFlagsChanged, key::kLeftShift, kShift | kLeftShiftDevice},
        {kEventFlagsChanged, key::kLeftShift, 0},
        {kEventFlagsChanged, key::kRightShift, kShift | kRightShiftDevice},
        {kEventFlagsChanged, key::kRightShift, 0},
        {kEventFlagsChanged, key::kLeftControl, kControl},
        {kEventKeyDown, key::kZ, kControl},
        {kEventFlagsChanged, key::kLeftControl, 0},
        {kEventKeyDown, key::kSpace, 0},
        {kEventKeyDown, key::kBackspace, 0},
        {kEventKeyDown, key::kLeftArrow, 0},
        {kEventLeftMouseDown, 0, 0},
    };
    auto events = recorder.events();
    ASSERT_EQ(events.size(), std::size(expected));
    uint64_t previous = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].type, expected[i].type);
        EXPECT_EQ(events[i].keyCode, expected[i].keyCode);
        EXPECT_EQ(events[i].flags, expected[i].flags);
        EXPECT_EQ(events[i].userData, 0);
        EXPECT_GE(events[i].timestamp, previous);
        previous = events[i].timestamp;
        double seconds = double(events[i].timestamp) / 1e9;
        EXPECT_GT(seconds, before - 0.05);
        EXPECT_LE(seconds, after);
    }
}

TEST_F(X11KeyboardEventsTest, OwnPostedEventsCarryTheirMarkerAndOthersDoNot) {
    Recorder recorder;
    auto tap = startTap(recorder);
    using namespace flag;
    // A marked double Shift, an unmarked Space (as the acceptance run posts),
    // and keys of another program in between.
    ASSERT_TRUE(keyboard_->post(
        {kEventFlagsChanged, key::kLeftShift, kShift | kLeftShiftDevice, 0, kMarker, {}}));
    ASSERT_EQ(session_->run({"xdotool", "key", "a"}), 0);
    ASSERT_TRUE(keyboard_->post({kEventFlagsChanged, key::kLeftShift, 0, 0, kMarker, {}}));
    ASSERT_TRUE(keyboard_->post(keyEvent(true, key::kSpace)));
    ASSERT_TRUE(keyboard_->post(keyEvent(false, key::kSpace)));
    ASSERT_EQ(session_->run({"xdotool", "key", "space"}), 0);
    recorder.waitFor(8);
    testing::spinFor(0.2);

    std::vector<std::pair<int64_t, int64_t>> seen;  // key code, user data
    for (const auto& event : recorder.events())
        seen.emplace_back(event.keyCode, event.userData);
    std::vector<std::pair<int64_t, int64_t>> expected = {
        {key::kLeftShift, kMarker}, {key::kA, 0},     {key::kA, 0},     {key::kLeftShift, kMarker},
        {key::kSpace, 0},           {key::kSpace, 0}, {key::kSpace, 0}, {key::kSpace, 0},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(X11KeyboardEventsTest, ChordFlagsBecomeHeldModifiers) {
    Recorder recorder;
    auto tap = startTap(recorder);
    ASSERT_TRUE(keyboard_->post(keyEvent(true, key::kPeriod, flag::kControl | flag::kOption)));
    ASSERT_TRUE(keyboard_->post(keyEvent(false, key::kPeriod, flag::kControl | flag::kOption)));
    ASSERT_TRUE(recorder.waitFor(6));
    testing::spinFor(0.2);
    auto events = recorder.events();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[2].type, kEventKeyDown);
    EXPECT_EQ(events[2].keyCode, key::kPeriod);
    EXPECT_EQ(events[2].flags, flag::kControl | flag::kOption);
    // Everything is released afterwards.
    EXPECT_EQ(events.back().type, kEventFlagsChanged);
    EXPECT_EQ(events.back().flags, 0u);
}

TEST_F(X11KeyboardEventsTest, TypesUnicodeIntoAQtFieldInEitherGroupAndRestoresTheMapping) {
    auto report = session_->home() / "qt-text";
    pid_t fixture = startQtFixture(report);
    Recorder recorder;
    auto tap = startTap(recorder);

    int minKeycode = 0, maxKeycode = 0, per = 0;
    Display* display = connection_->display();
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    auto mapping = [&] {
        KeySym* raw =
            XGetKeyboardMapping(display, KeyCode(minKeycode), maxKeycode - minKeycode + 1, &per);
        std::vector<KeySym> all(raw, raw + size_t(maxKeycode - minKeycode + 1) * size_t(per));
        XFree(raw);
        return all;
    };
    auto before = mapping();

    std::u16string text = u"Привет, мир 😀 a𝄞b ёA";
    ASSERT_TRUE(keyboard_->postToProcess(fixture, keyEvent(true, 0, 0, kMarker, text)));
    ASSERT_TRUE(keyboard_->postToProcess(fixture, keyEvent(false, 0, 0, kMarker)));
    std::string expected = "Привет, мир 😀 a𝄞b ёA";
    EXPECT_TRUE(spinUntil([&] { return testing::readFile(report) == expected; }, 5))
        << testing::readFile(report).value_or("(none)");

    // The Russian group locked: the same text.
    XkbLockGroup(display, XkbUseCoreKbd, 1);
    XSync(display, False);
    ASSERT_TRUE(keyboard_->postToProcess(fixture, keyEvent(true, 0, 0, kMarker, u" Zz")));
    EXPECT_TRUE(spinUntil([&] { return testing::readFile(report) == expected + " Zz"; }, 5))
        << testing::readFile(report).value_or("(none)");
    XkbLockGroup(display, XkbUseCoreKbd, 0);
    XSync(display, False);

    // The borrowed keycodes go back once typing has stopped for a moment.
    EXPECT_TRUE(spinUntil([&] { return mapping() == before; }, 3));
    // Every typed key came back as ours, with the key code it was posted with.
    testing::spinFor(0.2);
    auto events = recorder.events();
    EXPECT_FALSE(events.empty());
    for (const auto& event : events) {
        EXPECT_EQ(event.userData, kMarker);
        EXPECT_EQ(event.keyCode, 0);
    }
    // Posting to a process whose window is not active is refused.
    EXPECT_FALSE(keyboard_->postToProcess(fixture + 100000, keyEvent(true, 0, 0, kMarker, u"x")));
}

TEST_F(X11KeyboardEventsTest, TypesTheKeyboardsOwnCharactersWithoutRemappingInAnyState) {
    auto report = session_->home() / "qt-text";
    pid_t fixture = startQtFixture(report);
    Display* display = connection_->display();
    // Keycodes mapped anew. The server announces the whole keymap once when
    // the core keyboard takes its keys from another device (XTest's, here).
    int remapped = 0;
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    auto handler = connection_->addHandler([&](const XEvent& event) {
        if (event.type == MappingNotify && event.xmapping.request == MappingKeyboard &&
            event.xmapping.count < maxKeycode - minKeycode + 1)
            remapped += event.xmapping.count;
    });
    // Letters of both groups and both levels, digits and punctuation: every one
    // is on some key of the us,ru keyboard.
    const std::u16string text = u"Привет, World! Ёж ъ 12";
    const std::string typed = "Привет, World! Ёж ъ 12";
    struct Case {
        unsigned group;
        bool capsLock;
    } cases[] = {{0, false}, {1, false}, {0, true}, {1, true}};
    std::string expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "group " << c.group << " Caps Lock " << c.capsLock);
        XkbLockGroup(display, XkbUseCoreKbd, c.group);
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, c.capsLock ? LockMask : 0);
        XSync(display, False);
        ASSERT_TRUE(keyboard_->postToProcess(fixture, keyEvent(true, 0, 0, kMarker, text)));
        expected += typed;
        EXPECT_TRUE(spinUntil([&] { return testing::readFile(report) == expected; }, 5))
            << testing::readFile(report).value_or("(none)");
        // The state is as it was: nothing stays latched.
        XkbStateRec state{};
        ASSERT_EQ(XkbGetState(display, XkbUseCoreKbd, &state), Success);
        EXPECT_EQ(state.locked_group, c.group);
        EXPECT_EQ(state.group, c.group);
        EXPECT_EQ(state.latched_mods, 0);
        EXPECT_EQ(state.mods, c.capsLock ? LockMask : 0u);
    }
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
    XkbLockGroup(display, XkbUseCoreKbd, 0);
    XSync(display, False);
    testing::spinFor(0.2);
    EXPECT_EQ(remapped, 0);
    connection_->removeHandler(handler);
}

TEST_F(X11KeyboardEventsTest, TypedTextWaitsForAHeldChordToBeReleased) {
    auto report = session_->home() / "qt-text";
    pid_t fixture = startQtFixture(report);
    User user;
    user.key(XK_Control_L, true);
    user.key(XK_Alt_L, true);
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        Display* display = XOpenDisplay(nullptr);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Alt_L), False, CurrentTime);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_L), False, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
    });
    bool posted = keyboard_->postToProcess(fixture, keyEvent(true, 0, 0, kMarker, u"привет"));
    releaser.join();
    ASSERT_TRUE(posted);
    EXPECT_TRUE(spinUntil([&] { return testing::readFile(report) == "привет"; }, 5))
        << testing::readFile(report).value_or("(none)");
}

TEST_F(X11KeyboardEventsTest, BrokenRecordConnectionIsReportedAndEnableRestoresIt) {
    Recorder recorder;
    auto tap = startTap(recorder);
    auto* recordTap = dynamic_cast<RecordTap*>(tap.get());
    ASSERT_TRUE(recordTap);
    auto base = recordTap->dataConnectionBase();
    ASSERT_TRUE(base);
    User user;
    XKillClient(user.display(), *base);
    XSync(user.display(), False);
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.events().front().type, kEventTapDisabledByTimeout);
    EXPECT_FALSE(recordTap->running());

    recorder.clear();
    tap->enable();
    EXPECT_TRUE(recordTap->running());
    user.tap(XK_a);
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.events().front().keyCode, key::kA);
}

}  // namespace
}  // namespace koravel
