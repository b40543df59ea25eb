#pragma once

// Replacement over the accessibility interface: the one writer of other
// applications' text. Where the application writes a stretch by its offsets
// it writes it so in one step; elsewhere it selects the stretch, confirms the
// selection, then writes the selected text or, where the application does not
// take such writes, types the text as synthetic key events. A field that is
// changed only at its caret (a terminal, a window known from its typed keys)
// is retyped: Backspace over the old text, then the new one typed. Owns the
// applications it learned to type into during this session; it reads through
// FieldAccess, calls the accessibility and keyboard services and tells the
// typed keys what it retyped.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "main/text/field.h"
#include "main/text/field_access.h"
#include "main/text/typed_keys.h"
#include "platform/accessibility.h"
#include "platform/keyboard_events.h"
#include "platform/main_queue.h"

namespace koravel {

class Replacement {
  public:
    Replacement(FieldAccess& access, Accessibility& accessibility, KeyboardEvents& keyboard,
                MainQueue& queue, TypedKeys& typed);

    // Writes only when the live field is exactly the snapshot `field`; true
    // only when the field then shows exactly the planned result.
    bool replace(const Field& field, TextRange range, std::u16string_view text);

  private:
    bool retype(const Field& field, TextRange range, std::u16string_view text);
    // Whether the field shows the snapshot with `range` selected: the reading
    // that shows the selection confirms it; when the polls run out, one more
    // reading decides.
    bool selectionShown(const Field& field, TextRange range);
    // True once a reading shows it, false when the field changed; absent when
    // the polls ran out.
    std::optional<bool> waitForSelection(const Field& field, TextRange range);
    bool showsSnapshot(const Field& field, TextRange range);
    enum class RangeWrite {
        unavailable,  // the application has no write by offsets
        confirmed,
        failed,
        didNotTake,  // the field still shows the snapshot: typing may be tried
    };
    RangeWrite writeRange(const Field& field, TextRange range, std::u16string_view text,
                          const std::u16string& expected);
    bool typeReplacement(const Field& field, TextRange range, std::u16string_view text,
                         const std::u16string& expected);
    // Nullopt when the write did not take and the field still shows the
    // snapshot with `range` selected: typing may then be tried.
    std::optional<bool> writeReplacement(const Field& field, TextRange range,
                                         std::u16string_view text, const std::u16string& expected);
    bool typesInto(const std::optional<std::string>& application) const;

    FieldAccess& access_;
    Accessibility& accessibility_;
    KeyboardEvents& keyboard_;
    MainQueue& queue_;
    TypedKeys& typed_;
    // Applications whose accessible writes did not take: typed into from then on.
    std::set<std::string, std::less<>> learnedTyping_;
};

}  // namespace koravel
