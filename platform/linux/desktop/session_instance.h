#pragma once

// One copy per session: the running copy owns the program's well-known name
// on the session bus and answers org.freedesktop.Application.Activate at the
// matching object path, as launchers ask a running program to show itself.
// A second start finds the name taken, asks the owner to activate and exits.
// Whatever the display is called (":1", ":1.0"), one session has one bus.

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/desktop/session_bus.h"

namespace koravel {

class SessionInstance {
  public:
    enum class Claim {
        owner,    // this copy owns the name now
        another,  // another copy owns it
        noBus,    // no session bus: nothing can be told
    };

    // Asks the session bus for `name` (a bundle identifier such as
    // "local.ardel.Koravel") without queueing. The instance is there only for
    // Claim::owner; it keeps the name until it goes.
    static std::unique_ptr<SessionInstance> claim(const std::string& name, Claim& outcome);
    // Asks the copy that owns `name` to show its window; false when it did not
    // answer within a few seconds.
    static bool activateOwner(const std::string& name);

    ~SessionInstance();
    SessionInstance(const SessionInstance&) = delete;
    SessionInstance& operator=(const SessionInstance&) = delete;

    // Calls `activated` on the main thread for each activation request; one
    // that came before the handler was set is delivered as it is set.
    void setActivated(std::function<void()> activated);

    // "/local/ardel/Koravel" for "local.ardel.Koravel".
    static std::string objectPath(const std::string& name);

  private:
    SessionInstance(dbus::Connection bus, std::string name);
    static void onMethodCall(GDBusConnection*, const char*, const char*, const char*,
                             const char* method, GVariant*, GDBusMethodInvocation* invocation,
                             void* self);
    void activated();

    dbus::Connection bus_;
    std::string name_;
    unsigned registration_ = 0;
    std::function<void()> activated_;
    int pending_ = 0;
};

}  // namespace koravel
