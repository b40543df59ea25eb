#include "tools/convert/auto_mode.h"

#include <unicode/utf16.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "main/controller/word_check.h"
#include "main/engine/unicode.h"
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

// What the transform keeps between lines: the dictionaries, the words, and
// the answers of the current line (each space looks again at the last 12
// words, so most questions repeat; clearing per line bounds the memory).
struct AutomaticState {
    HunspellSpellChecker spellChecker;
    UserWords words;
    std::map<std::pair<Language, std::u16string>, bool> answers;
};

}  // namespace

std::u16string replayTyped(std::u16string_view line,
                           const AutomaticCorrection::ValidCallback& valid,
                           const AutomaticCorrection::IgnoredCallback& ignored) {
    std::u16string text;
    text.reserve(line.size());
    size_t next = 0;
    while (next < line.size()) {
        const size_t start = next;
        UChar32 codePoint = 0;
        U16_NEXT(line.data(), next, line.size(), codePoint);
        text.append(line.substr(start, next - start));
        if (!unicode::isWhitespace(line.substr(start, next - start))) continue;
        const auto caret = static_cast<int64_t>(text.size());
        if (auto plan = AutomaticCorrection::plan(text, caret, 0, valid, ignored)) {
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
        auto [entry, added] = state->answers.try_emplace({language, word}, false);
        if (added) {
            entry->second =
                validWord(state->words.preferences(), state->spellChecker, word, language);
        }
        return entry->second;
    };
    const AutomaticCorrection::IgnoredCallback ignored = [state](const std::u16string& word) {
        return state->words.preferences().ignores(word);
    };
    return [state, valid, ignored](std::u16string_view line, std::u16string& out) {
        state->answers.clear();
        out += replayTyped(line, valid, ignored);
    };
}

}  // namespace koravel::convert
