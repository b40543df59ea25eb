#pragma once

// The watch of what the user types into a window that shows no accessible
// text (xterm): the characters of the keys seen since the last click, focus
// change or editing key, so that the last word there is known exactly and can
// be retyped. Owns that text and the window's process; it is told every key
// and click of the user's and calls nothing. A password typed into a terminal
// is never kept.

#include <cstdint>
#include <optional>
#include <string>

#include "main/base/language.h"
#include "platform/keyboard_events.h"

namespace koravel {

class TypedKeys {
  public:
    // What the user typed into one window since the watch began there.
    struct Typed {
        std::u16string text;
        // Whether the text starts a line (the watch began with a Return):
        // otherwise what stands before it is unknown, and so is a word that
        // begins at its start.
        bool startsLine = false;
    };

    // A key-down of the user's, typed into the window of process `pid` (0 when
    // unknown) with `layout` current (absent when unknown).
    void keyDown(const KeyboardEvent& event, int32_t pid, const std::optional<Language>& layout);
    // A key-down typed at a password prompt in the window of `pid`: nothing of
    // it is kept, but its Return ends the line, and what follows starts one.
    void secretKeyDown(const KeyboardEvent& event, int32_t pid);
    // A click, a focus change, secure input: the caret may be anywhere now.
    void forget();
    // The text typed into the window of `pid`; absent when the watch holds
    // nothing for it.
    std::optional<Typed> typed(int32_t pid) const;
    // The program retyped the end of the text: from `location` on it now reads
    // `text`.
    void retyped(int32_t pid, int64_t location, std::u16string_view text);

  private:
    int32_t pid_ = 0;
    Typed typed_;
};

}  // namespace koravel
