#pragma once

// The workspace on an EWMH desktop: applications are the processes behind the
// client windows (_NET_CLIENT_LIST) plus Koravel-style bundles running without
// a window; the frontmost one owns _NET_ACTIVE_WINDOW.

#include <map>
#include <optional>
#include <string>

#include "platform/linux/desktop/x11_connection.h"
#include "platform/main_queue.h"
#include "platform/workspace.h"

namespace koravel {

// The desktop's own settings program for the system-settings addresses the
// program opens ("x-apple.systempreferences:…"): the accessibility settings,
// or the keyboard settings for the input-monitoring address (X11 has no
// permission of its own for it), by XDG_CURRENT_DESKTOP. Absent for other
// addresses and unknown desktops.
std::optional<std::vector<std::string>> settingsCommand(std::string_view url,
                                                        std::string_view currentDesktop);

class X11Workspace final : public Workspace {
  public:
    X11Workspace(x11::MainConnection& connection, MainQueue& mainQueue);
    ~X11Workspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) override;
    std::optional<RunningApplication> runningApplication(int32_t pid) override;
    [[nodiscard]] Subscription observeLaunches(
        std::function<void(const RunningApplication&)> launched) override;
    [[nodiscard]] Subscription observeTerminations(
        std::function<void(const RunningApplication&)> terminated) override;
    bool openURL(std::string_view url) override;
    void openFile(const std::string& path, const std::string& applicationPath,
                  std::function<void(const OpenResult&)> completion) override;
    bool terminalReadsPassword(int32_t pid) override;
    bool activate(int32_t pid) override;
    std::optional<std::string> mainBundleIdentifier() override;
    bool launchedAsLoginItem() override { return false; }

    // For the other services.
    std::optional<Window> activeWindow();
    std::optional<int32_t> frontmostPid();
    // The WM_CLASS of the active window.
    std::optional<x11::WindowClass> frontmostClass();
    // Activates the window of `pid` whose title contains `title`.
    bool raiseWindow(int32_t pid, const std::string& title);
    std::optional<int32_t> pidOfWindow(Window window);

  private:
    std::optional<RunningApplication> describe(Window window);
    std::vector<std::pair<Window, RunningApplication>> windowApplications();
    bool activateWindow(Window window);
    void onEvent(const XEvent& event);
    void refreshRunning();
    void awaitOpened(int32_t spawned, std::string executable, int attemptsLeft,
                     std::function<void(const OpenResult&)> completion);

    x11::MainConnection& connection_;
    MainQueue& mainQueue_;
    uint64_t handler_ = 0;
    std::map<Window, RunningApplication> described_;  // cleared when the client list changes
    std::map<Window, x11::WindowClass> classes_;      // likewise
    // _NET_ACTIVE_WINDOW as last read; read again after it changed.
    std::optional<Window> active_;
    bool activeKnown_ = false;
    std::map<int32_t, RunningApplication> running_;  // for launch/termination
    bool tracking_ = false;
    std::map<uint64_t, std::function<void(const RunningApplication&)>> launchObservers_,
        terminationObservers_;
    uint64_t nextObserver_ = 1;
};

}  // namespace koravel
