#include "frontends/ibus/focused_application.h"

#include <gio/gio.h>

#include <memory>

#include "platform/linux/desktop/app_identity.h"
#include "platform/linux/desktop/atspi_elements.h"
#include "platform/linux/desktop/atspi_handles.h"

namespace koravel::ibus {
namespace {

struct VariantDeleter {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

Variant callBus(GDBusConnection* bus, const char* method, GVariant* parameters,
                const char* replyType) {
    atspi::Error error;
    return Variant(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 500, nullptr, error.out()));
}

// The id a GApplication owns on the session bus (its desktop-file id, as the
// X11 session reads it from the window), for the process.
std::optional<std::string> sessionBusApplicationId(int32_t pid) {
    atspi::Error error;
    auto bus = atspi::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return std::nullopt;
    Variant names = callBus(bus.get(), "ListNames", nullptr, "(as)");
    if (!names) return std::nullopt;
    GVariantIter* iterator = nullptr;
    g_variant_get(names.get(), "(as)", &iterator);
    std::optional<std::string> found;
    const gchar* name = nullptr;
    while (!found && g_variant_iter_next(iterator, "&s", &name)) {
        const std::string candidate = name;
        // Unique names (":1.42") and the bus's own services are no applications.
        if (candidate.starts_with(":") || candidate.starts_with("org.freedesktop.") ||
            candidate.find('.') == std::string::npos)
            continue;
        Variant owner =
            callBus(bus.get(), "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
        guint32 ownerPid = 0;
        if (owner) g_variant_get(owner.get(), "(u)", &ownerPid);
        if (owner && static_cast<int32_t>(ownerPid) == pid) found = candidate;
    }
    g_variant_iter_free(iterator);
    return found;
}

}  // namespace

std::string applicationId(int32_t pid, const std::string& accessibleName) {
    if (auto flatpak = flatpakApplicationId(pid)) return *flatpak;
    if (auto application = sessionBusApplicationId(pid)) return *application;
    if (accessibleName.empty()) return {};
    if (auto entry = desktopEntry(accessibleName)) return entry->id;
    if (auto entry = desktopEntryForClass(accessibleName, accessibleName)) return entry->id;
    return accessibleName;
}

std::optional<FocusedApplication> activeApplication() {
    const int status = atspi_init();
    if (status != 0 && status != 1) return std::nullopt;  // 1: already initialized
    auto desktop = atspi::adopt(atspi_get_desktop(0));
    if (!desktop) return std::nullopt;
    for (const atspi::Accessible& application : atspi::children(desktop.get())) {
        bool active = false;
        for (const atspi::Accessible& window : atspi::children(application.get()))
            active = active || atspi::hasState(window.get(), ATSPI_STATE_ACTIVE);
        if (!active) continue;
        atspi::Error error;
        FocusedApplication found;
        found.pid =
            static_cast<int32_t>(atspi_accessible_get_process_id(application.get(), error.out()));
        const std::string name =
            atspi::take(atspi_accessible_get_name(application.get(), error.out()));
        found.toolkit =
            atspi::take(atspi_accessible_get_toolkit_name(application.get(), error.out()));
        found.toolkitVersion =
            atspi::take(atspi_accessible_get_toolkit_version(application.get(), error.out()));
        found.id = applicationId(found.pid, name);
        return found;
    }
    return std::nullopt;
}

}  // namespace koravel::ibus
