#pragma once

// The common words of two and three letters of each language. The
// dictionaries accept many short words as abbreviations or rare forms (lt is
// де, gt is пе); how often a word is written tells such a form from a word.

#include <string_view>

#include "main/base/language.h"

namespace koravel::CommonShortWords {

// Whether `lowered`, in lower case, is a common short word of `language`.
bool contains(std::u16string_view lowered, const Language& language);

}  // namespace koravel::CommonShortWords
