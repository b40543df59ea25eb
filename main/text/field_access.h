#pragma once

// Field access over the accessibility interface: finds the focused field of the
// frontmost application, reads its whole text and selection, and waits until
// it shows an expected text. A window that shows no accessible text at all is
// offered as the text the user typed into it (TypedKeys), when that holds its
// last word. A terminal that reads a password is a password field. Owns
// nothing but its references; it calls the accessibility, keyboard (secure
// input), workspace and process services, reads the typed keys and sleeps
// through the main queue.

#include <optional>
#include <string>
#include <string_view>

#include "main/text/field.h"
#include "main/text/text_front_end.h"
#include "main/text/typed_keys.h"
#include "platform/accessibility.h"
#include "platform/keyboard_events.h"
#include "platform/main_queue.h"
#include "platform/process_environment.h"
#include "platform/workspace.h"

namespace koravel {

class FieldAccess {
  public:
    FieldAccess(Accessibility& accessibility, KeyboardEvents& keyboard, Workspace& workspace,
                ProcessEnvironment& process, MainQueue& queue, const TypedKeys& typed);

    bool permitted() { return accessibility_.isTrusted(); }
    std::optional<FieldApplication> application();
    std::optional<FocusedElement> focusedElement();
    std::optional<Field> field();
    bool awaitValue(std::u16string_view expected, const Field& field,
                    std::optional<TextRange> selection);
    // Whether the frontmost window shows no accessible text, so that its last
    // word is known only from the keys typed into it (and it is not now).
    bool lastWordUnknown();
    // Whether the element stands for the keys typed into a window.
    static bool isTypedWindow(const ElementRef& element);

  private:
    struct Contents {
        std::u16string value;
        TextRange range;
    };
    std::optional<Contents> read(const ElementRef& element, int32_t pid);
    bool outsideAccessibility(int32_t pid);

    Accessibility& accessibility_;
    KeyboardEvents& keyboard_;
    Workspace& workspace_;
    ProcessEnvironment& process_;
    MainQueue& queue_;
    const TypedKeys& typed_;
};

}  // namespace koravel
