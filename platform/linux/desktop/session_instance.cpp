#include "platform/linux/desktop/session_instance.h"

namespace koravel {
namespace {

// How long a second start waits for the running copy to answer.
constexpr int kActivateTimeoutMs = 5000;
constexpr int kRequestTimeoutMs = 5000;

// DBUS_NAME_FLAG_DO_NOT_QUEUE and the answers of RequestName.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

constexpr const char* kInterfaceXml =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<method name='Open'><arg type='as' name='uris' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<method name='ActivateAction'><arg type='s' name='action_name' direction='in'/>"
    "<arg type='av' name='parameter' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface></node>";

}  // namespace

std::string SessionInstance::objectPath(const std::string& name) {
    std::string path = "/" + name;
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    return path;
}

std::unique_ptr<SessionInstance> SessionInstance::claim(const std::string& name, Claim& outcome) {
    dbus::Connection bus = dbus::sessionBus();
    if (!bus) {
        outcome = Claim::noBus;
        return nullptr;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kRequestTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    if (!reply) {
        outcome = Claim::noBus;
        return nullptr;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer != kPrimaryOwner && answer != kAlreadyOwner) {
        outcome = Claim::another;
        return nullptr;
    }
    outcome = Claim::owner;
    return std::unique_ptr<SessionInstance>(new SessionInstance(std::move(bus), name));
}

bool SessionInstance::activateOwner(const std::string& name) {
    dbus::Connection bus = dbus::sessionBus();
    if (!bus) return false;
    GVariantBuilder data;
    g_variant_builder_init(&data, G_VARIANT_TYPE("a{sv}"));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), name.c_str(), objectPath(name).c_str(), "org.freedesktop.Application",
        "Activate", g_variant_new("(a{sv})", &data), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kActivateTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

SessionInstance::SessionInstance(dbus::Connection bus, std::string name)
    : bus_(std::move(bus)), name_(std::move(name)) {
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, &error);
    g_clear_error(&error);
    if (!node) return;
    static const GDBusInterfaceVTable vtable{&SessionInstance::onMethodCall, nullptr, nullptr, {}};
    // Calls are dispatched by the main thread's GLib context, which the Qt
    // event loop runs.
    registration_ = g_dbus_connection_register_object(
        bus_.get(), objectPath(name_).c_str(), node->interfaces[0], &vtable, this, nullptr, &error);
    g_clear_error(&error);
    g_dbus_node_info_unref(node);
}

SessionInstance::~SessionInstance() {
    if (registration_) g_dbus_connection_unregister_object(bus_.get(), registration_);
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
        kRequestTimeoutMs, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

void SessionInstance::onMethodCall(GDBusConnection*, const char*, const char*, const char*,
                                   const char* method, GVariant*, GDBusMethodInvocation* invocation,
                                   void* self) {
    // Opening files or actions mean nothing to this program: each shows the
    // window, as a launcher's click does.
    (void)method;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    static_cast<SessionInstance*>(self)->activated();
}

void SessionInstance::activated() {
    if (activated_) {
        activated_();
    } else {
        ++pending_;
    }
}

void SessionInstance::setActivated(std::function<void()> activated) {
    activated_ = std::move(activated);
    if (activated_ && pending_ > 0) {
        pending_ = 0;
        activated_();
    }
}

}  // namespace koravel
