#pragma once

// The user's shortcut choices, read from and written to the defaults store on
// every access (no copy is kept, so every holder sees the latest value).

#include "main/rules/correction_shortcut.h"
#include "main/rules/layout_toggle_key.h"
#include "platform/defaults_store.h"

namespace koravel {

class ShortcutPreferences {
  public:
    static constexpr std::string_view kCorrectionKey = "correctionShortcut.v1";
    static constexpr std::string_view kKeyboardUndoKey = "keyboardUndo.v1";
    static constexpr std::string_view kToggleKey = "toggleKey.v1";

    explicit ShortcutPreferences(DefaultsStore& defaults) : defaults_(&defaults) {}

    // controlOptionSpace only when the stored text is exactly its raw value;
    // doubleShift for anything else, including nothing stored.
    CorrectionShortcut correction() const;
    // Stores the raw value; false when the store refused the write.
    bool setCorrection(CorrectionShortcut shortcut);

    // Whether Control+Option+Z undoes the last correction; false unless a true
    // Boolean is stored.
    bool keyboardUndo() const;
    // Stores the Boolean; false when the store refused the write.
    bool setKeyboardUndo(bool enabled);

    // The input method's own EN/RU switch; altShift unless another key's exact
    // raw value is stored.
    LayoutToggleKey toggleKey() const;
    // Stores the raw value; false when the store refused the write.
    bool setToggleKey(LayoutToggleKey key);

  private:
    DefaultsStore* defaults_;
};

}  // namespace koravel
