// Both spell checkers: hunspell with the system dictionaries (the wiring, and
// how a dictionary that does not load is handled) and the fixed word list
// (its case handling).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/engine/unicode.h"
#include "platform/linux/hunspell_spell_checker.h"
#include "platform/sim/word_list_spell_checker.h"

namespace koravel {
namespace {

struct Spelling {
    std::u16string word;
    Language language;
    bool correct;
};

std::string show(const Spelling& s) {
    return unicode::toUtf8(s.word) + " in " + s.language;
}

TEST(HunspellSpellChecker, SystemDictionaries) {
    HunspellSpellChecker checker;
    EXPECT_EQ(checker.availableLanguages(), (std::vector<Language>{"en", "ru"}));
    EXPECT_FALSE(checker.hasLanguage("de"));

    const std::vector<Spelling> table = {
        {u"привет", "ru", true},   {u"как", "ru", true},    {u"дела", "ru", true},
        {u"Привет", "ru", true},   {u"ПРИВЕТ", "ru", true}, {u"ёжик", "ru", true},
        {u"hello", "en", true},    {u"world", "en", true},  {u"please", "en", true},
        {u"write", "en", true},    {u"Hello", "en", true},  {u"ghbdtn", "en", false},
        {u"приветб", "ru", false}, {u"руддщ", "ru", false}, {u"hello", "ru", false},
        {u"привет", "en", false},  {u"hello", "de", false},
    };
    // The second round is answered from the checker's memory of recent words,
    // which keeps each language's answers apart.
    for (int round = 0; round < 2; ++round) {
        for (const Spelling& s : table) {
            EXPECT_EQ(checker.isSpelledCorrectly(s.word, s.language), s.correct)
                << show(s) << ", round " << round;
        }
    }
}

// A folder of hand-made dictionaries, removed afterwards.
class DictionaryFolder : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("koravel-spell-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }

    std::filesystem::path folder_;
};

TEST_F(DictionaryFolder, EightBitDictionaryIsConverted) {
    write("ru_RU.aff", "SET KOI8-R\n");
    write("ru_RU.dic", "1\n\xD0\xD2\xC9\xD7\xC5\xD4\n");  // привет in KOI8-R
    HunspellSpellChecker checker(folder_);

    EXPECT_EQ(checker.availableLanguages(), (std::vector<Language>{"ru"}));
    EXPECT_TRUE(checker.isSpelledCorrectly(u"привет", "ru"));
    EXPECT_FALSE(checker.isSpelledCorrectly(u"пока", "ru"));
    EXPECT_FALSE(checker.isSpelledCorrectly(u"hello", "en"));
}

TEST_F(DictionaryFolder, DictionariesThatDoNotLoadAreUnavailable) {
    // en_US: a word list without its word count; ru_RU: an encoding nobody knows.
    write("en_US.aff", "SET UTF-8\n");
    write("en_US.dic", "hello\n");
    write("ru_RU.aff", "SET NO-SUCH-ENCODING\n");
    write("ru_RU.dic", "1\nпривет\n");
    HunspellSpellChecker checker(folder_);

    EXPECT_TRUE(checker.availableLanguages().empty());
    EXPECT_FALSE(checker.hasLanguage("en"));
    EXPECT_FALSE(checker.isSpelledCorrectly(u"hello", "en"));
    EXPECT_FALSE(checker.isSpelledCorrectly(u"привет", "ru"));
}

TEST_F(DictionaryFolder, MissingFolder) {
    HunspellSpellChecker checker(folder_ / "absent");
    EXPECT_TRUE(checker.availableLanguages().empty());
    EXPECT_FALSE(checker.isSpelledCorrectly(u"hello", "en"));
}

TEST(WordListSpellChecker, CaseAndEquivalence) {
    WordListSpellChecker checker({
        {"ru", {u"привет", u"Москва", u"ёжик"}},
        {"en", {u"iPhone", u"hello"}},
    });
    EXPECT_EQ(checker.availableLanguages(), (std::vector<Language>{"en", "ru"}));
    EXPECT_FALSE(checker.hasLanguage("de"));

    const std::vector<Spelling> table = {
        {u"привет", "ru", true},  {u"Привет", "ru", true},
        {u"ПРИВЕТ", "ru", true},  {u"пРИВЕТ", "ru", false},
        {u"ПрИвЕт", "ru", false}, {u"Москва", "ru", true},
        {u"МОСКВА", "ru", true},  {u"москва", "ru", false},
        {u"iPhone", "en", true},  {u"IPHONE", "en", true},
        {u"Iphone", "en", false}, {u"е\u0308жик", "ru", true},  // decomposed ё
        {u"hello", "ru", false},  {u"hello", "de", false},
        {u"hell", "en", false},
    };
    for (const Spelling& s : table) {
        EXPECT_EQ(checker.isSpelledCorrectly(s.word, s.language), s.correct) << show(s);
    }
}

}  // namespace
}  // namespace koravel
