#pragma once

// Spell checking with hunspell and the system's dictionaries (Debian's
// hunspell-en-us and hunspell-ru: en_US and ru_RU under /usr/share/hunspell).
// A language is available only when its dictionary loads. Each dictionary is
// loaded once, on first use of its language, and kept for the object's life;
// it remembers its answers for the words asked most recently. It is loaded
// with its flag sets shared (hunspell_flag_aliases.h), from memory.
//
// Not thread-safe (neither are hunspell's objects): use one instance from the
// main thread only.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/spell_checker.h"

namespace koravel {

class HunspellSpellChecker final : public SpellChecker {
  public:
    static constexpr const char* kSystemFolder = "/usr/share/hunspell";

    // `dictionaryFolder` holds <name>.aff and <name>.dic for en_US and ru_RU.
    // Each dictionary remembers its answers for the last `recentWords` words
    // asked, or up to twice as many: a few thousand serve typing, where the
    // line's last words are asked again and again; a long text, which brings
    // a word back after thousands of others, wants tens of thousands.
    explicit HunspellSpellChecker(std::filesystem::path dictionaryFolder = kSystemFolder,
                                  size_t recentWords = 2048);
    ~HunspellSpellChecker() override;

    HunspellSpellChecker(const HunspellSpellChecker&) = delete;
    HunspellSpellChecker& operator=(const HunspellSpellChecker&) = delete;

    // "en" and "ru", each only when its dictionary loads (loading both).
    std::vector<Language> availableLanguages() override;
    // Loads only the dictionary of `language`.
    bool hasLanguage(const Language& language) override;
    // False also when the word cannot be written in the dictionary's encoding.
    bool isSpelledCorrectly(std::u16string_view word, const Language& language) override;

  private:
    class Dictionary;

    // The loaded dictionary of `language`; null when it is unknown or fails to
    // load (the failure is remembered, not retried).
    Dictionary* dictionary(const Language& language);

    std::filesystem::path folder_;
    size_t recentWords_;
    std::map<Language, std::unique_ptr<Dictionary>> loaded_;  // null entry: failed
};

}  // namespace koravel
