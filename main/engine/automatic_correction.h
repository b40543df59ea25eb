#pragma once

// The automatic-correction planner: decides which of the words just finished
// on the current line were typed in the wrong layout, and answers at most one
// plan, a single range of the field's text and the text to put there. Pure and
// reentrant; the callbacks are called synchronously, on the calling thread,
// only while plan() runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "main/base/language.h"
#include "main/base/text_range.h"

namespace koravel::AutomaticCorrection {

// Replace `range` of the field's text (UTF-16 units) with `text`.
struct Plan {
    TextRange range;
    std::u16string text;

    friend bool operator==(const Plan&, const Plan&) = default;
};

// Whether `word` is a valid word of `language`.
using ValidCallback = std::function<bool(const std::u16string& word, const Language& language)>;
// Whether the user wants `word` left alone.
using IgnoredCallback = std::function<bool(const std::u16string& word)>;

// What the planner found out about the tokens it looked at, kept by a caller
// that plans again and again over the same words with callbacks that answer
// as before (koravel-convert --auto plans after every Space of a line). Plans
// are the same with or without it; it holds the last tens of thousands of
// tokens.
class TokenMemory {
  public:
    TokenMemory();
    ~TokenMemory();
    TokenMemory(const TokenMemory&) = delete;
    TokenMemory& operator=(const TokenMemory&) = delete;

    struct Tokens;  // the planner's own records
    Tokens& tokens() { return *tokens_; }

  private:
    std::unique_ptr<Tokens> tokens_;
};

// Looks at the last completed words (at most 12) of the line before the caret,
// within its last 512 characters, and plans the conversion of those evidently
// typed in the wrong layout. A word of both languages or a single letter goes
// by the words within 4 tokens of it, also those before the last 12, so that
// what spoke against it when it was typed still does. Words that start before
// `minimumLocation` are never converted, though they still count as context.
// Absent when nothing is to be converted or the caret is outside the text.
std::optional<Plan> plan(std::u16string_view text, int64_t caret, int64_t minimumLocation,
                         const ValidCallback& valid, const IgnoredCallback& ignored,
                         TokenMemory* memory = nullptr);

// The same with a lower bound of 0.
inline std::optional<Plan> plan(std::u16string_view text, int64_t caret, const ValidCallback& valid,
                                const IgnoredCallback& ignored) {
    return plan(text, caret, 0, valid, ignored);
}

}  // namespace koravel::AutomaticCorrection
