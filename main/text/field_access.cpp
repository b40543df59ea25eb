#include "main/text/field_access.h"

#include "main/engine/layout.h"
#include "main/rules/correction_preferences.h"

namespace koravel {

namespace {

constexpr int kAwaitAttempts = 60;
constexpr double kPollInterval = 0.005;

// A selection that lies within the text.
bool within(TextRange range, const std::u16string& text) {
    return range.end() <= static_cast<int64_t>(text.size());
}

// The text typed into the window of one process, as a field.
class TypedWindow final : public AccessibilityElement {
  public:
    explicit TypedWindow(int32_t pid) : pid_(pid) {}
    bool equals(const AccessibilityElement& other) const override {
        const auto* that = dynamic_cast<const TypedWindow*>(&other);
        return that && that->pid_ == pid_;
    }

  private:
    int32_t pid_;
};

}  // namespace

FieldAccess::FieldAccess(Accessibility& accessibility, KeyboardEvents& keyboard,
                         Workspace& workspace, ProcessEnvironment& process, MainQueue& queue,
                         const TypedKeys& typed)
    : accessibility_(accessibility),
      keyboard_(keyboard),
      workspace_(workspace),
      process_(process),
      queue_(queue),
      typed_(typed) {}

bool FieldAccess::isTypedWindow(const ElementRef& element) {
    return dynamic_cast<const TypedWindow*>(element.get()) != nullptr;
}

std::optional<FieldApplication> FieldAccess::application() {
    std::optional<RunningApplication> front = workspace_.frontmostApplication();
    if (!front) return std::nullopt;
    return FieldApplication{front->pid, front->bundleIdentifier};
}

// The application is not on the accessibility bus at all (an application
// that is answers at least its role).
bool FieldAccess::outsideAccessibility(int32_t pid) {
    return !attribute(accessibility_, accessibility_.applicationElement(pid), ax::kRole);
}

std::optional<FocusedElement> FieldAccess::focusedElement() {
    if (!accessibility_.isTrusted() || keyboard_.secureInputEnabled()) return std::nullopt;
    std::optional<RunningApplication> front = workspace_.frontmostApplication();
    if (!front) return std::nullopt;
    // The program never edits its own windows.
    if (front->pid == process_.pid()) return std::nullopt;
    if (CorrectionPreferences::protectedApps().contains(front->bundleIdentifier.value_or("")))
        return std::nullopt;
    // A terminal reading a password is a password field, screen and keys alike.
    if (workspace_.terminalReadsPassword(front->pid)) return std::nullopt;
    ElementRef application = accessibility_.applicationElement(front->pid);
    std::optional<AccessibilityValue> focused =
        attribute(accessibility_, application, ax::kFocusedUIElement);
    if (!focused) {
        if (typed_.typed(front->pid) && outsideAccessibility(front->pid))
            return FocusedElement{std::make_shared<TypedWindow>(front->pid), front->pid};
        return std::nullopt;
    }
    const ElementRef* element = std::get_if<ElementRef>(&*focused);
    if (!element || !*element) return std::nullopt;
    // Password fields are never read or changed; an unreadable subrole is fine.
    if (std::optional<AccessibilityValue> subrole =
            attribute(accessibility_, *element, ax::kSubrole)) {
        const std::u16string* text = std::get_if<std::u16string>(&*subrole);
        if (text && *text == ax::kSecureTextFieldSubrole) return std::nullopt;
    }
    return FocusedElement{*element, front->pid};
}

std::optional<FieldAccess::Contents> FieldAccess::read(const ElementRef& element, int32_t pid) {
    if (isTypedWindow(element)) {
        std::optional<TypedKeys::Typed> typed = typed_.typed(pid);
        if (!typed) return std::nullopt;
        // What stood before the first key is unknown: so is a word that
        // begins there.
        const auto end = static_cast<int64_t>(typed->text.size());
        if (!typed->startsLine) {
            std::optional<TextRange> word = Layout::lastWord(typed->text, end, true);
            if (!word || word->location == 0) return std::nullopt;
        }
        return Contents{std::move(typed->text), TextRange{end, 0}};
    }
    std::optional<std::u16string> value = textValue(accessibility_, element);
    if (!value) return std::nullopt;
    std::optional<TextRange> range = selection(accessibility_, element);
    if (!range || !within(*range, *value)) return std::nullopt;
    return Contents{std::move(*value), *range};
}

std::optional<Field> FieldAccess::field() {
    std::optional<FocusedElement> focused = focusedElement();
    if (!focused) return std::nullopt;
    std::optional<Contents> contents = read(focused->element, focused->pid);
    if (!contents) return std::nullopt;
    bool retypeOnly = isTypedWindow(focused->element);
    if (!retypeOnly) {
        std::optional<AccessibilityValue> role =
            attribute(accessibility_, focused->element, ax::kRole);
        const std::u16string* name = role ? std::get_if<std::u16string>(&*role) : nullptr;
        retypeOnly = name && *name == ax::kTerminalRole;
    }
    return Field{focused->element, std::move(contents->value), contents->range, focused->pid,
                 retypeOnly};
}

bool FieldAccess::lastWordUnknown() {
    std::optional<RunningApplication> front = workspace_.frontmostApplication();
    return front && front->pid != process_.pid() && accessibility_.isTrusted() &&
           !keyboard_.secureInputEnabled() && !workspace_.terminalReadsPassword(front->pid) &&
           outsideAccessibility(front->pid);
}

bool FieldAccess::awaitValue(std::u16string_view expected, const Field& field,
                             std::optional<TextRange> wanted) {
    for (int attempt = 0; attempt < kAwaitAttempts; ++attempt) {
        if (attempt > 0) queue_.sleep(kPollInterval);
        std::optional<RunningApplication> front = workspace_.frontmostApplication();
        // Focus went to another application: no point in waiting.
        if (!front || front->pid != field.pid) return false;
        std::optional<FocusedElement> focused = focusedElement();
        if (!focused) continue;
        std::optional<Contents> contents = read(focused->element, focused->pid);
        if (!contents) continue;
        if (!sameElement(field, focused->element, focused->pid)) return false;
        if (contents->value != expected) continue;
        if (!wanted || contents->range == *wanted) return true;
    }
    return false;
}

}  // namespace koravel
