#include "main/controller/word_check.h"

#include "main/rules/correction_preferences.h"
#include "platform/spell_checker.h"

namespace koravel {

bool validWord(const CorrectionPreferences& preferences, SpellChecker& spellChecker,
               std::u16string_view word, const Language& language) {
    if (preferences.knows(word, language)) return true;
    return spellChecker.hasLanguage(language) && spellChecker.isSpelledCorrectly(word, language);
}

}  // namespace koravel
