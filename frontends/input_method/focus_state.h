#pragma once

// A front end's view of the focused field, shared between the framework's
// thread (the IBus service, fcitx5's loop), which keeps it up to date from the
// framework's events, and the core's thread, which reads it and asks for
// edits. Readings are copies taken under one lock; edits are carried out on
// the framework's thread by the editor.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "frontends/input_method/input_context.h"

namespace koravel::input_method {

class FocusState final : public InputContext {
  public:
    // Carries out an edit on the framework's thread: the serial it is for,
    // the deletion around the cursor and the UTF-8 commit.
    using Editor = std::function<void(uint64_t, int64_t, int64_t, std::string)>;
    // Monotonic seconds (the clock of MainQueue::uptime), from any thread.
    using Clock = std::function<double()>;

    FocusState(Editor editor, Clock clock);

    // --- the framework's thread ---
    // A field got the focus; its serial. `deletionUnit`: what the client's
    // deletions count, absent when it cannot be told (yet).
    uint64_t focusIn(FieldApplication application, bool password,
                     std::optional<TextUnit> deletionUnit);
    void focusOut();
    void setPassword(bool password);
    // What is known of the focused field's application changed.
    void setApplication(FieldApplication application, std::optional<TextUnit> deletionUnit);
    // The client's text around the caret; absent when it offers none.
    void setSurrounding(std::optional<SurroundingReading> surrounding);
    // A key that may change the text or move the caret went to the client.
    void keySent();
    uint64_t serial() const;
    // Whether keys must be left alone: a password field, or no field.
    bool password() const;

    // --- the core's thread ---
    std::optional<FocusReading> focus() override;
    bool edit(uint64_t serial, int64_t deleteOffset, int64_t deleteLength,
              std::u16string_view commit) override;

  private:
    Editor editor_;
    Clock clock_;
    mutable std::mutex mutex_;
    bool focused_ = false;
    uint64_t serial_ = 0;
    bool password_ = false;
    FieldApplication application_;
    std::optional<TextUnit> deletionUnit_;
    std::optional<SurroundingReading> surrounding_;
    double reportedAt_ = -1;  // when the surrounding text last arrived
    double changedAt_ = -1;   // when a key or an edit last changed the field
};

}  // namespace koravel::input_method
