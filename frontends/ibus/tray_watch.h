#pragma once

// The tray application's name on the session bus, watched through GDBus for
// TrayPresence (frontends/input_method/tray_presence.h). Lives on the thread
// whose main context is the thread default when it is made; without a
// session bus the tray is taken as absent.

#include <string_view>

#include "frontends/input_method/tray_presence.h"
#include "platform/linux/desktop/session_bus.h"

namespace koravel::ibus {

class TrayWatch {
  public:
    // `sessionType` is XDG_SESSION_TYPE; `changed` as TrayPresence's.
    TrayWatch(std::string_view sessionType, input_method::TrayPresence::Changed changed);
    ~TrayWatch();
    TrayWatch(const TrayWatch&) = delete;
    TrayWatch& operator=(const TrayWatch&) = delete;

    bool standsAside() const { return presence_.standsAside(); }

  private:
    input_method::TrayPresence presence_;
    dbus::Connection bus_;
    unsigned watch_ = 0;
};

}  // namespace koravel::ibus
