#pragma once

// A spell checker over fixed word lists, for tests and the simulated desktop.
// Case is handled as a dictionary spell checker does: a word listed in lower
// case is also accepted capitalised and in capitals ("привет": "Привет",
// "ПРИВЕТ"), a listed capitalised name also in capitals, but never in another
// mix of cases. Canonically equivalent spellings are the same word.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spell_checker.h"

namespace koravel {

class WordListSpellChecker final : public SpellChecker {
  public:
    using WordLists = std::map<Language, std::vector<std::u16string>>;

    // The languages are exactly the keys of `words` (an empty list still makes
    // its language available).
    explicit WordListSpellChecker(const WordLists& words);

    std::vector<Language> availableLanguages() override;
    bool hasLanguage(const Language& language) override;
    // The empty word has nothing misspelled in it and is accepted.
    bool isSpelledCorrectly(std::u16string_view word, const Language& language) override;

  private:
    struct Words {
        std::set<std::u16string> exact;     // as listed (NFC)
        std::set<std::u16string> capitals;  // upper case of each listed word (NFC)
    };
    std::map<Language, Words> languages_;
};

}  // namespace koravel
