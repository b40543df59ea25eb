#pragma once

// Character-level Unicode helpers of the conversion engine, backed by ICU.
// A "character" is one extended grapheme cluster; text is UTF-16.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/base/text_range.h"

namespace koravel::unicode {

// Ranges of the extended grapheme clusters of `text`, in order.
std::vector<TextRange> graphemes(std::u16string_view text);

// Number of extended grapheme clusters in `text`.
size_t characterCount(std::u16string_view text);

// Properties of one character, judged by its first code point (ASCII also
// accepts the pair CR LF). All are false for the empty string.
bool isWhitespace(std::u16string_view character);  // White_Space
bool isLetter(std::u16string_view character);      // Alphabetic
bool isNumeric(std::u16string_view character);     // Numeric_Type other than None
bool isAscii(std::u16string_view character);       // one code point below U+0080, or CR LF

// Normalisation and default (locale-independent) case mapping.
std::u16string nfc(std::u16string_view text);
std::u16string lowercase(std::u16string_view text);
std::u16string uppercase(std::u16string_view text);

// UTF-8 <-> UTF-16. `fromUtf8` is absent for invalid UTF-8.
std::optional<std::u16string> fromUtf8(std::string_view text);
std::string toUtf8(std::u16string_view text);

}  // namespace koravel::unicode
