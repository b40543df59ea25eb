#pragma once

// The characters the character keys (virtual key codes 0..50) type: the US
// layout, and the Russian one that lies on the same physical keys.

#include <cstdint>
#include <optional>
#include <utility>

#include "main/base/language.h"

namespace koravel {

// The character of that key in `layout` ("ru": ЙЦУКЕН, anything else: the US
// layout), with or without Shift. Absent for keys that are not character keys.
// Return and Tab give a line break and a tab.
std::optional<char16_t> keyCharacter(int64_t keyCode, bool shift, const Language& layout);

// The character key and the Shift state that type `character` on the US layout
// (a Russian character: on the Russian layout); absent when none does. The ISO
// key beside Shift is never chosen.
std::optional<std::pair<int64_t, bool>> keyForCharacter(char16_t character);

}  // namespace koravel
