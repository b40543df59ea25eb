#include "main/rules/shortcut_preferences.h"

#include <string>

namespace koravel {

CorrectionShortcut ShortcutPreferences::correction() const {
    std::optional<std::string> stored = defaults_->stringValue(kCorrectionKey);
    if (stored && *stored == rawValue(CorrectionShortcut::controlOptionSpace)) {
        return CorrectionShortcut::controlOptionSpace;
    }
    return CorrectionShortcut::doubleShift;
}

bool ShortcutPreferences::setCorrection(CorrectionShortcut shortcut) {
    return defaults_->setString(kCorrectionKey, std::string(rawValue(shortcut)));
}

bool ShortcutPreferences::keyboardUndo() const {
    return defaults_->boolValue(kKeyboardUndoKey).value_or(false);
}

bool ShortcutPreferences::setKeyboardUndo(bool enabled) {
    return defaults_->setBool(kKeyboardUndoKey, enabled);
}

LayoutToggleKey ShortcutPreferences::toggleKey() const {
    std::optional<std::string> stored = defaults_->stringValue(kToggleKey);
    return layoutToggleKey(stored.value_or("")).value_or(LayoutToggleKey::altShift);
}

bool ShortcutPreferences::setToggleKey(LayoutToggleKey key) {
    return defaults_->setString(kToggleKey, std::string(rawValue(key)));
}

}  // namespace koravel
