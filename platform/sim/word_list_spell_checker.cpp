#include "platform/sim/word_list_spell_checker.h"

#include "main/engine/unicode.h"

namespace koravel {
namespace {

// The word with its first character upper-cased and the rest lower-cased.
std::u16string capitalised(std::u16string_view word) {
    const std::vector<TextRange> characters = unicode::graphemes(word);
    if (characters.empty()) return {};
    const auto firstLength = static_cast<size_t>(characters.front().length);
    return unicode::uppercase(word.substr(0, firstLength)) +
           unicode::lowercase(word.substr(firstLength));
}

}  // namespace

WordListSpellChecker::WordListSpellChecker(const WordLists& words) {
    for (const auto& [language, list] : words) {
        Words& entry = languages_[language];
        for (const std::u16string& word : list) {
            entry.exact.insert(unicode::nfc(word));
            entry.capitals.insert(unicode::nfc(unicode::uppercase(word)));
        }
    }
}

std::vector<Language> WordListSpellChecker::availableLanguages() {
    std::vector<Language> languages;
    for (const auto& [language, words] : languages_)
        languages.push_back(language);
    return languages;
}

bool WordListSpellChecker::hasLanguage(const Language& language) {
    return languages_.count(language) > 0;
}

bool WordListSpellChecker::isSpelledCorrectly(std::u16string_view word, const Language& language) {
    const auto found = languages_.find(language);
    if (found == languages_.end()) return false;
    const Words& words = found->second;
    const std::u16string normal = unicode::nfc(word);
    if (normal.empty() || words.exact.count(normal) > 0) return true;
    if (normal == unicode::nfc(unicode::uppercase(normal))) return words.capitals.count(normal) > 0;
    return normal == unicode::nfc(capitalised(normal)) &&
           words.exact.count(unicode::nfc(unicode::lowercase(normal))) > 0;
}

}  // namespace koravel
