#pragma once

// A private X session for the desktop tests: Xvfb on a free display, its own
// D-Bus session bus with the accessibility bus (enabled), openbox, and the
// layouts us,ru. Started on first use by a test, stopped when the test
// program ends; only the processes it started are stopped, by pid.
//
// CTest runs every test in a process of its own, so each has a fresh session.
// Tests run together in one process share it (libatspi cannot move to another
// bus), and keyboard state one test leaves (a locked group, say) is seen by the
// next: run them through ctest.

// gtest before X11: Xlib's None and Bool macros break it.
// clang-format off
#include <gtest/gtest.h>
// clang-format on
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/desktop/x11_connection.h"
#include "tests/support/child_processes.h"

namespace koravel::testing {

class DesktopSession {
  public:
    // The session of this process, or null when Xvfb is not installed. Fails the
    // test (and answers null) when Xvfb exists but the session does not start.
    static DesktopSession* get();

    // Starts a program inside the session; it is stopped with the session.
    pid_t spawn(const std::vector<std::string>& argv);
    // Runs a program to completion (bounded); its exit status, or -1.
    int run(const std::vector<std::string>& argv, double timeoutSeconds = 10);
    // Stops one program started by spawn.
    void stop(pid_t pid);
    // Stops every program started by spawn (after each test).
    void stopPrograms();

    const std::filesystem::path& home() const { return home_; }
    const std::string& display() const { return display_; }

    void shutdown();

  private:
    DesktopSession() = default;
    bool start();

    std::filesystem::path root_, home_;
    std::string display_;
    std::vector<pid_t> services_;  // in start order
    std::vector<pid_t> programs_;
};

// Runs the Qt event loop until `done` answers true or the time is up; answers
// whether it became true. `done` is asked every `pollSeconds` at most.
bool spinUntil(const std::function<bool()>& done, double timeoutSeconds = 5,
               double pollSeconds = 0);
// Runs the event loop for that long.
void spinFor(double seconds);

// The process of the active window (_NET_ACTIVE_WINDOW, _NET_WM_PID); absent
// when there is none or it names no process.
std::optional<pid_t> activeWindowPid(Display* display);

// Waits until the active window (_NET_ACTIVE_WINDOW) belongs to `pid`.
bool waitForActiveWindow(pid_t pid, double timeoutSeconds = 10);

// A test on the session with the layouts us,ru and a main X connection of its
// own. A fixture's SetUp calls this one first and goes on only when connection_
// is there (it is absent when the test was skipped or failed).
class X11SessionTest : public ::testing::Test {
  protected:
    void SetUp() override;

    DesktopSession* session_ = nullptr;
    std::unique_ptr<x11::MainConnection> connection_;
};

}  // namespace koravel::testing

// Starts (or reuses) the session; skips the test when Xvfb is not installed.
#define KORAVEL_REQUIRE_DESKTOP(session)                       \
    auto* session = ::koravel::testing::DesktopSession::get(); \
    if (!session) {                                            \
        if (::testing::Test::HasFailure()) return;             \
        GTEST_SKIP() << "Xvfb is not installed";               \
    }
