#include "main/rules/app_correction_mode.h"

namespace koravel {

std::string_view rawValue(AppCorrectionMode mode) {
    switch (mode) {
        case AppCorrectionMode::automatic:
            return "automatic";
        case AppCorrectionMode::manual:
            return "manual";
        case AppCorrectionMode::disabled:
            return "disabled";
    }
    return {};
}

std::string_view title(AppCorrectionMode mode) {
    switch (mode) {
        case AppCorrectionMode::automatic:
            return "Автоматика разрешена";
        case AppCorrectionMode::manual:
            return "Только вручную";
        case AppCorrectionMode::disabled:
            return "Не исправлять";
    }
    return {};
}

std::optional<AppCorrectionMode> appCorrectionMode(std::string_view raw) {
    for (AppCorrectionMode mode : kAllAppCorrectionModes) {
        if (rawValue(mode) == raw) return mode;
    }
    return std::nullopt;
}

}  // namespace koravel
