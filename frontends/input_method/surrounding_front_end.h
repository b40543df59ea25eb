#pragma once

// The text front end over an input method's surrounding text: the field is the
// text the client offers around the caret, a replacement is a deletion around
// the cursor followed by a commit, and it is confirmed by reading the text
// back. Waits go through the main queue's sleep while the framework side keeps
// the reading up to date.

#include <cstdint>

#include "frontends/input_method/input_context.h"
#include "main/text/text_front_end.h"
#include "platform/main_queue.h"

namespace koravel::input_method {

class SurroundingFrontEnd final : public TextFrontEnd {
  public:
    // Both must outlive the front end.
    SurroundingFrontEnd(InputContext& context, MainQueue& queue);

    FieldExtent extent() const override { return FieldExtent::aroundCaret; }
    bool permitted() override { return true; }
    std::optional<FieldApplication> application() override;
    std::optional<FocusedElement> focusedElement() override;
    std::optional<Field> field() override;
    bool awaitValue(std::u16string_view expected, const Field& field,
                    std::optional<TextRange> selection) override;
    bool replace(const Field& field, TextRange range, std::u16string_view text) override;
    // The framework offers no way to move the selection: true only when it is
    // already there.
    bool select(const Field& field, TextRange range) override;

  private:
    // The focused context when it may be read: not a password field, not an
    // application whose text is never touched.
    std::optional<FocusReading> readableFocus();
    // The reading's text in UTF-16, and as a field; absent without one.
    static std::optional<Surrounding> surroundingOf(const FocusReading& reading);
    static std::optional<Field> fieldOf(const FocusReading& reading);

    InputContext& context_;
    MainQueue& queue_;
};

}  // namespace koravel::input_method
