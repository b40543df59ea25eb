#include "frontends/fcitx5/tray_presence.h"

#include "frontends/fcitx5/fcitx5_bus.h"

namespace koravel::fcitx5 {
namespace {

// The tray application's single-instance name (platform/linux/desktop/
// session_instance.h).
constexpr const char* kTrayName = "local.ardel.Koravel";

}  // namespace

TrayPresence::TrayPresence(fcitx::Instance& instance, std::string_view sessionType) {
    if (sessionType == "wayland") return;
    fcitx::dbus::Bus* bus = sessionBus(instance);
    if (!bus) return;
    watcher_ = std::make_unique<fcitx::dbus::ServiceWatcher>(*bus);
    entry_ = watcher_->watchService(
        kTrayName, [this](const std::string&, const std::string&, const std::string& newOwner) {
            owned_ = !newOwner.empty();
        });
}

TrayPresence::~TrayPresence() {
    // The entry leaves its watcher's table before the watcher goes.
    entry_.reset();
    watcher_.reset();
}

}  // namespace koravel::fcitx5
