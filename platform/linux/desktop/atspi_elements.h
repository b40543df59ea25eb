#pragma once

// Helpers over libatspi objects for the accessibility service: the element
// references handed to the core, roles, states, children, and text with its
// offsets in the toolkit's unit.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/accessibility.h"
#include "platform/linux/desktop/atspi_handles.h"
#include "platform/linux/desktop/text_offsets.h"

namespace koravel::atspi {

// Same object: same bus name and path (libatspi keeps one object per pair
// within a process, but references may outlive a restart of the application).
bool sameObject(AtspiAccessible* a, AtspiAccessible* b);
std::string busName(AtspiAccessible* accessible);

// An element reference: an application by pid (resolved when used), or an
// accessible object.
class Element final : public AccessibilityElement {
  public:
    explicit Element(int32_t pid) : pid(pid), application(true) {}
    explicit Element(Accessible object) : accessible(std::move(object)) {}
    bool equals(const AccessibilityElement& other) const override;

    int32_t pid = 0;
    bool application = false;
    Accessible accessible;
};
const Element* element(const ElementRef& ref);
ElementRef wrap(Accessible accessible);

AtspiRole roleOf(AtspiAccessible* accessible);
bool hasState(AtspiAccessible* accessible, AtspiStateType state);
bool isWindowRole(AtspiRole role);
std::vector<Accessible> children(AtspiAccessible* parent);
std::u16string fromUtf8(const std::string& text);

// A text element's whole text and the unit its offsets count.
struct TextState {
    std::shared_ptr<AtspiText> text;
    std::u16string value;
    OffsetUnit unit = OffsetUnit::codePoints;
};
std::optional<TextState> readText(AtspiAccessible* accessible);
// The selection (or the caret as an empty one) in the toolkit's units.
std::optional<std::pair<int, int>> toolkitSelection(AtspiText* text);

// The role names the core knows ("AXTextField", "AXWindow", ...).
std::u16string axRole(AtspiRole role);
// The toolkit's name in lower case ("gtk", "qt", "gecko"; empty when unknown)
// and its version.
std::pair<std::string, std::string> toolkitOf(AtspiAccessible* accessible);
// The address of the web document shown in a window.
std::optional<std::u16string> documentAddress(AtspiAccessible* window);

}  // namespace koravel::atspi
