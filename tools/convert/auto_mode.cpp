#include "tools/convert/auto_mode.h"

#include <unicode/utf16.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include "main/controller/word_check.h"
#include "main/rules/correction_preferences.h"
#include "platform/linux/hunspell_spell_checker.h"
#include "platform/linux/json_defaults_store.h"

namespace koravel::convert {
namespace {

namespace fs = std::filesystem;

// The user's known and ignored words, read without changing the settings
// file: a damaged file is reported and left where it is.
class UserWords {
  public:
    UserWords() {
        const fs::path folder = JsonDefaultsStore::userFolder();
        auto json = JsonDefaultsStore::openReadOnly(folder);
        if (json->unusable()) {
            std::fprintf(stderr,
                         "koravel-convert: going on without the user's known and ignored words\n");
        }
        store_ = std::move(json);
        preferences_ = std::make_unique<CorrectionPreferences>(*store_);
    }

    const CorrectionPreferences& preferences() const { return *preferences_; }

  private:
    std::unique_ptr<DefaultsStore> store_;
    std::unique_ptr<CorrectionPreferences> preferences_;
};

// What the transform keeps between lines: the dictionaries, the user's words
// and what the planner found out about recent tokens (each Space looks again
// at the words the last one looked at).
struct AutomaticState {
    // Prose brings a word back after thousands of others: the answers outlast
    // them, so that hunspell is asked about each word once.
    HunspellSpellChecker spellChecker{HunspellSpellChecker::kSystemFolder, 1 << 15};
    UserWords words;
    AutomaticCorrection::TokenMemory tokens;
};

}  // namespace

std::u16string replayTyped(std::u16string_view line,
                           const AutomaticCorrection::ValidCallback& valid,
                           const AutomaticCorrection::IgnoredCallback& ignored,
                           AutomaticCorrection::TokenMemory& memory) {
    std::u16string text;
    text.reserve(line.size());
    size_t next = 0;
    while (next < line.size()) {
        const size_t start = next;
        UChar32 codePoint = 0;
        U16_NEXT(line.data(), next, line.size(), codePoint);
        text.append(line.substr(start, next - start));
        // The application looks after a Space only: not after a tab, and not
        // after the CR of a CR LF line, which would make such files differ.
        if (codePoint != u' ') continue;
        const auto caret = static_cast<int64_t>(text.size());
        if (auto plan = AutomaticCorrection::plan(text, caret, 0, valid, ignored, &memory)) {
            text.replace(static_cast<size_t>(plan->range.location),
                         static_cast<size_t>(plan->range.length), plan->text);
        }
    }
    return text;
}

LineTransform automaticMode(const Options&) {
    auto state = std::make_shared<AutomaticState>();
    for (const Language& language : {kEnglish, kRussian}) {
        if (!state->spellChecker.hasLanguage(language)) {
            std::fprintf(stderr,
                         "koravel-convert: no %s dictionary loads (hunspell-%s); only the user's "
                         "known words count as %s words\n",
                         language.c_str(), language == kEnglish ? "en-us" : "ru", language.c_str());
        }
    }
    const AutomaticCorrection::ValidCallback valid = [state](const std::u16string& word,
                                                             const Language& language) {
        return validWord(state->words.preferences(), state->spellChecker, word, language);
    };
    const AutomaticCorrection::IgnoredCallback ignored = [state](const std::u16string& word) {
        return state->words.preferences().ignores(word);
    };
    return [state, valid, ignored](std::u16string_view line, std::u16string& out) {
        out += replayTyped(line, valid, ignored, state->tokens);
    };
}

}  // namespace koravel::convert
