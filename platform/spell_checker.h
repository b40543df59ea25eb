#pragma once

// Per-language spell checking, as the automatic mode and the learning of known
// words use it. Implementations: hunspell on Linux, a fixed word list in the
// simulated desktop.

#include <algorithm>
#include <string_view>
#include <vector>

#include "main/base/language.h"

namespace koravel {

class SpellChecker {
  public:
    virtual ~SpellChecker() = default;

    // The languages that can be checked, in a fixed order; empty when none can.
    virtual std::vector<Language> availableLanguages() = 0;

    // Whether `language` is among availableLanguages(); false when it is not.
    virtual bool hasLanguage(const Language& language) {
        const std::vector<Language> languages = availableLanguages();
        return std::find(languages.begin(), languages.end(), language) != languages.end();
    }

    // Whether the word has no misspelling in `language`; false when the language
    // is not available.
    virtual bool isSpelledCorrectly(std::u16string_view word, const Language& language) = 0;
};

}  // namespace koravel
