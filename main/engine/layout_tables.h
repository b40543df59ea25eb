#pragma once

// The key tables and the construction of the maps from them, shared by the
// conversion and its tests.

#include <string_view>
#include <unordered_map>

namespace koravel::Layout::tables {

// The letter-area keys, unshifted then shifted, and the five shifted digit
// keys whose characters differ between the layouts; position n of the English
// strings pairs with position n of the Russian ones.
inline constexpr std::u16string_view en =
    u"`qwertyuiop[]asdfghjkl;'zxcvbnm,./~QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>?";
inline constexpr std::u16string_view ru =
    u"ёйцукенгшщзхъфывапролджэячсмитьбю.ЁЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ,";
inline constexpr std::u16string_view shiftedEN = u"@#$^&";
inline constexpr std::u16string_view shiftedRU = u"\"\u2116;:?";

static_assert(en.size() == 68 && ru.size() == 68);
static_assert(shiftedEN.size() == 5 && shiftedRU.size() == 5);

// Pairs keys[i] with values[i]. A repeated key is a mistake in the tables, so
// it stops the program rather than letting a later pair replace an earlier one.
std::unordered_map<char16_t, char16_t> uniqueMap(std::u16string_view keys,
                                                 std::u16string_view values);

}  // namespace koravel::Layout::tables
