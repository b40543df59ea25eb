#pragma once

// Desktop notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), as every desktop with a
// panel offers it.

#include "platform/linux/desktop/session_bus.h"
#include "platform/notifications.h"

namespace koravel {

class FreedesktopNotifications final : public Notifications {
  public:
    FreedesktopNotifications();

    // Sent without waiting for the answer; a missing service drops it.
    bool post(const std::string& title, const std::string& body) override;

  private:
    dbus::Connection bus_;
};

}  // namespace koravel
