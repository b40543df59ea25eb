#pragma once

// The word check behind the automatic mode and the learning of known words:
// the user's known words first, then the spell checker.

#include <string_view>

#include "main/base/language.h"

namespace koravel {

class CorrectionPreferences;
class SpellChecker;

// True when the preferences know `word` in `language`; otherwise, when the
// spell checker has the language, whether the word is spelled correctly in
// it; otherwise false.
bool validWord(const CorrectionPreferences& preferences, SpellChecker& spellChecker,
               std::u16string_view word, const Language& language);

}  // namespace koravel
