// The planner against a fixed word list: the evidence rules, the window, the
// token limit, peeling, and ignored words.

#include "main/engine/automatic_correction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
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
        {kEnglish, {u"hello", u"world", u"please", u"write", u"see",  u"i",  u"a",    u"today",
                    u"he",    u"said",  u"so",     u"yes",   u"cube", u"or", u"re",   u"the",
                    u"it",    u"pf",    u"and",    u"lt",    u"key",  u"ie", u"press"}},
        {kRussian,
         {u"привет", u"как", u"дела",    u"отзывы",  u"копия",   u"любит",   u"и",
          u"о",      u"в",   u"с",       u"маслом",  u"женщину", u"жила",    u"руб",
          u"куб",    u"за",  u"еру",     u"шею",     u"пакет",   u"зависит", u"от",
          u"об",     u"ню",  u"эф",      u"шуб",     u"всю",     u"де",      u"пе",
          u"где",    u"шу",  u"нажмите", u"клавишу", u"пункт",   u"клавиш",  u"нажатием"}},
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

// A line of 513 characters, 514 units, with an emoji: the window is found
// by walking the characters, and starts one character into "zrfr".
std::u16string cutWithEmoji() {
    return std::u16string(u"zrfr") + repeat(u" ", 502) + u"\U0001F600 ltkf ";
}
// The same with 512 characters: nothing is cut.
std::u16string fullWindowWithEmoji() {
    return std::u16string(u"rfr") + repeat(u" ", 502) + u"\U0001F600 ltkf ";
}

// Punctuation attached to words, words of both languages, and capital letters.
const std::vector<Case>& punctuationAndContextCases() {
    static const std::vector<Case> all = {
        // The letters are judged, not the punctuation after them: he, is English.
        {"CommaAfterEnglishWordIsNoMisspelling", u"yes, he, said so ", std::nullopt},
        {"CommaAfterShortEnglishWord", u"a cube or re, ", std::nullopt},
        {"QuestionMarkAfterEnglishWord", u"yes? ", std::nullopt},
        {"InvalidLettersStillConvert", u"ghbdtn, ", Plan{{0, 6}, u"привет"}},

        // A final key that is a mark in the other layout converts with the word.
        {"FullStopTypedAsYu", u"цщкдвю ", Plan{{0, 6}, u"world."}},
        {"CommaTypedAsBe", u"ещвфнб ", Plan{{0, 6}, u"today,"}},
        {"FullStopTypedAsSlash", u"vfckjv/ ", Plan{{0, 7}, u"маслом."}},
        {"CommaTypedAsQuestionMark", u";tyobye? ", Plan{{0, 8}, u"женщину,"}},
        {"QuestionMarkTypedAsAmpersand", u";bkf& ", Plan{{0, 5}, u"жила?"}},
        {"MarkInsidePhrase", u"hello цщкдвю ", Plan{{6, 6}, u"world."}},
        {"MarkBeforeBracket", u"цщкдвю) ", Plan{{0, 6}, u"world."}},
        {"PathStays", u"usr/ ", std::nullopt},
        {"AndOrStays", u"and/or ", std::nullopt},
        {"AddressStays", u"write@see ", std::nullopt},
        {"LanguageNameStays", u"C++ ", std::nullopt},
        {"AbbreviationStays", u"e.g. ", std::nullopt},
        {"RussianWordEndingInYuStays", u"шею ", std::nullopt},
        {"CapitalsWithMarkStay", u"ЦЩКДВЮ ", std::nullopt},
        {"MarkOfTheSameLayoutIsPeeled", u"ghbdtn) ", Plan{{0, 6}, u"привет"}},
        {"IgnoredWordWithMark", u"цщкдвю ", std::nullopt, -1, 0, {u"world"}},

        // Peeled marks typed in the wrong layout go with their word; a mark
        // that is a letter in the other layout stays.
        {"PeeledQuestionMarkBecomesComma", u"ghbdtn?! ", Plan{{0, 7}, u"привет,"}},
        {"PeeledCommaBecomesQuestionMark", u"руддщ,\u00BB ", Plan{{0, 6}, u"hello?"}},
        {"SingleLetterTakesItsMark", u"привет как b? ", Plan{{11, 2}, u"и,"}},
        {"PeeledLetterKeyStays", u"ghbdtn, rfr ltkf! ", Plan{{0, 16}, u"привет, как дела"}},
        // A short word before such a mark was typed in its own layout.
        {"ShortWordBeforeLetterKeyMarkStays", u"привет rfr. ", std::nullopt},
        {"ShortWordBeforeOtherLayoutsMarkConverts", u"привет rfr/ ", Plan{{7, 4}, u"как."}},
        {"LongWordBeforeLetterKeyMarkConverts", u"ghbdtn. ", Plan{{0, 6}, u"привет"}},
        {"MarksAfterBracket", u"ghbdtn)/ ", Plan{{0, 8}, u"привет)."}},
        {"ColonAfterWordIsNoIdentifier", u"ghbdtn: ", Plan{{0, 6}, u"привет"}},
        {"AddressWithColonStays", u"http://ghbdtn ", std::nullopt},
        {"SingleLetterBeforeLetterKeyStays", u"привет как b, ", std::nullopt},
        {"SingleLetterBeforeSemicolonStays", u"привет как b; ", std::nullopt},

        // Opening marks that are the same in both layouts stay before the word.
        {"OpeningBracket", u"(ghbdtn ", Plan{{1, 6}, u"привет"}},
        {"QuotedWord", u"\u201Cghbdtn\u201D ", Plan{{1, 6}, u"привет"}},
        {"BracketedPhrase", u"(ghbdtn rfr) ", Plan{{1, 10}, u"привет как"}},
        {"QuotedSingleLetterStays", u"привет как \u00ABb\u00BB ", std::nullopt},
        {"BracketedSingleLetterStays", u"привет как (b) ", std::nullopt},

        // A word of both languages goes by the words around it.
        {"BothLanguagesRussianContext", u"ghbdtn rfr pf ", Plan{{0, 13}, u"привет как за"}},
        {"BothLanguagesEnglishContext", u"please write еру ", Plan{{13, 3}, u"the"}},
        {"BothLanguagesWithoutContext", u"pf ", std::nullopt},
        {"BothLanguagesWithOneContextWord", u"привет pf ", std::nullopt},
        {"BothLanguagesInMixedPhrase", u"привет как hello pf ", std::nullopt},
        {"BothLanguagesInEnglishPhrase", u"hello world pf ", std::nullopt},
        {"BothLanguagesAfterEnglishWordInRussianPhrase", u"привет как he said ", std::nullopt},
        // A longer one needs a word typed on the same keys that converts:
        // among words typed right it was typed so on purpose.
        {"LongBothLanguagesAmongWordsTypedRightStays",
         u"как дела ghbdtn ",
         std::nullopt,
         -1,
         0,
         {},
         {u"ghbdtn"}},
        {"LongBothLanguagesBesideWrongLayoutWordsConverts",
         u"rfr ltkf ghbdtn ",
         Plan{{0, 15}, u"как дела привет"},
         -1,
         0,
         {},
         {u"ghbdtn"}},

        // One letter and a key that is a mark in its layout read as a word of
        // two letters on the other layout's keys; among words typed right they
        // are the letter and its mark.
        {"LetterAndFullStopAmongWordsTypedRightStay", u"привет как пакет y. ", std::nullopt},
        {"QuoteAndLetterAmongWordsTypedRightStay", u"привет как \"a\" ", std::nullopt},
        {"LetterAndCommaAloneStay", u"j, ", std::nullopt},
        {"LetterAndCommaBesideWrongLayoutWordConvert", u"ghbdtn j, ghbdtn ",
         Plan{{0, 16}, u"привет об привет"}},
        // A word ending in a mark of its own layout, inside a sentence of its
        // own language, has that mark.
        {"WordAndOwnMarkInsideEnglishStay", u"hello world see ie, ", std::nullopt},
        {"WordAndOwnMarkInsideRussianConvert", u"привет как dc. ", Plan{{11, 3}, u"всю"}},

        // A capital letter alone is a word only at a sentence start (and I).
        {"CapitalLetterNamesSomething", u"пакет A зависит от B ", std::nullopt},
        {"CapitalLetterAtLineStart", u"D ghbdtn rfr ", Plan{{0, 12}, u"В привет как"}},
        {"CapitalLetterAfterFullStop", u"привет. D rfr ltkf ", Plan{{8, 10}, u"В как дела"}},
        {"CapitalI", u"please write Ш ", Plan{{13, 1}, u"I"}},

        // The window walked over characters that are not single units.
        {"WindowCutWithEmoji", cutWithEmoji(), Plan{{509, 4}, u"дела"}},
        {"FullWindowWithEmoji", fullWindowWithEmoji(),
         Plan{{0, 512}, u"как" + repeat(u" ", 502) + u"\U0001F600 дела"}},
    };
    return all;
}

// Lone letters and names that the words around them show to be meant as typed,
// beside the same letters where the evidence is there.
const std::vector<Case>& lettersAndNamesCases() {
    static const std::vector<Case> all = {
        // Latin c looks like Cyrillic с: among words typed right it stays.
        {"LatinCAmongRussianWordsStays", u"привет как c ", std::nullopt},
        {"LatinCBeforeWrongLayoutWord", u"привет как c rfr ", Plan{{11, 5}, u"с как"}},
        {"LatinCInsideWrongLayoutPhrase", u"ghbdtn c rfr ", Plan{{0, 12}, u"привет с как"}},
        {"OtherLetterAmongRussianWords", u"привет как b ", Plan{{11, 1}, u"и"}},

        // A letter before a dash is a label.
        {"LetterBeforeDashStays", u"привет как b \u2013 ", std::nullopt},
        {"CapitalLabelStays", u"D \u2013 ghbdtn rfr ", Plan{{4, 10}, u"привет как"}},
        {"LetterBeforeHyphenStays", u"привет как b - ", std::nullopt},

        // Near a letter that is no word of the other language, letters are
        // names: within 4 tokens.
        {"LetterBesideLetterNameStays", u"привет как a b ", std::nullopt},
        {"LetterBeforeLetterNameStays", u"привет как b a ", std::nullopt},
        {"LetterNearLetterNameStays", u"пакет a, как пакет b от ", std::nullopt},
        {"LetterFarFromLetterNameConverts", u"a привет как дела привет b ", Plan{{25, 1}, u"и"}},
        {"TwoOneLetterWordsConvert", u"привет как b d ", Plan{{11, 3}, u"и в"}},
        {"LetterNameOfTheOtherLayoutDoesNotCount", u"please a write ш ", Plan{{15, 1}, u"i"}},
        // The same letter twice is no phrase ("a и и"): both are names.
        {"RepeatedLetterStays", u"привет как b b ", std::nullopt},
        {"RepeatedLetterAfterConvertingOneStays", u"ghbdtn rfr b b ", Plan{{0, 10}, u"привет как"}},

        // A capitalised word inside a sentence of its own language is a name.
        {"NameInsideEnglishSentenceStays", u"hello world see Ghbdtn ", std::nullopt},
        {"NameWithLittleContextConverts", u"hello Ghbdtn ", Plan{{6, 6}, u"Привет"}},
        {"NameInsideRussianSentenceConverts", u"привет как Ghbdtn ", Plan{{11, 6}, u"Привет"}},
        {"CapitalAtSentenceStartConverts", u"hello world see. Ghbdtn ", Plan{{17, 6}, u"Привет"}},
        {"LowerCaseWordInsideEnglishSentence", u"hello world see ghbdtn ",
         Plan{{16, 6}, u"привет"}},
    };
    return all;
}

// Short words that the dictionaries accept as abbreviations or rare forms, and
// letters that name a key, beside the words and letters that convert. The
// common short words are those of the shipped table: за, где and the are
// among them, де, пе and шу are not.
const std::vector<Case>& shortWordsAndNamesCases() {
    static const std::vector<Case> all = {
        // A short word of both languages converts only to a common word.
        {"BothLanguagesToCommonWordConverts", u"привет как pf ", Plan{{11, 2}, u"за"}},
        {"BothLanguagesToRareWordStays", u"привет как lt ", std::nullopt},
        {"BothLanguagesToRareWordInWrongLayoutPhraseStays", u"ghbdtn rfr lt ",
         Plan{{0, 10}, u"привет как"}},
        {"BothLanguagesWithMarkToRareWordStays", u"привет как ie, ", std::nullopt},
        {"BothLanguagesToRareEnglishWordStays", u"hello world шу ", std::nullopt},
        {"BothLanguagesToCommonEnglishWordConverts", u"hello world еру ", Plan{{12, 3}, u"the"}},
        // So does one that its language knows in capitals or capitalised.
        {"AbbreviationToRareWordStays", u"привет как gt ", std::nullopt, -1, 0, {}, {u"GT"}},
        {"CapitalisedAbbreviationToRareWordStays",
         u"привет как gt ",
         std::nullopt,
         -1,
         0,
         {},
         {u"Gt"}},
        {"AbbreviationToRareWordInWrongLayoutPhraseStays",
         u"ghbdtn gt ",
         Plan{{0, 6}, u"привет"},
         -1,
         0,
         {},
         {u"GT"}},
        {"AbbreviationToCommonWordConverts",
         u"привет как ult ",
         Plan{{11, 3}, u"где"},
         -1,
         0,
         {},
         {u"ULT"}},
        {"RareShortWordConverts", u"привет как gt ", Plan{{11, 2}, u"пе"}},
        // Inside a sentence of its own language it is one the dictionary lacks.
        {"RareShortWordInsideItsOwnLanguageStays", u"hello world gt ", std::nullopt},
        {"CommonShortWordInsideItsOwnLanguageConverts", u"hello world ult ", Plan{{12, 3}, u"где"}},

        // A letter just after a one-letter word typed right in the layout it
        // would have been typed in by mistake was meant, unless a word typed
        // on its keys converts.
        {"LetterAfterOneLetterWordTypedRightStays", u"привет как и b ", std::nullopt},
        {"LetterAfterOneLetterWordTypedRightBesideWrongLayoutWordConverts",
         u"привет как и b ghbdtn ", Plan{{13, 8}, u"и привет"}},

        // A letter just after a noun for a key, or a word for pressing one
        // typed right, names the key.
        {"LetterAfterKeyStays", u"нажмите клавишу b ", std::nullopt},
        {"LetterAfterKeyTypedInWrongLayoutStays", u"yf;vbnt rkfdbie b ",
         Plan{{0, 15}, u"нажмите клавишу"}},
        {"LetterAfterKeyWithMarkStays", u"нажмите клавишу b? ", std::nullopt},
        // Other forms and other nouns are followed by a preposition as often.
        {"LetterAfterOtherFormOfKeyConverts", u"привет клавиш d ", Plan{{14, 1}, u"в"}},
        {"LetterAfterOtherNounConverts", u"привет пункт d ", Plan{{13, 1}, u"в"}},
        {"LetterAfterPressTypedRightStays", u"привет нажмите b ", std::nullopt},
        {"LetterAfterPressingTypedRightStays", u"привет как нажатием d ", std::nullopt},
        {"LetterAfterPressTypedInWrongLayoutConverts", u"ghbdtn yf;vbnt b ",
         Plan{{0, 16}, u"привет нажмите и"}},
        {"EnglishLetterAfterPressStays", u"please write press ф ", std::nullopt},
        {"LetterNotJustAfterKeyConverts", u"клавишу привет b ", Plan{{15, 1}, u"и"}},
        {"EnglishLetterAfterKeyStays", u"please write key ф ", std::nullopt},
        {"EnglishLetterWithoutKeyConverts", u"please write ф ", Plan{{13, 1}, u"a"}},
    };
    return all;
}

// 11 Russian words: with one token before them, the line has 12.
const std::u16string kElevenRussianWords =
    u"привет как дела привет как дела привет как дела привет как ";

// The words that decide a word of both languages or a single letter are those
// of its phrase, up to 4 tokens on either side, also when they are no longer
// among the last 12 tokens.
const std::vector<Case>& contextReachCases() {
    static const std::vector<Case> all = {
        // "click the" stays once click has left the 12 tokens.
        {"BothLanguagesAfterEnglishWordLeftTheTokens", u"hello pf " + kElevenRussianWords,
         std::nullopt},
        {"BothLanguagesAfterRussianWordLeftTheTokens", u"привет pf " + kElevenRussianWords,
         Plan{{7, 2}, u"за"}},
        {"LetterAfterEnglishWordLeftTheTokens", u"hello b " + kElevenRussianWords, std::nullopt},
        {"LetterAfterRussianWordLeftTheTokens", u"привет b " + kElevenRussianWords,
         Plan{{7, 1}, u"и"}},
        {"LetterFarIntoTheLine", u"hello world " + kElevenRussianWords + u"b ",
         Plan{{static_cast<int64_t>(kElevenRussianWords.size()) + 12, 1}, u"и"}},
        // Beyond 4 tokens a word of the other language no longer speaks.
        {"EnglishWordWithinReachKeepsWordOfBoth", u"hello привет как дела pf ", std::nullopt},
        {"EnglishWordBeyondReach", u"hello привет как дела привет pf ", Plan{{29, 2}, u"за"}},
        {"EnglishWordAfterWithinReach", u"привет как pf как дела hello ", std::nullopt},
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

const auto caseName = [](const testing::TestParamInfo<Case>& info) { return info.param.name; };
INSTANTIATE_TEST_SUITE_P(Cases, PlannerTable, testing::ValuesIn(cases()), caseName);
INSTANTIATE_TEST_SUITE_P(PunctuationAndContext, PlannerTable,
                         testing::ValuesIn(punctuationAndContextCases()), caseName);
INSTANTIATE_TEST_SUITE_P(LettersAndNames, PlannerTable, testing::ValuesIn(lettersAndNamesCases()),
                         caseName);
INSTANTIATE_TEST_SUITE_P(ShortWordsAndNames, PlannerTable,
                         testing::ValuesIn(shortWordsAndNamesCases()), caseName);
INSTANTIATE_TEST_SUITE_P(ContextReach, PlannerTable, testing::ValuesIn(contextReachCases()),
                         caseName);

// Records what `valid` is asked.
struct Questions {
    std::vector<std::pair<std::u16string, Language>> asked;

    AutomaticCorrection::ValidCallback callback(WordListSpellChecker& checker) {
        return [this, &checker](const std::u16string& word, const Language& language) {
            asked.emplace_back(word, language);
            return checker.isSpelledCorrectly(word, language);
        };
    }
};

TEST(PlannerWork, EachWordIsCheckedAtMostOncePerLanguage) {
    WordListSpellChecker checker(ordinaryWords());
    Questions questions;
    const std::u16string text = u"ghbdtn, rfr ltkf! ghbdtn, цщкдвю he, pf ;bkf& ghbdtn?! b ";
    const auto plan = AutomaticCorrection::plan(text, static_cast<int64_t>(text.size()), 0,
                                                questions.callback(checker),
                                                [](const std::u16string&) { return false; });

    ASSERT_TRUE(plan.has_value());
    auto asked = questions.asked;
    std::sort(asked.begin(), asked.end());
    const auto repeated = std::adjacent_find(asked.begin(), asked.end());
    EXPECT_EQ(repeated, asked.end()) << unicode::toUtf8(repeated->first) << " " << repeated->second;
}

// Planning after every Space of a line, as the converter does, with and
// without the memory of tokens: the same plans, also where the window cuts
// a token that was looked at whole before ("zrfr" seen as "rfr"), where
// the last plan saw other tokens after a token (a b before a dash names
// something, a b at the end is и), and where it saw another word before the
// same tokens (the line as the plan before left it).
TEST(PlannerWork, TokenMemoryGivesTheSamePlans) {
    WordListSpellChecker checker(ordinaryWords());
    const auto valid = [&](const std::u16string& word, const Language& language) {
        return checker.isSpelledCorrectly(word, language);
    };
    const auto ignored = [](const std::u16string& word) { return word == u"ghbdtn,"; };
    const std::vector<std::u16string> lines = {
        u"ghbdtn, rfr ltkf! ghbdtn rfr b hello pf ",
        u"rfr ltkf zrfr" + repeat(u" ", 505) + u"ltkf rfr ltkf ",
        u"привет как b цщкдвю he, pf (b) D rfr ",
        u"hello pf b " + kElevenRussianWords + u"привет b ghbdtn pf ",
    };
    AutomaticCorrection::TokenMemory memory;
    for (const std::u16string& line : lines) {
        for (size_t caret = 1; caret <= line.size(); ++caret) {
            if (line[caret - 1] != u' ') continue;
            const auto c = static_cast<int64_t>(caret);
            EXPECT_EQ(AutomaticCorrection::plan(line, c, 0, valid, ignored, &memory),
                      AutomaticCorrection::plan(line, c, 0, valid, ignored))
                << unicode::toUtf8(line.substr(0, caret));
        }
    }
    for (const std::u16string line :
         {u"ghbdtn rfr b - ", u"ghbdtn rfr b ", u"ghbdtn rfr ltkf hello b ",
          u"привет rfr ltkf hello b ", u"привет как ltkf hello b "}) {
        const auto caret = static_cast<int64_t>(line.size());
        EXPECT_EQ(AutomaticCorrection::plan(line, caret, 0, valid, ignored, &memory),
                  AutomaticCorrection::plan(line, caret, 0, valid, ignored))
            << unicode::toUtf8(line);
    }
}

TEST(PlannerWork, LongLineIsLookedAtOnlyInItsWindow) {
    WordListSpellChecker checker(ordinaryWords());
    Questions questions;
    const std::u16string text = repeat(u"early ", 100000) + repeat(u"ghbdtn ", 12);
    const auto plan = AutomaticCorrection::plan(text, static_cast<int64_t>(text.size()), 0,
                                                questions.callback(checker),
                                                [](const std::u16string&) { return false; });

    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->range, (TextRange{600000, 83}));
    for (const auto& [word, language] : questions.asked)
        EXPECT_NE(word, u"early");
}

}  // namespace
}  // namespace koravel
