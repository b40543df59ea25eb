#pragma once

// The accessibility service: read and write other applications' UI elements
// by attribute name. The callers check the types of the values themselves.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "main/base/text_range.h"
#include "platform/subscription.h"

namespace koravel {

// An opaque reference to a UI element of some application. Several references
// may denote the same element; compare them with sameElement, never by address.
class AccessibilityElement {
  public:
    virtual ~AccessibilityElement() = default;
    // True when both references denote the same element.
    virtual bool equals(const AccessibilityElement& other) const = 0;
};

using ElementRef = std::shared_ptr<const AccessibilityElement>;
using ElementList = std::vector<ElementRef>;

// Two absent references are the same; an absent and a present one are not.
inline bool sameElement(const ElementRef& a, const ElementRef& b) {
    if (!a || !b) return !a && !b;
    return a->equals(*b);
}

// An attribute value. A TextRange is a value of the range kind; its location
// and length are passed through as the application reports them, negative
// numbers included.
using AccessibilityValue =
    std::variant<std::u16string, ElementRef, TextRange, bool, double, ElementList>;

// Attribute and action names (the platform's own strings).
namespace ax {
inline constexpr std::string_view kFocusedUIElement = "AXFocusedUIElement";
inline constexpr std::string_view kFocusedWindow = "AXFocusedWindow";
inline constexpr std::string_view kWindows = "AXWindows";
inline constexpr std::string_view kTitle = "AXTitle";
inline constexpr std::string_view kDocument = "AXDocument";
inline constexpr std::string_view kRole = "AXRole";
inline constexpr std::string_view kSubrole = "AXSubrole";
inline constexpr std::string_view kValue = "AXValue";
inline constexpr std::string_view kSelectedTextRange = "AXSelectedTextRange";
inline constexpr std::string_view kSelectedText = "AXSelectedText";
// The subrole of a password field.
inline constexpr std::u16string_view kSecureTextFieldSubrole = u"AXSecureTextField";
// Roles reported by the elements the program meets.
inline constexpr std::u16string_view kApplicationRole = u"AXApplication";
inline constexpr std::u16string_view kWindowRole = u"AXWindow";
inline constexpr std::u16string_view kTextFieldRole = u"AXTextField";
inline constexpr std::u16string_view kTextAreaRole = u"AXTextArea";
// A terminal's screen: its text is read, never written; typing at its prompt
// is the only way to change it.
inline constexpr std::u16string_view kTerminalRole = u"AXTerminal";
// The action that brings a window to the front.
inline constexpr std::string_view kRaiseAction = "AXRaise";
}  // namespace ax

class Accessibility {
  public:
    virtual ~Accessibility() = default;

    // Whether the user has granted the program the Accessibility permission.
    virtual bool isTrusted() = 0;
    // Asks the system to show its own permission prompt when not yet trusted.
    virtual void promptForTrust() = 0;
    // Calls `changed` on the main thread whenever the answer of isTrusted may
    // have changed, until the handle goes away. A service that cannot tell
    // answers an empty handle and never calls.
    [[nodiscard]] virtual Subscription observeTrust(std::function<void()> changed) {
        (void)changed;
        return {};
    }

    // The root element of the application with that process. Absent only when the
    // service is unavailable; an element of a process that does not exist answers
    // no attributes.
    virtual ElementRef applicationElement(int32_t pid) = 0;

    // The attribute's value; absent on any error or when it has no value.
    virtual std::optional<AccessibilityValue> copyAttribute(const ElementRef& element,
                                                            std::string_view name) = 0;

    // True when the application accepted the write; acceptance does not prove that
    // anything changed. False on any error.
    virtual bool setAttribute(const ElementRef& element, std::string_view name,
                              const AccessibilityValue& value) = 0;

    // Whether the attribute may be written; false on any error.
    virtual bool isAttributeSettable(const ElementRef& element, std::string_view name) = 0;
    // Writes `text` over `range` (UTF-16 units) in one step, by offsets, where
    // the toolkit writes text that way, and only while the element's text is
    // `current`; the caret goes after the new text. Absent where there is no
    // such write: the caller then selects the range and writes the selected
    // text. True when the application accepted the write (which does not prove
    // that anything changed); false on any error.
    virtual std::optional<bool> replaceText(const ElementRef& element, std::u16string_view current,
                                            TextRange range, std::u16string_view text) {
        (void)element, (void)current, (void)range, (void)text;
        return std::nullopt;
    }

    // True when the application performed the action; false on any error.
    virtual bool performAction(const ElementRef& element, std::string_view name) = 0;
};

}  // namespace koravel
