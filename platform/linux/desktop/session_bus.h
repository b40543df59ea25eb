#pragma once

// The session bus through GIO, as the desktop services use it: one shared
// connection per process (libatspi and the services below share it).

#include <gio/gio.h>

#include <memory>

namespace koravel::dbus {

using Connection = std::shared_ptr<GDBusConnection>;

// The session bus; null when there is none (no DBUS_SESSION_BUS_ADDRESS and
// no bus to start).
Connection sessionBus();

}  // namespace koravel::dbus
