// Dictionaries rewritten with shared flag sets: the rewriting itself, and that
// hunspell answers the same for the rewritten form as for the files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <hunspell/hunspell.hxx>
#include <iterator>
#include <string>
#include <vector>

#include "main/engine/unicode.h"
#include "platform/linux/hunspell_flag_aliases.h"
#include "platform/linux/hunspell_spell_checker.h"

namespace koravel {
namespace {

TEST(FlagAliases, SetsAreNamedOnceAndReferredToByNumber) {
    const auto aliased = withFlagAliases("SET UTF-8\nSFX S Y 1\nSFX S 0 s .",
                                         "4\ncat/SM\ndog/SM\nrun/G\n/usr/S\nand\n");
    ASSERT_TRUE(aliased);
    EXPECT_EQ(aliased->dic, "4\ncat/1\ndog/1\nrun/2\n/usr/3\nand\n");
    EXPECT_EQ(aliased->aff, "SET UTF-8\nSFX S Y 1\nSFX S 0 s .\nAF 3\nAF SM\nAF G\nAF S\n");
}

TEST(FlagAliases, DictionariesItIsNotSureOfAreLeftAlone) {
    struct Case {
        const char* why;
        std::string aff;
        std::string dic;
    };
    const std::string rules = "SFX S Y 1\nSFX S 0 s .\n";
    const Case cases[] = {
        {"aliases already", "AF 1\nAF S\n", "1\ncat/1\n"},
        {"continuation flags", "SFX S Y 1\nSFX S 0 s/T .\n", "1\ncat/S\n"},
        {"escaped slash", rules, "1\nand\\/or/S\n"},
        {"morphological field", rules, "1\ncat/S po:noun\n"},
        {"tab after the flags", rules, "1\ncat/S\tpo:noun\n"},
        {"empty flags", rules, "1\ncat/\n"},
        {"no flags at all", rules, "2\ncat\ndog\n"},
        {"no lines", rules, ""},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(withFlagAliases(c.aff, c.dic)) << c.why;
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AliasedAnswers : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("koravel-aliases-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Every word is answered alike by hunspell over the files and by the
    // checker (which loads the rewritten form) in `language`.
    void expectSameAnswers(const std::filesystem::path& folder, const std::string& name,
                           const Language& language, const std::vector<std::string>& words,
                           int* correct = nullptr) {
        Hunspell files((folder / (name + ".aff")).c_str(), (folder / (name + ".dic")).c_str());
        HunspellSpellChecker checker(folder);
        ASSERT_TRUE(checker.hasLanguage(language));
        for (const std::string& word : words) {
            const bool expected = files.spell(word);
            EXPECT_EQ(checker.isSpelledCorrectly(unicode::fromUtf8(word).value(), language),
                      expected)
                << word;
            if (correct) *correct += expected;
        }
    }

    std::filesystem::path folder_;
};

// Affix rules, the flags that change what a word may be, compounds and two
// letters per flag: all read the same through aliases.
TEST_F(AliasedAnswers, HandMadeDictionary) {
    std::ofstream(folder_ / "en_US.aff") << "SET UTF-8\nFLAG long\n"
                                            "NEEDAFFIX Na\nFORBIDDENWORD Fo\nKEEPCASE Kc\n"
                                            "COMPOUNDFLAG Cp\nONLYINCOMPOUND Oi\n"
                                            "SFX Ss Y 1\nSFX Ss 0 s .\n"
                                            "SFX Ed Y 2\nSFX Ed 0 ed [^e]\nSFX Ed 0 d e\n"
                                            "PFX Un Y 1\nPFX Un 0 un .\n";
    ASSERT_TRUE(withFlagAliases(contents(folder_ / "en_US.aff"), "1\nx/Ss\n"));
    std::ofstream(folder_ / "en_US.dic") << "9\nwalk/SsEdUn\ntie/EdSs\nbake/NaEd\nwalks/Fo\n"
                                            "iPod/KcSs\nfoot/Cp\nball/CpSs\nfix/OiCp\nplain\n";
    expectSameAnswers(
        folder_, "en_US", "en",
        {"walk",     "walks",     "walked",   "unwalk", "unwalked", "tie",     "tied",
         "ties",     "bake",      "baked",    "iPod",   "ipod",     "IPOD",    "iPods",
         "football", "footballs", "ballfoot", "fix",    "fixfoot",  "footfix", "plain",
         "plains",   "Walk",      "WALKED",   "tieed",  "unplain"});
}

// The system's dictionaries, over a sample of their words and of forms made
// from them, as the correction asks for them (also capitalised and in capitals).
TEST_F(AliasedAnswers, SystemDictionaries) {
    const std::filesystem::path system = "/usr/share/hunspell";
    struct Dictionary {
        std::string name;
        Language language;
        std::vector<std::string> endings;
    };
    const Dictionary dictionaries[] = {
        {"en_US", "en", {"s", "ed", "ing", "er", "ly", "'s", "ness"}},
        {"ru_RU", "ru", {"а", "ы", "ов", "ами", "ому", "ешь", "ется", "ли", "ую", "ся"}},
    };
    for (const Dictionary& d : dictionaries) {
        SCOPED_TRACE(d.name);
        const std::string dic = contents(system / (d.name + ".dic"));
        if (dic.empty()) GTEST_SKIP() << d.name << " is not installed";
        ASSERT_TRUE(withFlagAliases(contents(system / (d.name + ".aff")), dic));
        std::vector<std::string> words;
        size_t line = 0;
        for (size_t at = dic.find('\n'); at != std::string::npos; at = dic.find('\n', at + 1)) {
            if (++line % 97 != 0) continue;
            const std::string entry = dic.substr(at + 1, dic.find('\n', at + 1) - at - 1);
            const std::string stem = entry.substr(0, entry.find('/'));
            if (stem.empty()) continue;
            words.push_back(stem);
            for (const std::string& ending : d.endings)
                words.push_back(stem + ending);
            words.push_back(unicode::toUtf8(unicode::uppercase(unicode::fromUtf8(stem).value())));
        }
        for (int n : {1, 2, 3, 11, 21, 102, 113})
            for (const char* suffix : {"st", "nd", "rd", "th"})
                words.push_back(std::to_string(n) + suffix);
        int correct = 0;
        expectSameAnswers(system, d.name, d.language, words, &correct);
        // The sample asks for known words as well as unknown ones.
        EXPECT_GT(correct, static_cast<int>(words.size() / 5));
        EXPECT_LT(correct, static_cast<int>(words.size() * 4 / 5));
    }
}

}  // namespace
}  // namespace koravel
