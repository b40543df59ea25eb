// The planner against a fixed word list: the evidence rules, the window, the
// token limit, peeling, and ignored words.

#include "main/engine/automatic_correction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "main/engine/unicode.h"
#include "platform/sim/word_list_spell_checker.h"

namespace koravel {
namespace {

using AutomaticCorrection::Plan;

std::u16string repeat(std::u16string_view piece, int times) {
    std::u16string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Ordinary words of both languages, among them the one-letter words.
const WordListSpellChecker::WordLists& ordinaryWords() {
    static const WordListSpellChecker::WordLists words = {
        {kEnglish, {u"hello", u"world", u"please", u"write", u"see", u"i", u"a"}},
        {kRussian,
         {u"привет", u"как", u"дела", u"отзывы", u"копия", u"любит", u"и", u"о", u"в", u"с"}},
    };
    return words;
}

struct Case {
    const char* name;
    std::u16string text;
    std::optional<Plan> expected;
    int64_t caret = -1;  // -1: the end of the text
    int64_t minimumLocation = 0;
    std::vector<std::u16string> ignored = {};
    std::vector<std::u16string> extraEnglish = {};  // known as "en" besides the list
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// A line of 513 characters whose window starts one character into "zrfr":
// the cut leaves "rfr" (как), which must not be converted.
std::u16string cutInsideWord() {
    return std::u16string(u"zrfr") + repeat(u" ", 504) + u"ltkf ";
}
// A line of 514 characters whose window starts exactly at "rfr".
std::u16string cutAtWordStart() {
    return std::u16string(u"x rfr") + repeat(u" ", 504) + u"ltkf ";
}
// A line of 514 characters whose window starts at the space before "rfr".
std::u16string cutBeforeWord() {
    return std::u16string(u"xx rfr") + repeat(u" ", 503) + u"ltkf ";
}
// A line of exactly 512 characters: nothing is cut.
std::u16string fullWindow() {
    return std::u16string(u"rfr") + repeat(u" ", 504) + u"ltkf ";
}
// 311 characters but 611 UTF-16 units: each CR LF is one character and does
// not end the line.
std::u16string crlfLine() {
    return std::u16string(u"ghbdtn ") + repeat(u"\r\n", 300) + u"rfr ";
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"EnglishTypedAsRussian", u"ghbdtn ", Plan{{0, 6}, u"привет"}},
        {"RussianTypedAsEnglish", u"руддщ ", Plan{{0, 5}, u"hello"}},
        {"ValidWordStays", u"hello ", std::nullopt},
        {"Phrase", u"ghbdtn rfr ltkf ", Plan{{0, 15}, u"привет как дела"}},
        {"SpacesInsideThePlanStay", u"ghbdtn  rfr\t", Plan{{0, 11}, u"привет  как"}},
        {"CapitalisedWord", u"Ghbdtn ", Plan{{0, 6}, u"Привет"}},
        {"PeelsCommaAndExclamationMark", u"ghbdtn, rfr ltkf! ", Plan{{0, 16}, u"привет, как дела"}},
        {"PeelsClosingQuote", u"ghbdtn\u00BB ", Plan{{0, 6}, u"привет"}},
        {"PunctuationThatConvertsIsKept", u"k.,bn ", Plan{{0, 5}, u"любит"}},
        {"UnpeelableTrailerSkipsToken", u"ghbdtn* ", std::nullopt},
        {"OnlyPunctuation", u"?!. ", std::nullopt},
        {"SingleLetterWithRussianContext", u"привет как b ", Plan{{11, 1}, u"и"}},
        {"SingleLetterWithEnglishContext", u"please write ш ", Plan{{13, 1}, u"i"}},
        {"SingleLetterWithoutContext", u"b ", std::nullopt},
        {"SingleLetterWithMixedContext", u"привет как hello b ", std::nullopt},
        {"EnglishWordStaysInRussianPhrase", u"привет как hello ", std::nullopt},
        {"LetterOFollowsRussianWord",
         u"отзывы j мщкщт 400 ",
         Plan{{7, 7}, u"о voron"},
         -1,
         0,
         {},
         {u"voron"}},
        {"LetterOStaysAfterEnglishWord", u"hello j ", std::nullopt},
        {"LetterOFirstUsesContext", u"j ghbdtn rfr ", Plan{{0, 12}, u"о привет как"}},
        {"OffsetsAreUtf16Units", u"\U0001F600 ghbdtn ", Plan{{3, 6}, u"привет"}},
        {"MixedLayoutsInOneWord", u"копbz ", Plan{{0, 5}, u"копия"}},
        {"WordValidInBothLanguagesStays", u"ghbdtn ", std::nullopt, -1, 0, {}, {u"ghbdtn"}},
        {"UnfinishedWordIsNotLookedAt", u"ghbdtn v", Plan{{0, 6}, u"привет"}},
        {"TextAfterCaretIsNotLookedAt", u"ghbdtn rfr", Plan{{0, 6}, u"привет"}, 7},
        {"NoWhitespaceBeforeCaret", u"ghbdtn", std::nullopt},
        {"LineFeedEndsHead", u"ghbdtn\n", std::nullopt},
        {"CrLfIsOneCharacterAndNoLineBreak", u"ghbdtn\r\n", Plan{{0, 6}, u"привет"}},
        {"EarlierLinesAreNotLookedAt", u"ghbdtn\nrfr ", Plan{{7, 3}, u"как"}},
        {"Capitals", u"GHBDTN ", std::nullopt},
        {"CapitalsWithPunctuation", u"GHBDTN, ", std::nullopt},
        {"RussianCapitals", u"ЦРУ ", std::nullopt},
        {"Identifier", u"DA-10 ", std::nullopt},
        {"MinimumLocationProtectsEarlierWords", u"ghbdtn ghbdtn ", Plan{{7, 6}, u"привет"}, -1, 7},
        {"WordsBeforeMinimumLocationStillCount", u"привет как b ", Plan{{11, 1}, u"и"}, -1, 11},
        {"MinimumLocationPastEverything", u"привет как b ", std::nullopt, -1, 12},
        {"OnlyLastTwelveTokens", repeat(u"ghbdtn ", 13),
         Plan{{7, 83}, repeat(u"привет ", 11) + u"привет"}},
        {"WindowCutInsideWord", cutInsideWord(), Plan{{508, 4}, u"дела"}},
        {"WindowCutAtWordStart", cutAtWordStart(), Plan{{509, 4}, u"дела"}},
        {"WindowCutBeforeWord", cutBeforeWord(),
         Plan{{3, 510}, u"как" + repeat(u" ", 503) + u"дела"}},
        {"LineOfExactlyWindowSize", fullWindow(),
         Plan{{0, 511}, u"как" + repeat(u" ", 504) + u"дела"}},
        {"WindowCountsCharactersNotUnits", crlfLine(),
         Plan{{0, 610}, std::u16string(u"привет ") + repeat(u"\r\n", 300) + u"как"}},
        {"IgnoredAsTyped", u"ghbdtn rfr ltkf ", Plan{{7, 8}, u"как дела"}, -1, 0, {u"ghbdtn"}},
        {"IgnoredAsConverted", u"ghbdtn rfr ltkf ", Plan{{7, 8}, u"как дела"}, -1, 0, {u"привет"}},
        {"IgnoredWordIsNoContext", u"привет как b ", std::nullopt, -1, 0, {u"привет"}},
        {"CaretZero", u"ghbdtn ", std::nullopt, 0},
        {"CaretNegative", u"ghbdtn ", std::nullopt, -3},
        {"CaretPastEnd", u"ghbdtn ", std::nullopt, 8},
        {"EmptyText", u"", std::nullopt},
    };
    return all;
}

class PlannerTable : public testing::TestWithParam<Case> {};

TEST_P(PlannerTable, Plans) {
    const Case& c = GetParam();
    WordListSpellChecker::WordLists words = ordinaryWords();
    auto& english = words[kEnglish];
    english.insert(english.end(), c.extraEnglish.begin(), c.extraEnglish.end());
    WordListSpellChecker checker(words);
    const auto valid = [&](const std::u16string& word, const Language& language) {
        return checker.isSpelledCorrectly(word, language);
    };
    const auto ignored = [&](const std::u16string& word) {
        return std::find(c.ignored.begin(), c.ignored.end(), word) != c.ignored.end();
    };
    const int64_t caret = c.caret == -1 ? static_cast<int64_t>(c.text.size()) : c.caret;

    const auto plan = AutomaticCorrection::plan(c.text, caret, c.minimumLocation, valid, ignored);

    ASSERT_EQ(plan.has_value(), c.expected.has_value())
        << (plan ? describe(plan->range) + " " + unicode::toUtf8(plan->text) : "no plan");
    if (!plan) return;
    EXPECT_EQ(plan->range, c.expected->range) << describe(plan->range);
    EXPECT_EQ(unicode::toUtf8(plan->text), unicode::toUtf8(c.expected->text));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlannerTable, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace koravel
