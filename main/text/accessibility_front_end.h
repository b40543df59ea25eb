#pragma once

// The text front end of the desktop builds: the whole value of the focused
// field, read and written through the accessibility interface, with typing
// through synthetic key events where writes are unreliable. Owns the field
// access and the replacement that work on top of those services.

#include "main/text/field_access.h"
#include "main/text/replace.h"
#include "main/text/text_front_end.h"

namespace koravel {

class AccessibilityFrontEnd final : public TextFrontEnd {
  public:
    AccessibilityFrontEnd(Accessibility& accessibility, KeyboardEvents& keyboard,
                          Workspace& workspace, ProcessEnvironment& process, MainQueue& queue);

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
        return setSelection(accessibility_, field.element, range);
    }

  private:
    Accessibility& accessibility_;
    FieldAccess access_;
    Replacement replacement_;
};

}  // namespace koravel
