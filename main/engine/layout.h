#pragma once

// The two key tables (QWERTY and ЙЦУКЕН on the same physical keys), the test
// that tells which layout a text was typed in, conversion between them, and
// the word and caret scanning used by corrections. Pure functions; safe to
// call from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "main/base/language.h"
#include "main/base/text_range.h"

namespace koravel::Layout {

// Whether any code point of the character lies in U+0400..U+04FF.
bool isRussian(std::u16string_view character);

// The layout the text was typed in, judged by its last decisive character:
// "ru" for a Cyrillic character, "en" for an ASCII letter; absent otherwise.
std::optional<Language> language(std::u16string_view text);

// The two 73-entry maps of the key tables: English character to its Russian
// partner, and the reverse. Every key and value is one UTF-16 unit (NFC).
const std::unordered_map<char16_t, char16_t>& forward();
const std::unordered_map<char16_t, char16_t>& backward();

// Converts run by run (runs are separated by whitespace, which is kept as is).
// Each run goes by its own language; `sourceLanguage` is the fallback for runs
// without a decisive character. "ru" maps backward, anything else forward.
std::u16string convert(std::u16string_view text,
                       const std::optional<Language>& sourceLanguage = std::nullopt);

// The same conversion appended to `result`, for callers that reuse a buffer.
void convertAppending(std::u16string_view text, const std::optional<Language>& sourceLanguage,
                      std::u16string& result);

// The same conversion on UTF-8 text, appended to `result`: what convert() makes
// of the decoded text, encoded again. False, with `result` as it was, when
// `text` is not valid UTF-8.
bool convertUtf8Appending(std::string_view text, const std::optional<Language>& sourceLanguage,
                          std::string& result);

// The character just before the caret (a grapheme cluster), or absent.
std::optional<TextRange> previousCharacter(std::u16string_view text, int64_t caret);

// Whether the token holds a numeric character or one of "@#:/\=_-".
bool isIdentifier(std::u16string_view token);

// The word that ends at the caret, after optionally stepping back over
// whitespace; absent when there is none or it belongs to an identifier.
std::optional<TextRange> lastWord(std::u16string_view text, int64_t caret, bool skipWhitespace);

}  // namespace koravel::Layout
