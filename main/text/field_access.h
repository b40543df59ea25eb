#pragma once

// Field access over the accessibility interface: finds the focused field of the
// frontmost application, reads its whole text and selection, and waits until
// it shows an expected text. Owns nothing but its references; it calls the
// accessibility, keyboard (secure input), workspace and process services and
// sleeps through the main queue.

#include <optional>
#include <string>
#include <string_view>

#include "main/text/field.h"
#include "main/text/text_front_end.h"
#include "platform/accessibility.h"
#include "platform/keyboard_events.h"
#include "platform/main_queue.h"
#include "platform/process_environment.h"
#include "platform/workspace.h"

namespace koravel {

class FieldAccess {
  public:
    FieldAccess(Accessibility& accessibility, KeyboardEvents& keyboard, Workspace& workspace,
                ProcessEnvironment& process, MainQueue& queue);

    bool permitted() { return accessibility_.isTrusted(); }
    std::optional<FieldApplication> application();
    std::optional<FocusedElement> focusedElement();
    std::optional<Field> field();
    bool awaitValue(std::u16string_view expected, const Field& field,
                    std::optional<TextRange> selection);

  private:
    Accessibility& accessibility_;
    KeyboardEvents& keyboard_;
    Workspace& workspace_;
    ProcessEnvironment& process_;
    MainQueue& queue_;
};

}  // namespace koravel
