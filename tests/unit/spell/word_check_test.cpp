// validWord: the user's known words come before the spell checker, each in
// its own language, and a language the spell checker lacks knows only them.

#include "main/controller/word_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/engine/unicode.h"
#include "main/rules/correction_preferences.h"
#include "platform/memory_defaults_store.h"
#include "platform/sim/word_list_spell_checker.h"

namespace koravel {
namespace {

TEST(ValidWord, KnownWordsThenSpellChecker) {
    MemoryDefaultsStore defaults;
    CorrectionPreferences preferences(defaults);
    ASSERT_TRUE(preferences.addKnownWord(u"voron"));    // "en"
    ASSERT_TRUE(preferences.addKnownWord(u"котейка"));  // "ru"
    // A checker with English only: Russian rests on the known words alone.
    WordListSpellChecker englishOnly({{kEnglish, {u"hello"}}});

    struct Row {
        std::u16string word;
        Language language;
        bool valid;
    };
    const std::vector<Row> table = {
        {u"voron", "en", true},   {u"Voron", "en", true},    {u"voron", "ru", false},
        {u"hello", "en", true},   {u"Hello", "en", true},    {u"helo", "en", false},
        {u"котейка", "ru", true}, {u"котейка", "en", false}, {u"привет", "ru", false},
        {u"hello", "de", false},
    };
    for (const Row& row : table) {
        EXPECT_EQ(validWord(preferences, englishOnly, row.word, row.language), row.valid)
            << unicode::toUtf8(row.word) << " in " << row.language;
    }
}

}  // namespace
}  // namespace koravel
