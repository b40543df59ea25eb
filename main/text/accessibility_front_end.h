#pragma once

// The text front end of the desktop builds: the whole value of the focused
// field, read and written through the accessibility interface, with typing
// through synthetic key events where writes are unreliable, and the keys typed
// into windows that show no text. Owns the typed keys, and the field access
// and the replacement that work on top of those services.

#include "main/text/field_access.h"
#include "main/text/replace.h"
#include "main/text/text_front_end.h"
#include "main/text/typed_keys.h"
#include "platform/input_sources.h"

namespace koravel {

class AccessibilityFrontEnd final : public TextFrontEnd {
  public:
    AccessibilityFrontEnd(Accessibility& accessibility, KeyboardEvents& keyboard,
                          Workspace& workspace, InputSources& inputSources,
                          ProcessEnvironment& process, MainQueue& queue);

    FieldExtent extent() const override { return FieldExtent::whole; }
    bool permitted() override { return access_.permitted(); }
    std::optional<FieldApplication> application() override { return access_.application(); }
    std::optional<FocusedElement> focusedElement() override { return access_.focusedElement(); }
    std::optional<Field> field() override { return access_.field(); }
    bool awaitValue(std::u16string_view expected, const Field& field,
                    std::optional<TextRange> selection) override {
        return access_.awaitValue(expected, field, selection);
    }
    bool replace(const Field& field, TextRange range, std::u16string_view text) override {
        return replacement_.replace(field, range, text);
    }
    bool select(const Field& field, TextRange range) override {
        // Retyping leaves the caret after the typed text; nothing else can be placed.
        if (field.retypeOnly) return range.length == 0;
        return setSelection(accessibility_, field.element, range);
    }
    void keyObserved(const KeyboardEvent& event) override;
    void typingLost() override { typed_.forget(); }
    bool lastWordUnknown() override { return access_.lastWordUnknown(); }

  private:
    Accessibility& accessibility_;
    Workspace& workspace_;
    InputSources& inputSources_;
    TypedKeys typed_;
    FieldAccess access_;
    Replacement replacement_;
};

}  // namespace koravel
