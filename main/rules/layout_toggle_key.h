#pragma once

// The chord that switches the input method's own layout between EN and RU
// (GNOME on Wayland, where the layouts are not the system's). Stored by raw
// value; the titles are shown to the user.

#include <array>
#include <optional>
#include <string_view>

namespace koravel {

enum class LayoutToggleKey {
    none,
    altShift,  // the default: GNOME binds nothing to it
    controlShift,
};

inline constexpr std::array<LayoutToggleKey, 3> kAllLayoutToggleKeys = {
    LayoutToggleKey::altShift, LayoutToggleKey::controlShift, LayoutToggleKey::none};

// "alt-shift", "control-shift", "none".
std::string_view rawValue(LayoutToggleKey key);
// "Alt+Shift", "Ctrl+Shift", "Не переключать" (UTF-8).
std::string_view title(LayoutToggleKey key);
// The key with this exact raw value; absent for any other text.
std::optional<LayoutToggleKey> layoutToggleKey(std::string_view rawValue);

}  // namespace koravel
