#pragma once

// The module's view of the focused input context, shared between fcitx5's
// thread, which keeps it up to date from fcitx5's events, and the core's
// thread, which reads it and asks for edits. Readings are copies taken under
// one lock; edits are carried out on fcitx5's thread by the editor.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "frontends/input_method/input_context.h"

namespace koravel::fcitx5 {

class Fcitx5Focus final : public input_method::InputContext {
  public:
    // Carries out an edit on fcitx5's thread: the serial it is for, the
    // deletion around the cursor (in characters) and the UTF-8 commit.
    using Editor = std::function<void(uint64_t, int64_t, int64_t, std::string)>;
    explicit Fcitx5Focus(Editor editor);

    // --- fcitx5's thread ---
    // A field got the focus; its serial. `deletionUnit`: what the client's
    // deletions count when asked for in characters.
    uint64_t focusIn(FieldApplication application, bool password,
                     input_method::TextUnit deletionUnit = input_method::TextUnit::codePoints);
    void focusOut();
    void setPassword(bool password);
    // What is known of the focused field's application changed.
    void setApplication(FieldApplication application, input_method::TextUnit deletionUnit);
    // The client's text around the caret, in characters; absent when it
    // offers none.
    void setSurrounding(std::optional<input_method::SurroundingReading> surrounding);
    // A key that may change the text or move the caret went to the client.
    void keySent();
    uint64_t serial() const;
    // Whether keys must be left alone: a password field, or no field.
    bool password() const;

    // --- the core's thread ---
    std::optional<input_method::FocusReading> focus() override;
    bool edit(uint64_t serial, int64_t deleteOffset, int64_t deleteLength,
              std::u16string_view commit) override;

  private:
    Editor editor_;
    mutable std::mutex mutex_;
    bool focused_ = false;
    uint64_t serial_ = 0;
    bool password_ = false;
    FieldApplication application_;
    input_method::TextUnit deletionUnit_ = input_method::TextUnit::codePoints;
    std::optional<input_method::SurroundingReading> surrounding_;
    // The surrounding text arrived after the last key or edit that may have
    // changed the field.
    bool current_ = false;
};

}  // namespace koravel::fcitx5
