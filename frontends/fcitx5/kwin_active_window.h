#pragma once

// The application of KWin's active window, for the per-application modes of
// fields whose input context fcitx5 knows no program of (Wayland clients
// reach fcitx5 through the compositor). A small KWin script, loaded over
// KWin's scripting interface, reports every activation to the module's
// object on fcitx5's session-bus connection; only reports from KWin itself
// are taken.

#include <fcitx-utils/dbus/bus.h>
#include <fcitx-utils/dbus/servicewatcher.h>
#include <fcitx/instance.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace koravel::fcitx5 {

// The active window as KWin tells it.
struct ActiveWindow {
    std::string application;  // its desktop file name
    pid_t pid = 0;            // 0 when KWin knows none
};

class KWinActiveWindow {
  public:
    // fcitx5's thread. `changed` gets the active window whenever KWin
    // reports one. Does nothing without fcitx5's dbus addon or KWin's
    // scripting.
    KWinActiveWindow(fcitx::Instance& instance, std::function<void(const ActiveWindow&)> changed);
    ~KWinActiveWindow();
    KWinActiveWindow(const KWinActiveWindow&) = delete;
    KWinActiveWindow& operator=(const KWinActiveWindow&) = delete;

    // The last window KWin reported; absent before the first report.
    const std::optional<ActiveWindow>& active() const { return active_; }

  private:
    bool receive(fcitx::dbus::Message& message);
    void loadScript();

    fcitx::dbus::Bus* bus_ = nullptr;
    std::function<void(const ActiveWindow&)> changed_;
    std::optional<ActiveWindow> active_;
    std::string scriptPath_;
    // KWin's unique name on the bus, as the bus reports it.
    std::string kwin_;
    std::unique_ptr<fcitx::dbus::ServiceWatcher> watcher_;
    std::unique_ptr<fcitx::dbus::ServiceWatcherEntry> kwinWatch_;
    std::unique_ptr<fcitx::dbus::Slot> object_;
    std::unique_ptr<fcitx::dbus::Slot> pending_;
};

}  // namespace koravel::fcitx5
