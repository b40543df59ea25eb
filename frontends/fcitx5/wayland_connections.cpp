#include "frontends/fcitx5/wayland_connections.h"

#include <fcitx/addoninstance.h>
#include <fcitx/addonmanager.h>
#include <fcitx/focusgroup.h>
#include <wayland-client-core.h>

namespace koravel::fcitx5 {

WaylandConnections::WaylandConnections(fcitx::Instance& instance) {
    fcitx::AddonInstance* wayland = instance.addonManager().addon("wayland", true);
    if (!wayland) return;
    // The addon calls back at once for the connections it already has.
    created_ =
        wayland->callWithSignature<std::unique_ptr<fcitx::HandlerTableEntry<Created>>(Created)>(
            "WaylandModule::addConnectionCreatedCallback",
            Created([this](const std::string&, wl_display* display, fcitx::FocusGroup*) {
                displays_.insert(display);
            }));
    closed_ = wayland->callWithSignature<std::unique_ptr<fcitx::HandlerTableEntry<Closed>>(Closed)>(
        "WaylandModule::addConnectionClosedCallback",
        Closed([this](const std::string&, wl_display* display) { displays_.erase(display); }));
}

WaylandConnections::~WaylandConnections() = default;

void WaylandConnections::flush() {
    for (wl_display* display : displays_)
        wl_display_flush(display);
}

}  // namespace koravel::fcitx5
