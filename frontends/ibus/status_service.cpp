#include "frontends/ibus/status_service.h"

#include <gio/gio.h>

namespace koravel::ibus {
namespace {

constexpr const char* kPath = "/org/koravel/Engine";
constexpr const char* kInterface = "org.koravel.Engine1";

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.koravel.Engine1">
    <property name="Layout" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="Application" type="s" access="read"/>
    <property name="StandsAside" type="b" access="read"/>
  </interface>
</node>)";

GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                      GError**, gpointer self) {
    return static_cast<StatusService*>(self)->property(name);
}

const GDBusInterfaceVTable kVTable = {nullptr, getProperty, nullptr, {}};

}  // namespace

StatusService::StatusService() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus_) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    if (node) {
        registration_ = g_dbus_connection_register_object(bus_, kPath, node->interfaces[0],
                                                          &kVTable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
    }
    ownership_ =
        g_bus_own_name_on_connection(bus_, "org.koravel.Engine", G_BUS_NAME_OWNER_FLAGS_NONE,
                                     nullptr, nullptr, nullptr, nullptr);
}

StatusService::~StatusService() {
    if (ownership_) g_bus_unown_name(ownership_);
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    if (bus_) g_object_unref(bus_);
}

GVariant* StatusService::property(const std::string& name) const {
    if (name == "StandsAside") return g_variant_new_boolean(standsAside_);
    if (name == "Layout") return g_variant_new_string(layout_.c_str());
    if (name == "Status") return g_variant_new_string(status_.c_str());
    return g_variant_new_string(application_.c_str());
}

void StatusService::setLayout(const std::string& layout) {
    if (layout == layout_) return;
    layout_ = layout;
    changed("Layout", g_variant_new_string(layout_.c_str()));
}

void StatusService::setStatus(const std::string& status) {
    status_ = status;
    changed("Status", g_variant_new_string(status_.c_str()));
}

void StatusService::setApplication(const std::string& application) {
    if (application == application_) return;
    application_ = application;
    changed("Application", g_variant_new_string(application_.c_str()));
}

void StatusService::setStandsAside(bool standsAside) {
    if (standsAside == standsAside_) return;
    standsAside_ = standsAside;
    changed("StandsAside", g_variant_new_boolean(standsAside_));
}

void StatusService::changed(const char* name, GVariant* value) {
    GVariantBuilder changes;
    g_variant_builder_init(&changes, G_VARIANT_TYPE("a{sv}"));
    // The builder takes the floating value, and drops it when cleared.
    g_variant_builder_add(&changes, "{sv}", name, value);
    if (!bus_ || !registration_) {
        g_variant_builder_clear(&changes);
        return;
    }
    g_dbus_connection_emit_signal(
        bus_, nullptr, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(sa{sv}as)", kInterface, &changes, nullptr), nullptr);
}

}  // namespace koravel::ibus
