#pragma once

// AT-SPI text offsets count what the toolkit counts: GTK code points, Qt
// UTF-16 units. The program counts UTF-16 units. The two can only be told
// apart on text with characters outside the Basic Multilingual Plane: an
// application that reports as many characters as the text has UTF-16 units
// there counts units.

#include <cstdint>
#include <string_view>

namespace koravel {

enum class OffsetUnit { codePoints, utf16 };

OffsetUnit offsetUnit(std::u16string_view text, int64_t characterCount);

// Offsets clamped to the text.
int64_t toUtf16Offset(std::u16string_view text, int64_t offset, OffsetUnit unit);
int64_t fromUtf16Offset(std::u16string_view text, int64_t offset, OffsetUnit unit);

// The length of `text` in the unit.
int64_t lengthIn(std::u16string_view text, OffsetUnit unit);

}  // namespace koravel
