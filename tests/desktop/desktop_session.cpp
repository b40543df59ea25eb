// clang-format off
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
// clang-format on

#include "tests/desktop/desktop_session.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "tests/support/child_processes.h"

namespace koravel::testing {
namespace {

using Clock = std::chrono::steady_clock;

bool accessibilityBusReady() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)),
        nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, &error);
    bool ok = reply != nullptr;
    if (reply) g_variant_unref(reply);
    g_clear_error(&error);
    g_object_unref(bus);
    return ok;
}

bool windowManagerRunning() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool running =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        count > 0;
    if (data) XFree(data);
    XCloseDisplay(display);
    return running;
}

std::unique_ptr<DesktopSession> session;
bool attempted = false;

class SessionEnvironment : public ::testing::Environment {
  public:
    void TearDown() override {
        if (session) session->shutdown();
    }
};
[[maybe_unused]] auto* registered = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

}  // namespace

DesktopSession* DesktopSession::get() {
    if (!attempted) {
        attempted = true;
        if (!findProgramOnPath("Xvfb")) return nullptr;
        session.reset(new DesktopSession);
        if (!session->start()) {
            session->shutdown();
            session.reset();
        }
    }
    if (!session) ADD_FAILURE() << "the private X session did not start";
    return session.get();
}

bool DesktopSession::start() {
    char pattern[] = "/tmp/koravel-desktop-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    root_ = pattern;
    home_ = root_ / "home";
    std::filesystem::create_directories(home_ / ".config");
    std::filesystem::create_directories(home_ / ".local/share");
    std::filesystem::create_directories(root_ / "runtime");
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("GIO_USE_VFS", "local", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("NO_AT_BRIDGE");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("AT_SPI_BUS_ADDRESS");
    unsetenv("SESSION_MANAGER");

    // Xvfb picks a free display and tells its number.
    std::optional<std::string> number, address;
    pid_t xvfb = spawnReporting({"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x800x24",
                                 "-nolisten", "tcp", "-noreset"},
                                15, number);
    if (xvfb > 0) services_.push_back(xvfb);
    if (!number) return false;
    display_ = ":" + *number;
    setenv("DISPLAY", display_.c_str(), 1);

    pid_t bus = spawnReporting(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}",
         "--address=unix:dir=" + (root_ / "runtime").string()},
        10, address);
    if (bus > 0) services_.push_back(bus);
    if (!address) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);

    for (const char* program : {"/usr/libexec/at-spi-bus-launcher"}) {
        pid_t pid = spawnProgram({program, "--launch-immediately"});
        if (pid <= 0) return false;
        services_.push_back(pid);
    }
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!accessibilityBusReady()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid_t registry = spawnProgram({"/usr/libexec/at-spi2-registryd"}); registry > 0)
        services_.push_back(registry);

    pid_t wm = spawnProgram({"openbox", "--sm-disable"});
    if (wm <= 0) return false;
    services_.push_back(wm);
    deadline = Clock::now() + std::chrono::seconds(10);
    while (!windowManagerRunning()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (run({"setxkbmap", "-layout", "us,ru"}) != 0) return false;

    static int argc = 1;
    static char name[] = "koravel_desktop";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return true;
}

pid_t DesktopSession::spawn(const std::vector<std::string>& argv) {
    pid_t pid = spawnProgram(argv);
    if (pid > 0) programs_.push_back(pid);
    return pid;
}

int DesktopSession::run(const std::vector<std::string>& argv, double timeoutSeconds) {
    return runProgram(argv, timeoutSeconds);
}

void DesktopSession::stop(pid_t pid) {
    std::erase(programs_, pid);
    terminate(pid);
}

void DesktopSession::shutdown() {
    for (auto it = programs_.rbegin(); it != programs_.rend(); ++it)
        terminate(*it);
    programs_.clear();
    for (auto it = services_.rbegin(); it != services_.rend(); ++it)
        terminate(*it);
    services_.clear();
    if (!root_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

bool spinUntil(const std::function<bool()>& done, double timeoutSeconds, double pollSeconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    auto poll =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pollSeconds));
    auto asked = Clock::now() - poll;  // the first time at once
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (Clock::now() - asked >= poll || Clock::now() >= deadline) {
            asked = Clock::now();
            if (done()) return true;
        }
        if (Clock::now() >= deadline) return false;
        QThread::msleep(5);
    }
}

std::optional<pid_t> activeWindowPid(Display* display) {
    auto cardinal = [&](Window window, const char* name) -> std::optional<unsigned long> {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<unsigned long> value;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            count == 1 && format == 32)
            value = *reinterpret_cast<unsigned long*>(data);
        if (data) XFree(data);
        return value;
    };
    auto active = cardinal(DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
    if (!active || !*active) return std::nullopt;
    auto pid = cardinal(Window(*active), "_NET_WM_PID");
    if (!pid) return std::nullopt;
    return pid_t(*pid);
}

bool waitForActiveWindow(pid_t pid, double timeoutSeconds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    bool found = spinUntil([&] { return activeWindowPid(display) == pid; }, timeoutSeconds);
    XCloseDisplay(display);
    return found;
}

void spinFor(double seconds) {
    spinUntil([] { return false; }, seconds);
}

void X11SessionTest::SetUp() {
    KORAVEL_REQUIRE_DESKTOP(session);
    session_ = session;
    ASSERT_EQ(session_->run({"setxkbmap", "-layout", "us,ru"}), 0);
    connection_ = x11::MainConnection::open();
    ASSERT_TRUE(connection_);
}

}  // namespace koravel::testing
