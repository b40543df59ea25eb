#include "platform/linux/desktop/session_bus.h"

namespace koravel::dbus {

Connection sessionBus() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    return Connection(bus, [](GDBusConnection* c) {
        if (c) g_object_unref(c);
    });
}

}  // namespace koravel::dbus
