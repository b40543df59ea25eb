#pragma once

// The engine's view of the focused field: the front ends' shared focus state,
// with what IBus tells of the client. The IBus thread keeps it up to date;
// the core's main thread reads it and asks for edits.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "frontends/input_method/focus_state.h"

namespace koravel::ibus {

class SharedFocus final : public input_method::InputContext {
  public:
    using Editor = input_method::FocusState::Editor;
    using Clock = input_method::FocusState::Clock;

    SharedFocus(Editor editor, Clock clock);

    // --- IBus thread ---
    // A field got the focus: a new serial; what is known of the client.
    void focusIn(const std::string& client);
    void focusOut() { state_.focusOut(); }
    void setPassword(bool password) { state_.setPassword(password); }
    // `deletionUnit` absent: it cannot be told.
    void setApplication(FieldApplication application,
                        std::optional<input_method::TextUnit> deletionUnit) {
        state_.setApplication(std::move(application), deletionUnit);
    }
    void setSurrounding(std::string utf8, int64_t cursor, int64_t anchor);
    // A key that may change the text or move the caret went to the client.
    void keySent() { state_.keySent(); }
    // Whether the focused field is a password field (or nothing has the focus).
    bool password() const { return state_.password(); }
    // The client name IBus gave with the focus ("gnome-shell" on Wayland).
    std::string client() const;
    uint64_t serial() const { return state_.serial(); }

    // --- main thread ---
    std::optional<input_method::FocusReading> focus() override { return state_.focus(); }
    bool edit(uint64_t serial, int64_t deleteOffset, int64_t deleteLength,
              std::u16string_view commit) override {
        return state_.edit(serial, deleteOffset, deleteLength, commit);
    }

  private:
    input_method::FocusState state_;
    mutable std::mutex mutex_;  // guards client_, which the main thread reads
    std::string client_;
};

}  // namespace koravel::ibus
