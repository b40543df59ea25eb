// AT-SPI accessibility against a GTK editor (mousepad) and our Qt fixture:
// text and selection at UTF-16 offsets whatever the toolkit counts, writes,
// password fields refused, element identity, windows.

// gtest and Qt before X11: Xlib's None and Bool macros break them.
// clang-format off
#include <gtest/gtest.h>
#include "platform/linux/desktop/qt_main_queue.h"
// clang-format on

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gio/gio.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "main/engine/unicode.h"
#include "platform/linux/desktop/atspi_accessibility.h"
#include "platform/linux/desktop/text_offsets.h"
#include "platform/linux/desktop/x11_keyboard_events.h"
#include "platform/linux/desktop/x11_workspace.h"
#include "tests/desktop/desktop_session.h"

namespace koravel {
namespace {

using testing::spinFor;
using testing::spinUntil;

TEST(TextOffsets, ConvertsWhatTheToolkitCountsIntoUtf16Units) {
    std::u16string text = u"a😀b𝄞c";                               // 5 code points, 7 UTF-16 units
    EXPECT_EQ(offsetUnit(text, 5), OffsetUnit::codePoints);       // GTK
    EXPECT_EQ(offsetUnit(text, 7), OffsetUnit::utf16);            // Qt
    EXPECT_EQ(offsetUnit(u"привет", 6), OffsetUnit::codePoints);  // both agree

    struct Case {
        int64_t toolkit;
        int64_t utf16;
    } codePoints[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 6}, {5, 7}, {9, 7}, {-1, 0}};
    for (const auto& c : codePoints) {
        EXPECT_EQ(toUtf16Offset(text, c.toolkit, OffsetUnit::codePoints), c.utf16) << c.toolkit;
        if (c.toolkit >= 0 && c.toolkit <= 5) {
            EXPECT_EQ(fromUtf16Offset(text, c.utf16, OffsetUnit::codePoints), c.toolkit);
        }
    }
    EXPECT_EQ(toUtf16Offset(text, 3, OffsetUnit::utf16), 3);
    EXPECT_EQ(fromUtf16Offset(text, 9, OffsetUnit::utf16), 7);
    EXPECT_EQ(lengthIn(u"Ж😀", OffsetUnit::codePoints), 2);
    EXPECT_EQ(lengthIn(u"Ж😀", OffsetUnit::utf16), 3);
}

// Sets org.a11y.Status.IsEnabled as a desktop's switch would.
void setAccessibilityEnabled(bool enabled) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_TRUE(bus);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(enabled)),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
    EXPECT_TRUE(reply);
    if (reply) g_variant_unref(reply);
    g_clear_error(&error);
    g_object_unref(bus);
}

bool screenReaderEnabled() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", "ScreenReaderEnabled"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    bool enabled = false;
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        enabled = g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return enabled;
}

TEST(AccessibilityTrust, TrustedFollowsTheBusSwitchAndThePromptTurnsItOn) {
    KORAVEL_REQUIRE_DESKTOP(session);
    setAccessibilityEnabled(false);
    {
        AtspiAccessibility accessibility({});
        EXPECT_FALSE(accessibility.isTrusted());
        accessibility.promptForTrust();
        EXPECT_TRUE(accessibility.isTrusted());
    }
    AtspiAccessibility fresh({});
    EXPECT_TRUE(fresh.isTrusted());
    // The prompt never starts a screen reader.
    EXPECT_FALSE(screenReaderEnabled());
    // A switch made elsewhere is followed at once, not when an answer expires.
    setAccessibilityEnabled(false);
    EXPECT_TRUE(spinUntil([&] { return !fresh.isTrusted(); }, 2));
    setAccessibilityEnabled(true);
    EXPECT_TRUE(spinUntil([&] { return fresh.isTrusted(); }, 2));
}

TEST(AccessibilityTrust, AChangeOfTheSwitchIsAnnouncedAndNotAnsweredFromTheCache) {
    KORAVEL_REQUIRE_DESKTOP(session);
    setAccessibilityEnabled(true);
    AtspiAccessibility accessibility({});
    ASSERT_TRUE(accessibility.isTrusted());  // the answer is now cached for a while
    int changes = 0;
    Subscription watch = accessibility.observeTrust([&] { ++changes; });
    ASSERT_TRUE(watch);
    setAccessibilityEnabled(false);
    EXPECT_TRUE(spinUntil([&] { return changes > 0; }));
    EXPECT_FALSE(accessibility.isTrusted());

    const int told = changes;
    watch.reset();
    setAccessibilityEnabled(true);
    spinFor(0.3);
    EXPECT_EQ(changes, told) << "no call once the handle is gone";
}

struct Editor {
    const char* name;
    bool gtk;
    friend void PrintTo(const Editor& editor, std::ostream* out) { *out << editor.name; }
};

class AccessibilityTest : public ::testing::TestWithParam<Editor> {
  protected:
    void SetUp() override {
        KORAVEL_REQUIRE_DESKTOP(session);
        session_ = session;
        connection_ = x11::MainConnection::open();
        ASSERT_TRUE(connection_);
        workspace_ = std::make_unique<X11Workspace>(*connection_, queue_);
        accessibility_ =
            std::make_unique<AtspiAccessibility>([this](int32_t pid, const std::string& title) {
                return workspace_->raiseWindow(pid, title);
            });
        ASSERT_TRUE(accessibility_->isTrusted());
    }

    // Starts the editor with `text` and waits for its focused text element.
    ElementRef start(const std::string& text) {
        if (GetParam().gtk) {
            auto file = session_->home() / "fixture.txt";
            std::ofstream(file) << text;
            pid_ = session_->spawn({"mousepad", "--disable-server", file.string()});
        } else {
            pid_ = session_->spawn({KORAVEL_QT_FIXTURE, text});
        }
        EXPECT_TRUE(testing::waitForActiveWindow(pid_, 15));
        ElementRef focused;
        spinUntil(
            [&] {
                focused = focusedElement();
                return focused && value(focused) == unicode::fromUtf8(text);
            },
            10);
        return focused;
    }
    ElementRef focusedElement() {
        auto app = accessibility_->applicationElement(pid_);
        auto focused = accessibility_->copyAttribute(app, ax::kFocusedUIElement);
        if (!focused || !std::holds_alternative<ElementRef>(*focused)) return nullptr;
        return std::get<ElementRef>(*focused);
    }
    std::optional<std::u16string> value(const ElementRef& element) {
        auto v = accessibility_->copyAttribute(element, ax::kValue);
        if (!v || !std::holds_alternative<std::u16string>(*v)) return std::nullopt;
        return std::get<std::u16string>(*v);
    }
    std::optional<TextRange> selection(const ElementRef& element) {
        auto v = accessibility_->copyAttribute(element, ax::kSelectedTextRange);
        if (!v || !std::holds_alternative<TextRange>(*v)) return std::nullopt;
        return std::get<TextRange>(*v);
    }
    bool select(const ElementRef& element, TextRange range) {
        if (!accessibility_->setAttribute(element, ax::kSelectedTextRange, range)) return false;
        return spinUntil([&] { return selection(element) == range; }, 2);
    }
    // Tab from the user's keyboard into the fixture's next field.
    void pressTab() {
        Display* display = connection_->display();
        KeyCode tab = XKeysymToKeycode(display, XK_Tab);
        XTestFakeKeyEvent(display, tab, True, CurrentTime);
        XTestFakeKeyEvent(display, tab, False, CurrentTime);
        XSync(display, False);
    }

    testing::DesktopSession* session_ = nullptr;
    QtMainQueue queue_;
    std::unique_ptr<x11::MainConnection> connection_;
    std::unique_ptr<X11Workspace> workspace_;
    std::unique_ptr<AtspiAccessibility> accessibility_;
    pid_t pid_ = 0;
};

TEST_P(AccessibilityTest, ReadsTextAndSelectionInUtf16Units) {
    std::u16string text = u"a😀b𝄞c привет";
    auto field = start("a😀b𝄞c привет");
    ASSERT_TRUE(field);
    EXPECT_EQ(value(field), text);
    EXPECT_FALSE(accessibility_->copyAttribute(field, ax::kSubrole));

    // Ranges that start and end next to the non-BMP characters.
    for (TextRange range : {TextRange{1, 2}, TextRange{3, 3}, TextRange{6, 7}, TextRange{0, 13}}) {
        SCOPED_TRACE(describe(range));
        ASSERT_TRUE(select(field, range));
        auto selected = accessibility_->copyAttribute(field, ax::kSelectedText);
        ASSERT_TRUE(selected);
        EXPECT_EQ(std::get<std::u16string>(*selected),
                  text.substr(size_t(range.location), size_t(range.length)));
    }
    // A caret.
    ASSERT_TRUE(select(field, TextRange{6, 0}));
    EXPECT_EQ(selection(field), (TextRange{6, 0}));
    // Out of the text: refused.
    EXPECT_FALSE(accessibility_->setAttribute(field, ax::kSelectedTextRange, TextRange{10, 5}));
}

TEST_P(AccessibilityTest, WritesTheSelectedTextWhereTheToolkitDoesItRight) {
    auto field = start("ghbdtn 😀 мир");
    ASSERT_TRUE(field);
    ASSERT_TRUE(select(field, TextRange{0, 6}));
    bool settable = accessibility_->isAttributeSettable(field, ax::kSelectedText);
    if (!GetParam().gtk) {
        // Qt's EditableText corrupts non-ASCII text: the editable field refuses
        // the write, and the replacement types into it instead.
        EXPECT_TRUE(settable);
        EXPECT_FALSE(accessibility_->setAttribute(field, ax::kSelectedText, std::u16string(u"x")));
        EXPECT_EQ(value(field), u"ghbdtn 😀 мир");
        return;
    }
    ASSERT_TRUE(settable);
    ASSERT_TRUE(accessibility_->setAttribute(field, ax::kSelectedText, std::u16string(u"привет")));
    EXPECT_TRUE(spinUntil([&] { return value(field) == u"привет 😀 мир"; }, 2));
    // After the emoji (two UTF-16 units, one GTK character).
    ASSERT_TRUE(select(field, TextRange{10, 3}));
    ASSERT_TRUE(accessibility_->setAttribute(field, ax::kSelectedText, std::u16string(u"𝄞ё")));
    EXPECT_TRUE(spinUntil([&] { return value(field) == u"привет 😀 𝄞ё"; }, 2))
        << unicode::toUtf8(value(field).value_or(u"(none)"));
    EXPECT_EQ(selection(field), (TextRange{13, 0}));

    // The whole value, as the acceptance run prepares its fixture.
    ASSERT_TRUE(accessibility_->setAttribute(field, ax::kValue, std::u16string(u"ghbdtn 😀")));
    EXPECT_TRUE(spinUntil([&] { return value(field) == u"ghbdtn 😀"; }, 2));
}

// The typing path of a replacement: select through AT-SPI, type the text with
// XTest, confirm through AT-SPI.
TEST_P(AccessibilityTest, SelectionReplacedByTypedUnicodeReadsBackExactly) {
    auto field = start("ghbdtn, vbh 😀");
    ASSERT_TRUE(field);
    X11KeyboardEvents keyboard(
        *connection_, [] { return false; }, [this] { return workspace_->frontmostPid(); });
    ASSERT_TRUE(select(field, TextRange{8, 3}));
    ASSERT_TRUE(keyboard.postToProcess(pid_, keyEvent(true, 0, 0, 7, u"мир")));
    ASSERT_TRUE(keyboard.postToProcess(pid_, keyEvent(false, 0, 0, 7)));
    EXPECT_TRUE(spinUntil([&] { return value(field) == u"ghbdtn, мир 😀"; }, 5));
    ASSERT_TRUE(select(field, TextRange{0, 6}));
    ASSERT_TRUE(keyboard.postToProcess(pid_, keyEvent(true, 0, 0, 7, u"привет")));
    EXPECT_TRUE(spinUntil([&] { return value(field) == u"привет, мир 😀"; }, 5))
        << unicode::toUtf8(value(field).value_or(u"(none)"));
    EXPECT_EQ(selection(field), (TextRange{6, 0}));
}

TEST_P(AccessibilityTest, ElementsCompareByIdentityAndFocusMovesAreTracked) {
    auto field = start("one");
    ASSERT_TRUE(field);
    auto again = focusedElement();
    EXPECT_TRUE(sameElement(field, again));
    EXPECT_TRUE(sameElement(accessibility_->applicationElement(pid_),
                            accessibility_->applicationElement(pid_)));
    EXPECT_FALSE(sameElement(field, accessibility_->applicationElement(pid_)));

    // A fresh service that saw no focus event finds the element by searching.
    AtspiAccessibility fresh({});
    auto found = fresh.copyAttribute(fresh.applicationElement(pid_), ax::kFocusedUIElement);
    ASSERT_TRUE(found);
    EXPECT_EQ(fresh.copyAttribute(std::get<ElementRef>(*found), ax::kValue),
              AccessibilityValue(std::u16string(u"one")));

    // Windows, the focused one's title, raising it.
    auto app = accessibility_->applicationElement(pid_);
    auto windows = accessibility_->copyAttribute(app, ax::kWindows);
    ASSERT_TRUE(windows);
    ASSERT_FALSE(std::get<ElementList>(*windows).empty());
    auto window = accessibility_->copyAttribute(app, ax::kFocusedWindow);
    ASSERT_TRUE(window);
    auto title = accessibility_->copyAttribute(std::get<ElementRef>(*window), ax::kTitle);
    ASSERT_TRUE(title);
    std::string expectedTitle = GetParam().gtk ? "fixture" : "Koravel Qt fixture";
    EXPECT_NE(unicode::toUtf8(std::get<std::u16string>(*title)).find(expectedTitle),
              std::string::npos);
    EXPECT_TRUE(accessibility_->performAction(std::get<ElementRef>(*window), ax::kRaiseAction));
    EXPECT_EQ(accessibility_->copyAttribute(app, ax::kRole),
              AccessibilityValue(std::u16string(ax::kApplicationRole)));

    // No such process: no attributes.
    auto nobody = accessibility_->applicationElement(999999);
    ASSERT_TRUE(nobody);
    EXPECT_FALSE(accessibility_->copyAttribute(nobody, ax::kFocusedUIElement));
}

// An application that stops answering (stopped here with SIGSTOP) is left
// alone for a moment, so that a correction against a frozen one gives up at
// once; one that answered just before is busy rather than frozen, and its
// reading is asked once more first.
TEST_P(AccessibilityTest, AnApplicationThatStopsAnsweringIsAskedOnceMoreOnlyWhenItWasBusy) {
    auto field = start("ghbdtn");
    ASSERT_TRUE(field);
    {
        SCOPED_TRACE("stopped right after an answer, going on during the reading");
        ASSERT_TRUE(spinUntil([&] { return value(field) == u"ghbdtn"; }, 3));
        ::kill(pid_, SIGSTOP);
        // After the first try's time-out, during the second.
        std::thread resume([pid = pid_] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            ::kill(pid, SIGCONT);
        });
        EXPECT_EQ(value(field), u"ghbdtn");
        resume.join();
    }
    {
        SCOPED_TRACE("stopped after a quiet while");
        ASSERT_TRUE(spinUntil([&] { return value(field) == u"ghbdtn"; }, 3));
        spinFor(0.7);
        ::kill(pid_, SIGSTOP);
        EXPECT_FALSE(value(field));
        ::kill(pid_, SIGCONT);
        spinFor(0.05);
        EXPECT_FALSE(value(field)) << "left alone for a moment";
    }
}

INSTANTIATE_TEST_SUITE_P(Editors, AccessibilityTest,
                         ::testing::Values(Editor{"mousepad", true}, Editor{"qt", false}),
                         [](const auto& info) { return std::string(info.param.name); });

class PasswordFieldTest : public AccessibilityTest {};

TEST_P(PasswordFieldTest, PasswordFieldIsMarkedAndNeverReadOrWritten) {
    auto plain = start("visible");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(accessibility_->focusedPasswordField(pid_));
    pressTab();
    ElementRef secret;
    ASSERT_TRUE(spinUntil(
        [&] {
            secret = focusedElement();
            return secret && !sameElement(secret, plain);
        },
        5));
    EXPECT_EQ(accessibility_->copyAttribute(secret, ax::kSubrole),
              AccessibilityValue(std::u16string(ax::kSecureTextFieldSubrole)));
    EXPECT_FALSE(accessibility_->copyAttribute(secret, ax::kValue));
    EXPECT_FALSE(accessibility_->copyAttribute(secret, ax::kSelectedText));
    EXPECT_FALSE(accessibility_->isAttributeSettable(secret, ax::kSelectedText));
    EXPECT_FALSE(accessibility_->setAttribute(secret, ax::kValue, std::u16string(u"x")));
    EXPECT_FALSE(accessibility_->setAttribute(secret, ax::kSelectedTextRange, TextRange{0, 1}));
    EXPECT_TRUE(accessibility_->focusedPasswordField(pid_));
}

INSTANTIATE_TEST_SUITE_P(Qt, PasswordFieldTest, ::testing::Values(Editor{"qt", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace koravel
