#pragma once

// Desktop notifications: a short message the desktop shows outside the
// program's windows (a bubble, the notification list), for failures the user
// must see even when no window of the program is open. Texts are UTF-8.

#include <string>

namespace koravel {

class Notifications {
  public:
    virtual ~Notifications() = default;

    // Hands the notification to the desktop without waiting for it; false when
    // it could not even be sent (no session bus). A desktop without a
    // notification service drops it.
    virtual bool post(const std::string& title, const std::string& body) = 0;
};

}  // namespace koravel
