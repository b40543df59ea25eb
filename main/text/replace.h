#pragma once

// Replacement over the accessibility interface: the one writer of other
// applications' text. It selects the stretch, confirms the selection, then
// writes the selected text or, where the application mangles such writes,
// types the text as synthetic key events. Owns nothing but its references; it
// reads through FieldAccess and calls the accessibility and keyboard services.

#include <optional>
#include <string>
#include <string_view>

#include "main/text/field.h"
#include "main/text/field_access.h"
#include "platform/accessibility.h"
#include "platform/keyboard_events.h"
#include "platform/main_queue.h"

namespace koravel {

class Replacement {
  public:
    Replacement(FieldAccess& access, Accessibility& accessibility, KeyboardEvents& keyboard,
                MainQueue& queue);

    // Writes only when the live field is exactly the snapshot `field`; true
    // only when the field then shows exactly the planned result.
    bool replace(const Field& field, TextRange range, std::u16string_view text);

  private:
    bool waitForSelection(const Field& field, TextRange range);
    bool showsSnapshot(const Field& field, TextRange range);
    bool typeReplacement(const Field& field, TextRange range, std::u16string_view text,
                         const std::u16string& expected);
    bool writeReplacement(const Field& field, std::u16string_view text,
                          const std::u16string& expected);

    FieldAccess& access_;
    Accessibility& accessibility_;
    KeyboardEvents& keyboard_;
    MainQueue& queue_;
};

}  // namespace koravel
