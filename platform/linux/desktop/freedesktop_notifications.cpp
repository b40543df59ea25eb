#include "platform/linux/desktop/freedesktop_notifications.h"

namespace koravel {

FreedesktopNotifications::FreedesktopNotifications() : bus_(dbus::sessionBus()) {}

bool FreedesktopNotifications::post(const std::string& title, const std::string& body) {
    if (!bus_) return false;
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The desktop entry names the program and its icon in the notification list.
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string("local.ardel.Koravel"));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    // The body is plain text: servers that read markup get it escaped.
    char* escaped = g_markup_escape_text(body.c_str(), -1);
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", "Koravel", 0u, "dialog-warning",
                                         title.c_str(), escaped, &actions, &hints, -1);
    g_free(escaped);
    // No reply is awaited: the program never blocks on the desktop's service.
    g_dbus_connection_call(bus_.get(), "org.freedesktop.Notifications",
                           "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                           "Notify", parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
    return true;
}

}  // namespace koravel
