#include "main/text/field.h"

namespace koravel {

std::u16string replacing(std::u16string_view text, TextRange range,
                         std::u16string_view replacement) {
    std::u16string result;
    result.reserve(text.size() - static_cast<size_t>(range.length) + replacement.size());
    result.append(text.substr(0, static_cast<size_t>(range.location)));
    result.append(replacement);
    result.append(text.substr(static_cast<size_t>(range.end())));
    return result;
}

std::optional<AccessibilityValue> attribute(Accessibility& accessibility, const ElementRef& element,
                                            std::string_view name) {
    if (!element) return std::nullopt;
    return accessibility.copyAttribute(element, name);
}

std::optional<TextRange> selection(Accessibility& accessibility, const ElementRef& element) {
    std::optional<AccessibilityValue> value =
        attribute(accessibility, element, ax::kSelectedTextRange);
    if (!value) return std::nullopt;
    const TextRange* range = std::get_if<TextRange>(&*value);
    if (!range || range->location < 0 || range->length < 0) return std::nullopt;
    return *range;
}

bool setSelection(Accessibility& accessibility, const ElementRef& element, TextRange range) {
    if (!element) return false;
    return accessibility.setAttribute(element, ax::kSelectedTextRange, AccessibilityValue(range));
}

std::optional<std::u16string> textValue(Accessibility& accessibility, const ElementRef& element) {
    std::optional<AccessibilityValue> value = attribute(accessibility, element, ax::kValue);
    if (!value) return std::nullopt;
    std::u16string* text = std::get_if<std::u16string>(&*value);
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace koravel
