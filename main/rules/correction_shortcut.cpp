#include "main/rules/correction_shortcut.h"

#include "main/base/platform_words.h"

namespace koravel {

std::string_view rawValue(CorrectionShortcut shortcut) {
    switch (shortcut) {
        case CorrectionShortcut::doubleShift:
            return "doubleShift";
        case CorrectionShortcut::controlOptionSpace:
            return "controlOptionSpace";
    }
    return {};
}

std::string_view title(CorrectionShortcut shortcut) {
    switch (shortcut) {
        case CorrectionShortcut::doubleShift:
            return "Двойной Shift";
        case CorrectionShortcut::controlOptionSpace:
            return kWords.correctionChord;
    }
    return {};
}

std::optional<CorrectionShortcut> correctionShortcut(std::string_view raw) {
    for (CorrectionShortcut shortcut : kAllCorrectionShortcuts) {
        if (rawValue(shortcut) == raw) return shortcut;
    }
    return std::nullopt;
}

}  // namespace koravel
