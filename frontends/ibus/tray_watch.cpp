#include "frontends/ibus/tray_watch.h"

#include <utility>

namespace koravel::ibus {

TrayWatch::TrayWatch(std::string_view sessionType, input_method::TrayPresence::Changed changed)
    : presence_(sessionType, std::move(changed)) {
    if (!presence_.watched()) return;
    bus_ = dbus::sessionBus();
    if (!bus_) return;
    watch_ = g_bus_watch_name_on_connection(
        bus_.get(), input_method::kTrayBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
            static_cast<TrayWatch*>(self)->presence_.ownerChanged(owner);
        },
        [](GDBusConnection*, const gchar*, gpointer self) {
            static_cast<TrayWatch*>(self)->presence_.ownerChanged("");
        },
        this, nullptr);
}

TrayWatch::~TrayWatch() {
    if (watch_ != 0) g_bus_unwatch_name(watch_);
}

}  // namespace koravel::ibus
