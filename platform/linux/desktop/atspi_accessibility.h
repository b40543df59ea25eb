#pragma once

// Accessibility over AT-SPI2 (libatspi), on the main thread inside the
// GLib-backed Qt loop. The focused element is tracked from focus events, per
// application, with a search of the tree when the tracked one lost the focus.
// Offsets are converted to UTF-16 units whatever the toolkit counts.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/accessibility.h"
#include "platform/linux/desktop/atspi_handles.h"

namespace koravel {

class AtspiAccessibility final : public Accessibility {
  public:
    // `raiseWindow(pid, title)` brings that window to the front.
    explicit AtspiAccessibility(std::function<bool(int32_t, const std::string&)> raiseWindow);
    ~AtspiAccessibility() override;

    bool isTrusted() override;
    void promptForTrust() override;
    Subscription observeTrust(std::function<void()> changed) override;
    ElementRef applicationElement(int32_t pid) override;
    std::optional<AccessibilityValue> copyAttribute(const ElementRef& element,
                                                    std::string_view name) override;
    bool setAttribute(const ElementRef& element, std::string_view name,
                      const AccessibilityValue& value) override;
    bool isAttributeSettable(const ElementRef& element, std::string_view name) override;
    bool performAction(const ElementRef& element, std::string_view name) override;

    // Whether the focused element of that process is a password field.
    bool focusedPasswordField(int32_t pid);

  private:
    struct Tracked {
        atspi::Accessible accessible;
        AtspiRole role = ATSPI_ROLE_INVALID;
        // The text element it stands for (itself, or one inside a container);
        // found on first use.
        atspi::Accessible text;
    };

    atspi::Accessible applicationAccessible(int32_t pid);
    atspi::Accessible focusedElement(int32_t pid);
    atspi::Accessible searchFocused(const atspi::Accessible& application);
    atspi::Accessible focusedText(const atspi::Accessible& container);
    void rememberRole(int32_t pid, const atspi::Accessible& text);
    static bool placeCaret(AtspiText* text, int offset);
    void onFocus(AtspiEvent* event);
    static void onEvent(AtspiEvent* event, void* self);

    std::function<bool(int32_t, const std::string&)> raiseWindow_;
    AtspiEventListener* listener_ = nullptr;
    bool initialized_ = false;
    std::map<int32_t, atspi::Accessible> applications_;  // by pid
    std::map<std::string, Tracked> focused_;             // by bus name
    std::map<int32_t, AtspiRole> focusedRoles_;          // by pid, from focus events
    double trustCheckedAt_ = -1;
    bool trusted_ = false;
    // Signal handlers hold this weakly and do nothing once it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace koravel
