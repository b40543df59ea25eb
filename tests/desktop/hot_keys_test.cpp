// Root-window key grabs as hot keys: delivery with the identifier, lock
// variants, chords held by another client, mapping changes.

// gtest before X11: Xlib's None and Bool macros break it.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/keyboard_vocabulary.h"
#include "platform/linux/desktop/x11_hot_keys.h"
#include "tests/desktop/desktop_session.h"

namespace koravel {
namespace {

using testing::spinUntil;

constexpr uint32_t kSignature = fourCharCode("Krvl");
constexpr uint32_t kCtrlAlt = hotkey_modifier::kControlOption;

// Another X client: presses chords through XTest, holds grabs of its own.
class OtherClient {
  public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    Display* display() { return display_; }
    void chord(std::initializer_list<KeySym> keys) {
        for (KeySym key : keys)
            press(key, true);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            press(*it, false);
        XSync(display_, False);
    }
    void tap(KeySym key) { chord({key}); }
    void press(KeySym key, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), down, CurrentTime);
    }
    // Grabs the chord with exactly that modifier mask.
    void grab(KeySym key, unsigned mask) {
        XGrabKey(display_, XKeysymToKeycode(display_, key), mask, DefaultRootWindow(display_),
                 False, GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
    }

  private:
    Display* display_;
};

class X11HotKeysTest : public testing::X11SessionTest {
  protected:
    void SetUp() override {
        X11SessionTest::SetUp();
        if (!connection_) return;
        hotKeys_ = std::make_unique<X11HotKeys>(*connection_);
        auto handler = hotKeys_->installHandler([this](const HotKeyEvent& event) {
            if (event.hotKeyId) pressed_.push_back(event.hotKeyId->id);
            return HotKeyResult::handled;
        });
        ASSERT_TRUE(handler);
    }
    void TearDown() override {
        if (session_) session_->run({"setxkbmap", "-layout", "us,ru"});
    }

    std::unique_ptr<X11HotKeys> hotKeys_;
    std::vector<uint32_t> pressed_;
};

TEST_F(X11HotKeysTest, DeliversEachChordWithItsIdentifierWhateverLocksAndGroup) {
    ASSERT_TRUE(hotKeys_->registerHotKey(key::kSpace, kCtrlAlt, {kSignature, 1}));
    ASSERT_TRUE(hotKeys_->registerHotKey(key::kZ, kCtrlAlt, {kSignature, 2}));
    ASSERT_TRUE(hotKeys_->registerHotKey(key::kPeriod, kCtrlAlt, {kSignature, 3}));
    OtherClient user;
    ASSERT_TRUE(user.display());

    user.chord({XK_Control_L, XK_Alt_L, XK_space});
    user.chord({XK_Control_L, XK_Alt_L, XK_z});
    user.chord({XK_Control_L, XK_Alt_L, XK_period});
    ASSERT_TRUE(spinUntil([&] { return pressed_.size() >= 3; }, 3));
    EXPECT_EQ(pressed_, (std::vector<uint32_t>{1, 2, 3}));

    // Num Lock and Caps Lock on, Russian group locked: still the same chords.
    pressed_.clear();
    user.tap(XK_Num_Lock);
    user.tap(XK_Caps_Lock);
    XkbLockGroup(user.display(), XkbUseCoreKbd, 1);
    XSync(user.display(), False);
    user.chord({XK_Control_L, XK_Alt_L, XK_z});
    ASSERT_TRUE(spinUntil([&] { return !pressed_.empty(); }, 3));
    EXPECT_EQ(pressed_, std::vector<uint32_t>{2});
    user.tap(XK_Num_Lock);
    user.tap(XK_Caps_Lock);
    XkbLockGroup(user.display(), XkbUseCoreKbd, 0);

    // The chord alone, or with another modifier, is not the hot key.
    pressed_.clear();
    user.chord({XK_Control_L, XK_space});
    user.chord({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_space});
    testing::spinFor(0.3);
    EXPECT_TRUE(pressed_.empty());
}

// A hot key is bound to a key's position: with ru,us the Russian group puts
// "." on the key of "/", and typing borrows a spare keycode for "." for a
// moment; neither moves the grab off the period key.
TEST_F(X11HotKeysTest, ChordStaysOnTheKeyPositionWhateverTheLayoutsAndBorrowedKeycodes) {
    OtherClient user;
    ASSERT_TRUE(user.display());
    Display* display = user.display();
    const KeyCode periodKey = XKeysymToKeycode(display, XK_period);
    const KeyCode slashKey = XKeysymToKeycode(display, XK_slash);
    ASSERT_NE(periodKey, slashKey);
    ASSERT_EQ(session_->run({"setxkbmap", "-layout", "ru,us"}), 0);
    testing::spinFor(0.2);
    ASSERT_TRUE(hotKeys_->registerHotKey(key::kPeriod, kCtrlAlt, {kSignature, 3}));
    auto chordOn = [&](KeyCode keycode) {
        const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
        for (KeyCode code : {control, alt, keycode})
            XTestFakeKeyEvent(display, code, True, CurrentTime);
        for (KeyCode code : {keycode, alt, control})
            XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    };
    chordOn(slashKey);
    testing::spinFor(0.3);
    EXPECT_TRUE(pressed_.empty()) << "grabbed on the key of /";
    chordOn(periodKey);
    ASSERT_TRUE(spinUntil([&] { return !pressed_.empty(); }, 3));

    // A spare keycode mapped to "." meanwhile.
    int minKeycode = 0, maxKeycode = 0, perKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    KeyCode spare = 0;
    for (int code = maxKeycode; code >= minKeycode && !spare; --code) {
        KeySym* symbols = XGetKeyboardMapping(display, KeyCode(code), 1, &perKeycode);
        bool empty = true;
        for (int i = 0; i < perKeycode; ++i)
            empty = empty && symbols[i] == NoSymbol;
        XFree(symbols);
        if (empty) spare = KeyCode(code);
    }
    ASSERT_NE(spare, 0);
    KeySym period[] = {XK_period, XK_period};
    XChangeKeyboardMapping(display, spare, 2, period, 1);
    XSync(display, False);
    testing::spinFor(0.3);
    pressed_.clear();
    chordOn(periodKey);
    EXPECT_TRUE(spinUntil([&] { return !pressed_.empty(); }, 3)) << "the grab moved";
    KeySym none[] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(display, spare, 2, none, 1);
    XSync(display, False);
}

TEST_F(X11HotKeysTest, HeldChordFiresOnceUntilReleased) {
    ASSERT_TRUE(hotKeys_->registerHotKey(key::kSpace, kCtrlAlt, {kSignature, 1}));
    OtherClient user;
    user.press(XK_Control_L, true);
    user.press(XK_Alt_L, true);
    for (int i = 0; i < 3; ++i)
        user.press(XK_space, true);  // auto-repeat
    user.press(XK_space, false);
    user.press(XK_space, true);
    user.press(XK_space, false);
    user.press(XK_Alt_L, false);
    user.press(XK_Control_L, false);
    XSync(user.display(), False);
    testing::spinFor(0.4);
    EXPECT_EQ(pressed_, (std::vector<uint32_t>{1, 1}));
}

// While the chord is down its grab has taken the focus from the window the
// action is for: the action waits for the release.
TEST_F(X11HotKeysTest, ChordIsDeliveredOnlyOnceItIsReleased) {
    ASSERT_TRUE(hotKeys_->registerHotKey(key::kSpace, kCtrlAlt, {kSignature, 1}));
    OtherClient user;
    user.press(XK_Control_L, true);
    user.press(XK_Alt_L, true);
    user.press(XK_space, true);
    XSync(user.display(), False);
    testing::spinFor(0.4);
    EXPECT_TRUE(pressed_.empty()) << "delivered while the chord is still down";
    user.press(XK_space, false);
    user.press(XK_Alt_L, false);
    user.press(XK_Control_L, false);
    XSync(user.display(), False);
    EXPECT_TRUE(spinUntil([&] { return !pressed_.empty(); }, 2));
    EXPECT_EQ(pressed_, std::vector<uint32_t>{1});
}

TEST_F(X11HotKeysTest, ChordTakenByAnotherClientIsRefusedAndLeavesNoGrab) {
    OtherClient other;
    // The other client holds only the Num Lock variant.
    unsigned numLock = XkbKeysymToModifiers(other.display(), XK_Num_Lock);
    other.grab(XK_space, ControlMask | Mod1Mask | numLock);
    EXPECT_FALSE(hotKeys_->registerHotKey(key::kSpace, kCtrlAlt, {kSignature, 1}));

    // Our other variants were released: a third client can take the plain one.
    OtherClient third;
    Display* display = third.display();
    XGrabKey(display, XKeysymToKeycode(display, XK_space), ControlMask | Mod1Mask,
             DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    // And the chord we did not lose still registers.
    EXPECT_TRUE(hotKeys_->registerHotKey(key::kZ, kCtrlAlt, {kSignature, 2}));
}

TEST_F(X11HotKeysTest, SecondRegistrationOfAChordIsTakenUntilUnregistered) {
    auto first = hotKeys_->registerHotKey(key::kSpace, kCtrlAlt, {kSignature, 1});
    ASSERT_TRUE(first);
    EXPECT_FALSE(hotKeys_->registerHotKey(key::kSpace, kCtrlAlt, {kSignature, 4}));
    hotKeys_->unregisterHotKey(*first);
    EXPECT_TRUE(hotKeys_->registerHotKey(key::kSpace, kCtrlAlt, {kSignature, 4}));

    OtherClient user;
    user.chord({XK_Control_L, XK_Alt_L, XK_space});
    ASSERT_TRUE(spinUntil([&] { return !pressed_.empty(); }, 3));
    EXPECT_EQ(pressed_, std::vector<uint32_t>{4});
}

TEST_F(X11HotKeysTest, HandlersAreAskedNewestFirstUntilOneHandles) {
    ASSERT_TRUE(hotKeys_->registerHotKey(key::kSpace, kCtrlAlt, {kSignature, 1}));
    std::vector<std::string> asked;
    auto passing = hotKeys_->installHandler([&](const HotKeyEvent&) {
        asked.push_back("newest");
        return HotKeyResult::notHandled;
    });
    ASSERT_TRUE(passing);
    OtherClient user;
    user.chord({XK_Control_L, XK_Alt_L, XK_space});
    ASSERT_TRUE(spinUntil([&] { return !pressed_.empty(); }, 3));
    EXPECT_EQ(asked, std::vector<std::string>{"newest"});

    hotKeys_->removeHandler(*passing);
    user.chord({XK_Control_L, XK_Alt_L, XK_space});
    ASSERT_TRUE(spinUntil([&] { return pressed_.size() == 2; }, 3));
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(X11HotKeysTest, FollowsTheKeyWhenTheMappingMovesIt) {
    ASSERT_TRUE(hotKeys_->registerHotKey(key::kZ, kCtrlAlt, {kSignature, 2}));
    OtherClient user;
    Display* display = user.display();
    KeyCode zKey = XKeysymToKeycode(display, XK_z);
    KeyCode yKey = XKeysymToKeycode(display, XK_y);
    // A QWERTZ-like swap of Y and Z.
    // A QWERTZ-like swap of Y and Z, as xmodmap would make it.
    KeySym zSyms[] = {XK_y, XK_Y, XK_y, XK_Y};
    KeySym ySyms[] = {XK_z, XK_Z, XK_z, XK_Z};
    XChangeKeyboardMapping(display, zKey, 4, zSyms, 1);
    XChangeKeyboardMapping(display, yKey, 4, ySyms, 1);
    XSync(display, False);
    testing::spinFor(0.3);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_L), True, 0);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Alt_L), True, 0);
    XTestFakeKeyEvent(display, yKey, True, 0);  // now z
    XTestFakeKeyEvent(display, yKey, False, 0);
    XTestFakeKeyEvent(display, zKey, True, 0);  // now y
    XTestFakeKeyEvent(display, zKey, False, 0);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Alt_L), False, 0);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_L), False, 0);
    XSync(display, False);
    ASSERT_TRUE(spinUntil([&] { return !pressed_.empty(); }, 3));
    testing::spinFor(0.2);
    EXPECT_EQ(pressed_, std::vector<uint32_t>{2});
}

}  // namespace
}  // namespace koravel
