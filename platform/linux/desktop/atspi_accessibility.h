#pragma once

// Accessibility over AT-SPI2 (libatspi), on the main thread inside the
// GLib-backed Qt loop. The focused element is tracked from focus events, per
// application; when the tracked one lost the focus (or none was seen), the
// text whose caret moved last, else a search of the tree.
// Offsets are converted to UTF-16 units whatever the toolkit counts.

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/accessibility.h"
#include "platform/linux/desktop/atspi_elements.h"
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
    std::optional<bool> replaceText(const ElementRef& element, std::u16string_view current,
                                    TextRange range, std::u16string_view text) override;
    bool performAction(const ElementRef& element, std::string_view name) override;

    // Whether the focused element of that process is a password field.
    bool focusedPasswordField(int32_t pid);
    // False while that process's last focus announcement was a loss (GTK makes
    // one while a hot key's grab is on, and takes it back after the release),
    // and for a moment after any announcement (Firefox gives the focus back in
    // steps); true when the application does not answer.
    bool focusSettled(int32_t pid);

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
    // Gives up (null) past `deadline` (seconds of the steady clock).
    atspi::Accessible searchFocused(const atspi::Accessible& application, double deadline);
    atspi::Accessible focusedText(const atspi::Accessible& container);
    void rememberRole(int32_t pid, const atspi::Accessible& text);
    // The role, asked again only after a moment (kRoleSeconds).
    AtspiRole knownRole(AtspiAccessible* accessible);
    // The application's toolkit, name and version (toolkitOf), asked once per
    // application.
    const std::pair<std::string, std::string>& toolkit(AtspiAccessible* accessible);
    // Whether the toolkit's EditableText may be trusted with a write (not Qt's).
    bool takesWrites(AtspiAccessible* accessible);
    bool isQt(AtspiAccessible* accessible);
    bool isGtk4(AtspiAccessible* accessible);
    static bool placeCaret(AtspiText* text, int offset);
    void onFocus(AtspiEvent* event);
    void onCaret(AtspiEvent* event);
    static void onEvent(AtspiEvent* event, void* self);
    static void onStatusChanged(GDBusConnection*, const char*, const char*, const char*,
                                const char*, GVariant* parameters, void* self);
    std::optional<AccessibilityValue> read(const atspi::Element& target, std::string_view name);
    bool write(const atspi::Element& target, std::string_view name,
               const AccessibilityValue& value);
    bool settable(const atspi::Element& target, std::string_view name);
    std::optional<bool> writeRange(AtspiAccessible* accessible, std::u16string_view current,
                                   TextRange range, std::u16string_view text);
    // Deletes [start, end) (the toolkit's units), inserts the replacement there
    // and puts the caret after it.
    static bool writeOffsets(AtspiEditableText* editable, const atspi::TextState& state, int start,
                             int end, std::u16string_view replacement);
    struct Reading;
    // The other half of the reading that answered the value (or the selection)
    // a moment ago; absent otherwise. Each reading answers each half once.
    std::optional<AccessibilityValue> pairedReading(AtspiAccessible* accessible, bool value);
    // The reading whose both halves were given a moment ago: a write right
    // after it acts on the text and selection its caller checked.
    const Reading* recentReading(AtspiAccessible* accessible);

    // An application whose call ran into the time-out answers nothing for a
    // moment: each later call would wait as long again, and a correction gives
    // up at the first failure anyway. An operation that got its answer,
    // however late, says the application is there.
    std::string busOf(const atspi::Element& target);
    bool stalled(const std::string& bus);
    void noteCall(const std::string& bus, double started, bool answered);
    // Whether a reading begun at `started` ran into the time-out right after
    // the application answered: it is busy, and the reading gets one more try.
    bool busy(const std::string& bus, double started);

    std::function<bool(int32_t, const std::string&)> raiseWindow_;
    AtspiEventListener* listener_ = nullptr;
    bool initialized_ = false;
    struct Application {
        atspi::Accessible accessible;
        double checkedAt = 0;  // when the bus last confirmed its process
    };
    std::map<int32_t, Application> applications_;          // by pid
    std::map<std::string, Tracked> focused_;               // by bus name
    std::map<int32_t, AtspiRole> focusedRoles_;            // by pid, from focus events
    std::set<std::string> unfocused_;                      // bus names whose last event was a loss
    std::map<std::string, double> focusAnnouncedAt_;       // by bus name: its last focus event
    std::map<std::string, atspi::Accessible> caretMoved_;  // by bus name: the last caret move
    std::map<std::string, double> stalledUntil_;           // by bus name
    std::map<std::string, double> answeredAt_;  // by bus name: its last answered operation
    struct Reading {
        atspi::Accessible accessible;
        atspi::TextState state;
        std::pair<int, int> toolkitRange;  // the selection in the toolkit's units
        TextRange selection;
        double at = 0;
        bool valueGiven = false;  // which half was asked for first
        bool paired = false;      // and the other half too
    };
    std::optional<Reading> reading_;
    struct KnownRole {
        atspi::Accessible accessible;
        AtspiRole role = ATSPI_ROLE_INVALID;
        double at = 0;
    };
    std::optional<KnownRole> role_;
    std::map<std::string, std::pair<std::string, std::string>> toolkits_;  // by bus name
    std::shared_ptr<GDBusConnection> sessionBus_;
    unsigned statusSubscription_ = 0;
    double trustCheckedAt_ = -1;
    bool trusted_ = false;
    // Signal handlers hold this weakly and do nothing once it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace koravel
