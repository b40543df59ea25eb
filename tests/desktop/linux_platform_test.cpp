// The factory builds every service of the real desktop and says which.

// gtest before X11: Xlib's None and Bool macros break it.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include "platform/linux/desktop/linux_platform.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/linux/desktop/session_bus.h"
#include "tests/desktop/desktop_session.h"

namespace koravel {
namespace {

TEST(LinuxDesktop, BuildsThePlatformOnTheSessionsDisplay) {
    KORAVEL_REQUIRE_DESKTOP(session);
    char name[] = "koravel";
    char background[] = "--background";
    char* argv[] = {name, background, nullptr};
    ::testing::internal::CaptureStderr();
    auto desktop = LinuxDesktop::create(2, argv);
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(desktop);
    EXPECT_NE(log.find("[Koravel] Desktop backend: X11 on " + session->display()),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("does not use GLib"), std::string::npos) << log;
    EXPECT_TRUE(desktop->keyboard().mayListen());
    EXPECT_TRUE(desktop->keyboard().mayPost());
    EXPECT_TRUE(desktop->accessibility().isTrusted());
    EXPECT_FALSE(desktop->keyboard().secureInputEnabled());
    EXPECT_EQ(desktop->process().arguments(),
              (std::vector<std::string>{"koravel", "--background"}));

    // Work posted from another thread runs on the main thread, in order.
    std::vector<int> ran;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
            desktop->mainQueue().post([&ran, i] { ran.push_back(i); });
    });
    poster.join();
    bool late = false;
    desktop->mainQueue().postAfter(0.05, [&] { late = true; });
    EXPECT_TRUE(testing::spinUntil([&] { return late; }, 2));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    int ticks = 0;
    {
        auto timer = desktop->mainQueue().repeating(0.01, [&] { ++ticks; });
        EXPECT_TRUE(testing::spinUntil([&] { return ticks >= 3; }, 2));
    }
    int stopped = ticks;
    testing::spinFor(0.05);
    EXPECT_EQ(ticks, stopped);
}

// Secure input as the keyboard monitor asks for it: a focused password field or
// a password prompt in front.
TEST(LinuxDesktop, PasswordFieldsAndPromptsAreSecureInput) {
    KORAVEL_REQUIRE_DESKTOP(session);
    char name[] = "koravel";
    char* argv[] = {name, nullptr};
    auto desktop = LinuxDesktop::create(1, argv);
    ASSERT_TRUE(desktop);
    pid_t fixture = session->spawn({KORAVEL_QT_FIXTURE, "text"});
    ASSERT_TRUE(testing::waitForActiveWindow(fixture));
    // The accessibility service learns the focus from events: let them come.
    testing::spinUntil(
        [&] {
            auto app = desktop->accessibility().applicationElement(fixture);
            return desktop->accessibility().copyAttribute(app, ax::kFocusedUIElement).has_value();
        },
        5);
    EXPECT_FALSE(desktop->keyboard().secureInputEnabled());

    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    KeyCode tab = XKeysymToKeycode(display, XK_Tab);
    XTestFakeKeyEvent(display, tab, True, CurrentTime);
    XTestFakeKeyEvent(display, tab, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    EXPECT_TRUE(testing::spinUntil([&] { return desktop->keyboard().secureInputEnabled(); }, 5));
    session->stop(fixture);

    // A window whose class names a password prompt.
    pid_t prompt = session->spawn({KORAVEL_QT_FIXTURE, "-name", "pinentry-qt", "text"});
    ASSERT_TRUE(testing::waitForActiveWindow(prompt));
    EXPECT_TRUE(desktop->keyboard().secureInputEnabled());
}

// On Wayland the input method, once it runs, handles the keys of XWayland
// windows too: the X11 keyboard watching stands aside while it holds its name.
TEST(LinuxDesktop, StandsAsideWhileTheInputMethodServesAWaylandSession) {
    KORAVEL_REQUIRE_DESKTOP(session);
    dbus::Connection bus = dbus::sessionBus();
    ASSERT_TRUE(bus);
    const char* before = std::getenv("XDG_SESSION_TYPE");
    const std::optional<std::string> saved =
        before ? std::optional<std::string>(before) : std::nullopt;
    for (const char* type : {"wayland", "x11"}) {
        SCOPED_TRACE(type);
        setenv("XDG_SESSION_TYPE", type, 1);
        char name[] = "koravel";
        char* argv[] = {name, nullptr};
        auto desktop = LinuxDesktop::create(1, argv);
        ASSERT_TRUE(desktop);
        testing::spinFor(0.2);
        EXPECT_FALSE(desktop->keyboard().secureInputEnabled());

        const unsigned owner = g_bus_own_name_on_connection(bus.get(), "org.koravel.Engine",
                                                            G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                                            nullptr, nullptr, nullptr);
        const bool wayland = std::string_view(type) == "wayland";
        if (wayland) {
            EXPECT_TRUE(
                testing::spinUntil([&] { return desktop->keyboard().secureInputEnabled(); }, 5));
        } else {
            testing::spinFor(0.5);
            EXPECT_FALSE(desktop->keyboard().secureInputEnabled());
        }
        // The engine gone (logged out of the input source, crashed): the X11
        // watching takes over again.
        g_bus_unown_name(owner);
        EXPECT_TRUE(
            testing::spinUntil([&] { return !desktop->keyboard().secureInputEnabled(); }, 5));
    }
    if (saved)
        setenv("XDG_SESSION_TYPE", saved->c_str(), 1);
    else
        unsetenv("XDG_SESSION_TYPE");
}

TEST(LinuxDesktop, WithoutADisplayThereIsNoDesktopAndItSaysWhy) {
    const char* display = getenv("DISPLAY");
    std::string saved = display ? display : "";
    setenv("DISPLAY", ":9999", 1);
    char name[] = "koravel";
    char* argv[] = {name, nullptr};
    ::testing::internal::CaptureStderr();
    auto desktop = LinuxDesktop::create(1, argv);
    std::string log = ::testing::internal::GetCapturedStderr();
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    EXPECT_FALSE(desktop);
    EXPECT_NE(log.find("No X display"), std::string::npos) << log;
}

}  // namespace
}  // namespace koravel
