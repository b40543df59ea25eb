#include "platform/linux/desktop/input_method_handover.h"

namespace koravel {
namespace {

constexpr const char* kEngineName = "org.koravel.Engine";

}  // namespace

InputMethodHandover::InputMethodHandover(dbus::Connection bus, std::string_view sessionType)
    : bus_(std::move(bus)) {
    if (sessionType != "wayland" || !bus_) return;
    watch_ = g_bus_watch_name_on_connection(
        bus_.get(), kEngineName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
            static_cast<InputMethodHandover*>(self)->engineOwned_ = true;
        },
        [](GDBusConnection*, const gchar*, gpointer self) {
            static_cast<InputMethodHandover*>(self)->engineOwned_ = false;
        },
        this, nullptr);
}

InputMethodHandover::~InputMethodHandover() {
    if (watch_ != 0) g_bus_unwatch_name(watch_);
}

}  // namespace koravel
