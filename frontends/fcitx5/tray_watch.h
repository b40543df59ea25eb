#pragma once

// The tray application's name on fcitx5's session bus, watched for
// TrayPresence (frontends/input_method/tray_presence.h). fcitx5's thread only;
// without fcitx5's dbus addon the tray is taken as absent.

#include <fcitx-utils/dbus/servicewatcher.h>
#include <fcitx/instance.h>

#include <memory>
#include <string_view>

#include "frontends/input_method/tray_presence.h"

namespace koravel::fcitx5 {

class TrayWatch {
  public:
    // `sessionType` is XDG_SESSION_TYPE; `changed` as TrayPresence's.
    TrayWatch(fcitx::Instance& instance, std::string_view sessionType,
              input_method::TrayPresence::Changed changed);
    ~TrayWatch();
    TrayWatch(const TrayWatch&) = delete;
    TrayWatch& operator=(const TrayWatch&) = delete;

    bool standsAside() const { return presence_.standsAside(); }

  private:
    input_method::TrayPresence presence_;
    std::unique_ptr<fcitx::dbus::ServiceWatcher> watcher_;
    std::unique_ptr<fcitx::dbus::ServiceWatcherEntry> entry_;
};

}  // namespace koravel::fcitx5
