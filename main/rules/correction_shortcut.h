#pragma once

// The two ways of triggering the correction command. Stored by raw value; the
// titles are shown to the user.

#include <array>
#include <optional>
#include <string_view>

namespace koravel {

enum class CorrectionShortcut {
    doubleShift,         // two quick taps of Shift
    controlOptionSpace,  // the system-wide chord Control+Option+Space
};

inline constexpr std::array<CorrectionShortcut, 2> kAllCorrectionShortcuts = {
    CorrectionShortcut::doubleShift, CorrectionShortcut::controlOptionSpace};

// "doubleShift", "controlOptionSpace".
std::string_view rawValue(CorrectionShortcut shortcut);
// "Двойной Shift", or the platform's name of the chord ("Ctrl+Alt+Пробел") (UTF-8).
std::string_view title(CorrectionShortcut shortcut);
// The shortcut with this exact raw value; absent for any other text.
std::optional<CorrectionShortcut> correctionShortcut(std::string_view rawValue);

}  // namespace koravel
