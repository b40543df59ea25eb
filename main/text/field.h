#pragma once

// Snapshots of a focused text field, the record of one correction, and the
// attribute helpers every reader of another application's text goes through.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "main/base/language.h"
#include "main/base/text_range.h"
#include "platform/accessibility.h"

namespace koravel {

// One focused text field as it was read: its element, whole text, selection
// (length 0: a caret) and owning process. Snapshots made by a text front end
// keep the selection within the text; hand-made ones (anchors, protected prefixes)
// carry only what their maker gives them.
struct Field {
    ElementRef element;
    std::u16string value;
    TextRange range;
    int32_t pid = 0;
    // Changed only by retyping at the caret (Backspace over the old text, then
    // the new one typed): a terminal, or a window whose text is known only
    // from the keys typed into it.
    bool retypeOnly = false;
};

// Same process and same element (by the platform's equality, not by address).
inline bool sameElement(const Field& field, const ElementRef& element, int32_t pid) {
    return field.pid == pid && sameElement(field.element, element);
}

// One successful correction. `expectedValue` with `range` replaced by `before`
// is the text the field held before the correction.
struct Edit {
    ElementRef element;
    int32_t pid = 0;
    std::u16string before;
    std::u16string after;
    TextRange range;  // where `after` now sits
    TextRange originalSelection;
    std::u16string expectedValue;
    std::optional<Language> sourceLanguage;
};

// `text` with the UTF-16 range replaced by `replacement`; the range must lie
// within the text.
std::u16string replacing(std::u16string_view text, TextRange range,
                         std::u16string_view replacement);

// The attribute's value; absent on any error.
std::optional<AccessibilityValue> attribute(Accessibility& accessibility, const ElementRef& element,
                                            std::string_view name);

// The element's selected range; absent when it cannot be read, is not a range,
// or has a negative location or length.
std::optional<TextRange> selection(Accessibility& accessibility, const ElementRef& element);

// Writes the selected range; true when the application accepted the write.
bool setSelection(Accessibility& accessibility, const ElementRef& element, TextRange range);

// The element's whole text; absent when it cannot be read or is not text.
std::optional<std::u16string> textValue(Accessibility& accessibility, const ElementRef& element);

}  // namespace koravel
