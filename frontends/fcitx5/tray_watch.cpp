#include "frontends/fcitx5/tray_watch.h"

#include <utility>

#include "frontends/fcitx5/fcitx5_bus.h"

namespace koravel::fcitx5 {

TrayWatch::TrayWatch(fcitx::Instance& instance, std::string_view sessionType,
                     input_method::TrayPresence::Changed changed)
    : presence_(sessionType, std::move(changed)) {
    if (!presence_.watched()) return;
    fcitx::dbus::Bus* bus = sessionBus(instance);
    if (!bus) return;
    watcher_ = std::make_unique<fcitx::dbus::ServiceWatcher>(*bus);
    entry_ = watcher_->watchService(
        input_method::kTrayBusName,
        [this](const std::string&, const std::string&, const std::string& newOwner) {
            presence_.ownerChanged(newOwner);
        });
}

TrayWatch::~TrayWatch() {
    // The entry leaves its watcher's table before the watcher goes.
    entry_.reset();
    watcher_.reset();
}

}  // namespace koravel::fcitx5
