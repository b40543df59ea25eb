#pragma once

// The engine's view of the focused field, shared between the IBus thread that
// keeps it up to date and the core's main thread that reads it and asks for
// edits. Readings are copies taken under one lock.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "frontends/input_method/input_context.h"

namespace koravel::ibus {

class SharedFocus final : public input_method::InputContext {
  public:
    // Carries out an edit on the IBus thread: the serial it is for, the
    // deletion (offset and length around the cursor) and the UTF-8 commit.
    using Editor = std::function<void(uint64_t, int64_t, int64_t, std::string)>;
    // Monotonic seconds (the clock of MainQueue::uptime).
    using Clock = std::function<double()>;

    SharedFocus(Editor editor, Clock clock);

    // --- IBus thread ---
    // A field got the focus: a new serial; what is known of the client.
    void focusIn(const std::string& client);
    void focusOut();
    void setPassword(bool password);
    // `deletionUnit` absent: it cannot be told.
    void setApplication(FieldApplication application,
                        std::optional<input_method::TextUnit> deletionUnit);
    void setSurrounding(std::string utf8, int64_t cursor, int64_t anchor);
    // A key that may change the text or move the caret went to the client.
    void keySent();
    // Whether the focused field is a password field (or nothing has the focus).
    bool password() const;
    // The client name IBus gave with the focus ("gnome-shell" on Wayland).
    std::string client() const;
    uint64_t serial() const;

    // --- main thread ---
    std::optional<input_method::FocusReading> focus() override;
    bool edit(uint64_t serial, int64_t deleteOffset, int64_t deleteLength,
              std::u16string_view commit) override;

  private:
    // The surrounding text as GTK sends it through gnome-shell counts bytes;
    // other clients count characters.
    input_method::TextUnit cursorUnit() const;

    Editor editor_;
    Clock clock_;
    mutable std::mutex mutex_;
    bool focused_ = false;
    uint64_t serial_ = 0;
    std::string client_;
    bool password_ = false;
    FieldApplication application_;
    std::optional<input_method::TextUnit> deletionUnit_;
    std::optional<input_method::SurroundingReading> surrounding_;
    double reportedAt_ = -1;  // when the surrounding text last arrived
    double changedAt_ = -1;   // when a key or an edit last changed the field
};

}  // namespace koravel::ibus
