#pragma once

// Cutting replacement text into the pieces that synthetic key events carry.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravel::TextEvents {

// The text in pieces of at most `limit` UTF-16 units, never cutting a
// character (grapheme cluster); absent when one character alone is longer
// than `limit`. The empty text gives no pieces.
std::optional<std::vector<std::u16string>> chunks(std::u16string_view text, size_t limit = 16);

}  // namespace koravel::TextEvents
