#pragma once

// Whether Koravel's tray application does the work in this session. On X11
// it watches every window's keys and text itself (XRecord and AT-SPI), so the
// module lets every key through while the tray holds its name on the session
// bus: a word is never corrected by both. On Wayland it is the other way round:
// the tray stands aside for the module (platform/linux/desktop/
// input_method_handover.h). fcitx5's thread only; without fcitx5's dbus addon
// the tray is taken as absent.

#include <fcitx-utils/dbus/servicewatcher.h>
#include <fcitx/instance.h>

#include <memory>
#include <string_view>

namespace koravel::fcitx5 {

class TrayPresence {
  public:
    // `sessionType` is XDG_SESSION_TYPE.
    TrayPresence(fcitx::Instance& instance, std::string_view sessionType);
    ~TrayPresence();
    TrayPresence(const TrayPresence&) = delete;
    TrayPresence& operator=(const TrayPresence&) = delete;

    bool trayServes() const { return owned_; }

  private:
    std::unique_ptr<fcitx::dbus::ServiceWatcher> watcher_;
    std::unique_ptr<fcitx::dbus::ServiceWatcherEntry> entry_;
    bool owned_ = false;
};

}  // namespace koravel::fcitx5
