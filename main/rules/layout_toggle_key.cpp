#include "main/rules/layout_toggle_key.h"

namespace koravel {

std::string_view rawValue(LayoutToggleKey key) {
    switch (key) {
        case LayoutToggleKey::none:
            return "none";
        case LayoutToggleKey::altShift:
            return "alt-shift";
        case LayoutToggleKey::controlShift:
            return "control-shift";
    }
    return {};
}

std::string_view title(LayoutToggleKey key) {
    switch (key) {
        case LayoutToggleKey::none:
            return "Не переключать";
        case LayoutToggleKey::altShift:
            return "Alt+Shift";
        case LayoutToggleKey::controlShift:
            return "Ctrl+Shift";
    }
    return {};
}

std::optional<LayoutToggleKey> layoutToggleKey(std::string_view raw) {
    for (LayoutToggleKey key : kAllLayoutToggleKeys) {
        if (rawValue(key) == raw) return key;
    }
    return std::nullopt;
}

}  // namespace koravel
