#pragma once

// How much correction an application allows. Stored and shown by its raw
// value; the titles are the Russian labels of the rules page.

#include <array>
#include <optional>
#include <string_view>

namespace koravel {

enum class AppCorrectionMode {
    automatic,  // automatic and manual corrections
    manual,     // only corrections the user asks for
    disabled,   // no correction at all
};

inline constexpr std::array<AppCorrectionMode, 3> kAllAppCorrectionModes = {
    AppCorrectionMode::automatic, AppCorrectionMode::manual, AppCorrectionMode::disabled};

// "automatic", "manual", "disabled".
std::string_view rawValue(AppCorrectionMode mode);
// The label shown to the user (UTF-8).
std::string_view title(AppCorrectionMode mode);
// The mode with this exact raw value; absent for any other text.
std::optional<AppCorrectionMode> appCorrectionMode(std::string_view rawValue);

}  // namespace koravel
