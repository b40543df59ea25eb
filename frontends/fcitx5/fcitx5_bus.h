#pragma once

// fcitx5's own connection to the session bus, through its dbus addon; null
// when that addon is not loaded. fcitx5's thread only.

#include <fcitx-utils/dbus/bus.h>
#include <fcitx/addoninstance.h>
#include <fcitx/addonmanager.h>
#include <fcitx/instance.h>

namespace koravel::fcitx5 {

inline fcitx::dbus::Bus* sessionBus(fcitx::Instance& instance) {
    fcitx::AddonInstance* dbus = instance.addonManager().addon("dbus", true);
    return dbus ? dbus->callWithSignature<fcitx::dbus::Bus*()>("DBusModule::bus") : nullptr;
}

}  // namespace koravel::fcitx5
