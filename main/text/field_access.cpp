#include "main/text/field_access.h"

#include "main/rules/correction_preferences.h"

namespace koravel {

namespace {

constexpr int kAwaitAttempts = 60;
constexpr double kPollInterval = 0.005;

// A selection that lies within the text.
bool within(TextRange range, const std::u16string& text) {
    return range.end() <= static_cast<int64_t>(text.size());
}

}  // namespace

FieldAccess::FieldAccess(Accessibility& accessibility, KeyboardEvents& keyboard,
                         Workspace& workspace, ProcessEnvironment& process, MainQueue& queue)
    : accessibility_(accessibility),
      keyboard_(keyboard),
      workspace_(workspace),
      process_(process),
      queue_(queue) {}

std::optional<FieldApplication> FieldAccess::application() {
    std::optional<RunningApplication> front = workspace_.frontmostApplication();
    if (!front) return std::nullopt;
    return FieldApplication{front->pid, front->bundleIdentifier};
}

std::optional<FocusedElement> FieldAccess::focusedElement() {
    if (!accessibility_.isTrusted() || keyboard_.secureInputEnabled()) return std::nullopt;
    std::optional<RunningApplication> front = workspace_.frontmostApplication();
    if (!front) return std::nullopt;
    // The program never edits its own windows.
    if (front->pid == process_.pid()) return std::nullopt;
    if (CorrectionPreferences::protectedApps().contains(front->bundleIdentifier.value_or("")))
        return std::nullopt;
    ElementRef application = accessibility_.applicationElement(front->pid);
    std::optional<AccessibilityValue> focused =
        attribute(accessibility_, application, ax::kFocusedUIElement);
    if (!focused) return std::nullopt;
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

std::optional<Field> FieldAccess::field() {
    std::optional<FocusedElement> focused = focusedElement();
    if (!focused) return std::nullopt;
    std::optional<std::u16string> value = textValue(accessibility_, focused->element);
    if (!value) return std::nullopt;
    std::optional<TextRange> range = selection(accessibility_, focused->element);
    if (!range || !within(*range, *value)) return std::nullopt;
    return Field{focused->element, std::move(*value), *range, focused->pid};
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
        std::optional<std::u16string> value = textValue(accessibility_, focused->element);
        std::optional<TextRange> range = selection(accessibility_, focused->element);
        if (!value || !range || !within(*range, *value)) continue;
        if (!sameElement(field, focused->element, focused->pid)) return false;
        if (*value != expected) continue;
        if (!wanted || *range == *wanted) return true;
    }
    return false;
}

}  // namespace koravel
