#include "main/engine/automatic_correction.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "main/base/recent_answers.h"
#include "main/engine/common_short_words.h"
#include "main/engine/grapheme_cursor.h"
#include "main/engine/layout.h"
#include "main/engine/unicode.h"

namespace koravel::AutomaticCorrection {
namespace {

constexpr int32_t kWindowCharacters = 512;
constexpr size_t kMaximumTokens = 12;
constexpr int kContextThreshold = 2;
// Words of up to 3 characters are short: the dictionaries take many of them
// as abbreviations or rare forms (ntp is тез, gtk is пел).
constexpr int kShortWord = 3;
// The words that speak for a word decided by its context: those up to 4
// tokens before or after it, the phrase it stands in.
constexpr int kContextReach = 4;

// Trailing punctuation that may be peeled off a token, one character at a time.
constexpr std::u16string_view kPeelable = u".,;:!?\u2026\"\u00BB\u201D)}";

// One-letter words of each target language, lower case.
constexpr std::array<std::u16string_view, 8> kRussianOneLetterWords = {u"а", u"в", u"и", u"к",
                                                                       u"о", u"с", u"у", u"я"};
constexpr std::array<std::u16string_view, 2> kEnglishOneLetterWords = {u"i", u"a"};
constexpr std::u16string_view kCyrillicO = u"о";

// The forms of the noun for a key that a name follows: a single letter just
// after one is the name ("нажмите клавишу b"). Other forms and other nouns
// are followed by a preposition as often ("кнопку с шестерёнкой", "комбинации
// клавиш в разделе", "буква в верхнем регистре").
constexpr std::array<std::u16string_view, 5> kRussianKeyNouns = {u"клавиша", u"клавишу", u"клавише",
                                                                 u"клавиши", u"клавишей"};
constexpr std::array<std::u16string_view, 5> kEnglishKeyNouns = {u"key", u"letter", u"variable",
                                                                 u"option", u"button"};
// Words for pressing a key. After one typed right, a letter typed in the other
// layout was typed so on purpose ("нажмите b"); after one typed in the wrong
// layout, the letter is as often a word ("нажмите и удерживайте").
constexpr std::array<std::u16string_view, 4> kRussianPressWords = {u"нажмите", u"нажать", u"нажав",
                                                                   u"нажатием"};
constexpr std::array<std::u16string_view, 1> kEnglishPressWords = {u"press"};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "[Koravel] fatal: %s\n", what);
    std::abort();
}

const icu::BreakIterator& characterPrototype() {
    static const std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !created) fail("no grapheme cluster iterator");
        return created;
    }();
    return *prototype;
}

// Walks the characters of a prefix backwards with ICU (the fast cursor of the
// engine only walks forwards, and the prefix may be a long field).
class BackwardCharacters {
  public:
    explicit BackwardCharacters(std::u16string_view text)
        : iterator_(characterPrototype().clone()) {
        if (!iterator_) fail("cannot clone the grapheme cluster iterator");
        UErrorCode status = U_ZERO_ERROR;
        utext_openUChars(&text_, reinterpret_cast<const UChar*>(text.data()),
                         static_cast<int64_t>(text.size()), &status);
        iterator_->setText(&text_, status);
        if (U_FAILURE(status)) fail("cannot walk the characters of a text");
    }
    BackwardCharacters(const BackwardCharacters&) = delete;
    BackwardCharacters& operator=(const BackwardCharacters&) = delete;
    ~BackwardCharacters() { utext_close(&text_); }

    icu::BreakIterator* operator->() { return iterator_.get(); }

  private:
    std::unique_ptr<icu::BreakIterator> iterator_;
    UText text_ = UTEXT_INITIALIZER;
};

std::u16string_view slice(std::u16string_view text, const TextRange& range) {
    return text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
}

// Whether every unit of `text` is simple, so that each is a character.
bool allSimple(std::u16string_view text) {
    const uint8_t* flags = unicode::unitFlags();
    for (const char16_t unit : text) {
        if ((flags[unit] & unicode::kSimple) == 0) return false;
    }
    return true;
}

// The number of characters of `text`, counting no further than `limit`.
int countCharacters(std::u16string_view text, int limit) {
    if (allSimple(text)) return static_cast<int>(std::min<size_t>(text.size(), limit));
    unicode::GraphemeCursor cursor(text);
    TextRange character;
    int counted = 0;
    while (counted < limit && cursor.next(character))
        ++counted;
    return counted;
}

// Whether some character of `text` has the letter property `letter`.
bool findCharacter(std::u16string_view text, bool letter) {
    const uint8_t* flags = unicode::unitFlags();
    if (allSimple(text)) {
        for (const char16_t unit : text) {
            if (((flags[unit] & unicode::kAlphabetic) != 0) == letter) return true;
        }
        return false;
    }
    unicode::GraphemeCursor cursor(text);
    TextRange character;
    while (cursor.next(character)) {
        if (unicode::isLetter(slice(text, character)) == letter) return true;
    }
    return false;
}

// Whether every character of `text` is a letter (true for the empty text).
bool allLetters(std::u16string_view text) {
    return !findCharacter(text, false);
}
bool anyLetter(std::u16string_view text) {
    return findCharacter(text, true);
}

// The last character of `text` (empty for the empty text).
std::u16string_view lastCharacter(std::u16string_view text) {
    // Two simple units always have a boundary between them.
    const uint8_t* flags = unicode::unitFlags();
    const size_t n = text.size();
    if (n == 1 || (n >= 2 && (flags[text[n - 1]] & unicode::kSimple) &&
                   (flags[text[n - 2]] & unicode::kSimple))) {
        return text.substr(n - 1);
    }
    unicode::GraphemeCursor cursor(text);
    TextRange character, last;
    while (cursor.next(character))
        last = character;
    return slice(text, last);
}

// The stretch of the current line that is looked at, in field offsets.
struct Window {
    int32_t start = 0;
    int32_t end = 0;
    bool cut = false;  // the line goes on before `start`
};

bool isLineFeed(std::u16string_view character) {
    // A CR LF pair is one character and does not end a line.
    return character == u"\n";
}

bool isSimpleUnit(const uint8_t* flags, char16_t unit) {
    return (flags[unit] & unicode::kSimple) != 0;
}

// The window of a caret that follows a simple whitespace unit, while the line
// before it is made of simple units, each a whole character (see
// grapheme_cursor.h): the usual case, decided without ICU. Absent when ICU
// has to walk the characters.
std::optional<Window> simpleWindow(std::u16string_view prefix) {
    const uint8_t* flags = unicode::unitFlags();
    const auto n = static_cast<int32_t>(prefix.size());
    const char16_t last = prefix[static_cast<size_t>(n - 1)];
    if (!isSimpleUnit(flags, last) || (flags[last] & unicode::kWhitespace) == 0 || last == u'\n') {
        return std::nullopt;
    }
    // The units looked at: the window's 512 and the one before it, which says
    // whether the line goes on before the window.
    const int32_t lowest = std::max(0, n - kWindowCharacters - 1);
    const auto plain = [&](int32_t i) {
        const char16_t unit = prefix[static_cast<size_t>(i)];
        return unit != u'\n' && isSimpleUnit(flags, unit);
    };
    // Four units a test, without branches between them: each Space of a
    // long line walks the whole window.
    int32_t start = n;
    while (start - lowest >= 4 &&
           (plain(start - 1) & plain(start - 2) & plain(start - 3) & plain(start - 4))) {
        start -= 4;
    }
    while (start > lowest && plain(start - 1))
        --start;
    if (start > lowest) {
        if (prefix[static_cast<size_t>(start - 1)] != u'\n') return std::nullopt;
        if (start >= 2 && prefix[static_cast<size_t>(start - 2)] == u'\r') return std::nullopt;
        return Window{start, n, false};
    }
    if (n - lowest > kWindowCharacters) return Window{lowest + 1, n, true};
    return Window{0, n, false};
}

std::optional<Window> chooseWindow(std::u16string_view prefix) {
    if (auto window = simpleWindow(prefix)) return window;
    BackwardCharacters clusters(prefix);
    // The head: everything up to and including the last whitespace character.
    // Only the word still being typed after it is walked over.
    int32_t headEnd = -1;
    int32_t lastStart = 0;
    for (int32_t end = clusters->last(), start = clusters->previous();
         start != icu::BreakIterator::DONE; end = start, start = clusters->previous()) {
        if (unicode::isWhitespace(slice(prefix, {start, end - start}))) {
            headEnd = end;
            lastStart = start;
            break;
        }
    }
    if (headEnd < 0) return std::nullopt;
    if (isLineFeed(slice(prefix, {lastStart, headEnd - lastStart}))) {
        return std::nullopt;  // the current line is empty
    }

    // At most the last 512 characters of the current line, walked back from
    // the head's end: the rest of the line is never looked at.
    int32_t windowStart = headEnd;
    for (int32_t counted = 0; windowStart > 0; ++counted) {
        const int32_t previous = clusters->preceding(windowStart);
        if (isLineFeed(slice(prefix, {previous, windowStart - previous}))) {
            return Window{windowStart, headEnd, false};
        }
        if (counted == kWindowCharacters) return Window{windowStart, headEnd, true};
        windowStart = previous;
    }
    return Window{0, headEnd, false};
}

// The ranges (field offsets) of the last tokens of the window, and of the
// token before them, if any.
struct Tokens {
    std::vector<TextRange> kept;
    std::optional<TextRange> previous;
};

// A character the token pattern \S+ stops at: tab, line feed, form feed,
// carriage return and the separators (general category Z, all in the BMP).
bool separatesTokens(const uint8_t* flags, char16_t unit) {
    // The scan spaces are these, and U+000B and U+0085, which \S+ takes in.
    return (flags[unit] & unicode::kScanSpace) != 0 && unit != u'\v' && unit != u'\u0085';
}

// Up to `count` tokens of the window that end at or before `end`, last first:
// walking back from `end` visits only the tokens wanted.
std::vector<TextRange> tokensBefore(std::u16string_view text, const Window& window, int64_t end,
                                    size_t count) {
    const uint8_t* flags = unicode::unitFlags();
    const auto separates = [&](int64_t i) {
        return separatesTokens(flags, text[static_cast<size_t>(i)]);
    };
    std::vector<TextRange> found;
    found.reserve(count);
    while (found.size() < count) {
        while (end > window.start && separates(end - 1))
            --end;
        if (end == window.start) break;
        int64_t begin = end;
        while (begin > window.start && !separates(begin - 1))
            --begin;
        found.push_back({begin, end - begin});
        end = begin;
    }
    return found;
}

Tokens lastTokens(std::u16string_view text, const Window& window) {
    std::vector<TextRange> found = tokensBefore(text, window, window.end, kMaximumTokens + 1);
    Tokens result;
    if (found.size() > kMaximumTokens) {
        result.previous = found.back();
        found.pop_back();
    }
    std::reverse(found.begin(), found.end());
    result.kept = std::move(found);
    return result;
}

// The answers of `valid` within one plan: each word is checked at most once
// per language, however often peeling and the rules ask about it.
class Answers {
  public:
    explicit Answers(const ValidCallback& valid) : valid_(valid) {}

    bool operator()(const std::u16string& word, const Language& language) {
        for (const Answer& answer : answers_) {
            if (answer.word == word && answer.language == language) return answer.valid;
        }
        const bool result = valid_(word, language);
        answers_.push_back({word, language, result});
        return result;
    }

  private:
    struct Answer {
        std::u16string word;
        Language language;
        bool valid;
    };
    const ValidCallback& valid_;
    std::vector<Answer> answers_;
};

// One analysed token.
struct Word {
    TextRange range;  // after any peeling of trailing punctuation
    // Its token's place among the kept tokens; negative for the tokens before
    // them, which are context only and never converted.
    int token = 0;
    std::u16string before;
    std::u16string after;
    Language source;
    bool sourceValid = false;
    bool targetValid = false;
    // A short word whose conversion is no common short word of the target
    // language: ntp is тез.
    bool rareConversion = false;
    // A short word that its own language knows in capitals or capitalised
    // only, whose conversion is rare: lt is Lt, ntp is NTP.
    bool abbreviation = false;

    int characters = 0;          // of `before`, counted up to kShortWord + 1
    bool capital = false;        // a one-letter word in capitals
    bool sentenceStart = false;  // no token before it on the line, or one ending a sentence
    // Peeled punctuation typed in the wrong layout ("?" for a Russian comma):
    // its conversion, put in with the word's when the word is converted.
    std::u16string punctuation;
    // A peeled mark whose key is a letter in the other layout ("," is б): had
    // the word been typed in the wrong layout, so would the mark.
    bool letterKeyAfter = false;
    bool opened = false;     // an opening bracket or quote stands before it
    bool dashAfter = false;  // the next token is a dash: "R – restores", a label
};

bool isUpperCase(const std::u16string& word) {
    // A small Latin or Cyrillic letter settles it without case mapping.
    for (const char16_t unit : word) {
        if ((unit >= u'a' && unit <= u'z') || (unit >= u'\u0430' && unit <= u'\u045F'))
            return false;
    }
    const std::u16string upper = unicode::uppercase(word);
    return upper == word || unicode::nfc(upper) == unicode::nfc(word);
}

bool isPeelable(std::u16string_view character) {
    return character.size() == 1 && kPeelable.find(character.front()) != std::u16string_view::npos;
}

// A key that is punctuation in both layouts but not the same mark: "?" typed
// for a Russian comma, "," for an English question mark.
bool isPunctuationOfOtherLayout(std::u16string_view character, const Language& source) {
    const std::u16string converted = Layout::convert(character, source);
    return isPeelable(converted) && converted != character;
}

// Whether `converted`, a word's conversion with any mark it took, is a
// common short word of `language`.
bool isCommonShortWord(const std::u16string& converted, const Language& language) {
    std::u16string letters = unicode::lowercase(converted);
    if (!letters.empty() && !allLetters(lastCharacter(letters))) letters.pop_back();
    return CommonShortWords::contains(letters, language);
}

// Whether `word` is short and its conversion no common short word of the
// target language; decided once, with the analysis the planner keeps.
bool hasRareConversion(const Word& word) {
    return word.characters <= kShortWord &&
           !isCommonShortWord(word.after, otherLanguage(word.source));
}

// A word whose final key is a mark of the other layout: цщкдвю is world.,
// vfckjv/ is маслом., ;bkf& is жила?. The rest must convert to letters that
// make a word of the other language and not be a word of its own.
std::optional<Word> withFinalMark(const std::u16string& token, TextRange range, Answers& valid,
                                  const IgnoredCallback& ignored) {
    const std::u16string_view last = lastCharacter(token);
    const std::u16string rest(token.substr(0, token.size() - last.size()));
    const std::optional<Language> language = Layout::language(rest);
    if (!language) return std::nullopt;
    const Language& source = *language;
    const std::u16string mark = Layout::convert(last, source);
    if (!isPeelable(mark) || mark == last) return std::nullopt;
    if (countCharacters(rest, 2) < 2 || Layout::isIdentifier(rest)) return std::nullopt;
    const std::u16string converted = Layout::convert(rest, source);
    if (!allLetters(converted)) return std::nullopt;
    // Ignoring the word, with or without its mark, protects it in both layouts.
    if (ignored(token) || ignored(rest) || ignored(converted) || ignored(converted + mark)) {
        return std::nullopt;
    }
    // A word of its own language (значению, ends in ю) is the usual case: asked first.
    if ((allLetters(token) && valid(token, source)) || valid(rest, source)) return std::nullopt;
    if (!valid(converted, otherLanguage(source))) return std::nullopt;
    Word word;
    word.range = range;
    word.before = token;
    word.after = converted + mark;
    word.source = source;
    word.targetValid = true;
    word.characters = countCharacters(token, kShortWord + 1);
    word.rareConversion = hasRareConversion(word);
    return word;
}

// Opening marks that are the same in both layouts; they are left before a word.
constexpr std::u16string_view kOpening = u"(\u201C\u201E\u00AB\u2018";

// A mark that may be peeled off the end of a word typed in `source`: one of
// the peelable marks, or a key that is one in the other layout ("/" for ".").
// Letters are never peeled (цщкдвю is decided as a whole).
bool isTrailingMark(std::u16string_view character, const Language& source) {
    if (isPeelable(character)) return true;
    return !allLetters(character) && isPunctuationOfOtherLayout(character, source);
}

// The word without the marks at its end: what a spell checker is to judge
// ("he," is English) and what must not look like an identifier ("vfckjv/").
std::u16string_view withoutTrailingMarks(std::u16string_view word, const Language& source) {
    while (!word.empty() && isTrailingMark(lastCharacter(word), source))
        word.remove_suffix(lastCharacter(word).size());
    return word;
}

// The peeled marks as they go in with a converted word: those typed in the
// wrong layout converted, the others as they are, without the unchanged end.
std::u16string convertedMarks(std::u16string_view peeled, const Language& source) {
    std::u16string marks;
    size_t changedEnd = 0;
    for (size_t i = 0; i < peeled.size(); ++i) {
        const std::u16string_view mark = peeled.substr(i, 1);
        if (isPunctuationOfOtherLayout(mark, source)) {
            marks += Layout::convert(mark, source);
            changedEnd = marks.size();
        } else {
            marks += mark;
        }
    }
    marks.resize(changedEnd);
    return marks;
}

// Whether `letters`, in lower case, is a word of `language` in capitals or
// capitalised.
bool isAbbreviation(const std::u16string& letters, const Language& language, Answers& valid) {
    if (letters.empty() || letters != unicode::lowercase(letters)) return false;
    return valid(unicode::uppercase(letters), language) ||
           valid(unicode::uppercase(letters.substr(0, 1)) + letters.substr(1), language);
}

// Analyses the token at `range`; absent when it is skipped.
std::optional<Word> analyse(std::u16string_view text, TextRange range, const Window& window,
                            Answers& valid, const IgnoredCallback& ignored) {
    // The first token of a cut window may be the second half of a word.
    if (window.cut && range.location == window.start) return std::nullopt;
    std::u16string word(
        text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length)));
    if (countCharacters(word, 2) >= 2 && anyLetter(word) && isUpperCase(word)) {
        return std::nullopt;  // capitals: NASA, ЦРУ, and GHBDTN too
    }
    // "(ghbdtn": the bracket stays, the word is looked at.
    size_t opening = 0;
    while (opening < word.size() && kOpening.find(word[opening]) != std::u16string_view::npos)
        ++opening;
    word.erase(0, opening);
    range.location += static_cast<int64_t>(opening);
    range.length -= static_cast<int64_t>(opening);

    // Peeling takes no letters off, so the layout the word was typed in stays.
    const Language source = Layout::language(word).value_or(kEnglish);
    const Language target = otherLanguage(source);
    // "vfckjv/" is a word with a mark, not a path.
    if (Layout::isIdentifier(withoutTrailingMarks(word, source))) return std::nullopt;
    std::u16string peeled;  // the peeled characters, in text order
    while (!word.empty()) {
        std::optional<Word> result = withFinalMark(word, range, valid, ignored);
        if (!result) {
            std::u16string after = Layout::convert(word);
            if (ignored(word) || ignored(after)) return std::nullopt;
            const bool sourceValid =
                valid(std::u16string(withoutTrailingMarks(word, source)), source);
            const bool targetValid = !after.empty() && allLetters(after) && valid(after, target);
            if (targetValid || allLetters(word)) {
                result.emplace();
                result->range = range;
                result->characters = countCharacters(word, kShortWord + 1);
                result->before = std::move(word);
                result->after = std::move(after);
                result->source = source;
                result->sourceValid = sourceValid;
                result->targetValid = targetValid;
                result->rareConversion = hasRareConversion(*result);
                if (!sourceValid && targetValid && result->rareConversion) {
                    result->abbreviation =
                        isAbbreviation(std::u16string(withoutTrailingMarks(result->before, source)),
                                       source, valid);
                }
            }
        }
        if (result) {
            result->opened = opening > 0;
            result->punctuation = convertedMarks(peeled, result->source);
            for (const char16_t mark : peeled) {
                const std::u16string converted = Layout::convert({&mark, 1}, result->source);
                result->letterKeyAfter = result->letterKeyAfter || allLetters(converted);
            }
            return result;
        }
        const std::u16string_view last = lastCharacter(word);
        if (last.size() != 1 || !isTrailingMark(last, source)) return std::nullopt;
        // The peeled character stays in the field, outside the word's range.
        peeled.insert(peeled.begin(), word.back());
        word.pop_back();
        range.length -= 1;
    }
    return std::nullopt;
}

bool isDash(char16_t unit) {
    return unit == u'-' || unit == u'\u2013' || unit == u'\u2014';
}

// Whether a character closes a sentence, in either layout.
bool closesSentence(std::u16string_view last) {
    static constexpr std::u16string_view kSentenceEnds = u".!?\u2026";
    if (last.size() == 1 && kSentenceEnds.find(last.front()) != std::u16string_view::npos) {
        return true;
    }
    const std::u16string converted = Layout::convert(last);
    return converted.size() == 1 &&
           kSentenceEnds.find(converted.front()) != std::u16string_view::npos;
}

// Whether a token ending so closes a sentence. Every plan asks it of every
// token, so the answers for the Latin and Cyrillic characters are worked out once.
bool endsSentence(std::u16string_view token) {
    constexpr char16_t kTabled = 0x0530;
    static const std::array<bool, kTabled> tabled = [] {
        std::array<bool, kTabled> answers{};
        for (char16_t unit = 0; unit < kTabled; ++unit)
            answers[unit] = closesSentence({&unit, 1});
        return answers;
    }();
    const std::u16string_view last = lastCharacter(token);
    if (last.size() == 1 && last.front() < kTabled) return tabled[last.front()];
    return closesSentence(last);
}

// The language a word evidently belongs to, if it is valid in exactly one.
std::optional<Language> resolved(const Word& word) {
    if (word.sourceValid && !word.targetValid) return word.source;
    if (!word.sourceValid && word.targetValid) return otherLanguage(word.source);
    return std::nullopt;
}

struct Context {
    int english = 0;
    int russian = 0;

    int& operator[](const Language& language) { return language == kRussian ? russian : english; }
    int operator[](const Language& language) const {
        return language == kRussian ? russian : english;
    }
};

// The context of the word at `index`: the words within kContextReach tokens
// of it.
Context contextOf(const std::vector<Word>& words, size_t index) {
    const int first = words[index].token - kContextReach;
    const int last = words[index].token + kContextReach;
    Context context;
    for (const Word& word : words) {
        if (word.characters < 2 || word.token < first || word.token > last) continue;
        if (const auto language = resolved(word)) ++context[*language];
    }
    return context;
}

bool isOneLetterWord(const std::u16string& lowered, const Language& target) {
    const auto matches = [&](const auto& list) {
        for (const std::u16string_view letter : list) {
            if (lowered == letter) return true;
        }
        return false;
    };
    return target == kRussian ? matches(kRussianOneLetterWords) : matches(kEnglishOneLetterWords);
}

// Whether the line's other words speak `target` and none speaks `source`.
bool contextSpeaks(const Context& context, const Language& target, const Language& source) {
    return context[target] >= kContextThreshold && context[source] == 0;
}

// The context without the word's own evidence.
Context contextWithout(Context context, const Word& word) {
    if (word.characters >= 2) {
        if (const auto language = resolved(word)) --context[*language];
    }
    return context;
}

// A capitalised word inside a sentence: Xfce, Gnome.
bool isCapitalisedInside(const Word& word) {
    return !word.sentenceStart && !word.before.empty() &&
           word.before.front() != unicode::lowercase(word.before.substr(0, 1)).front();
}

// A word that may well be meant as typed although the dictionary lacks it: a
// capitalised word inside a sentence, one whose last key is a mark in its own
// layout, or a short one whose conversion is rare ("the ntp package" is no
// "тез").
bool readsAsTyped(const Word& word) {
    return isCapitalisedInside(word) || isPeelable(lastCharacter(word.before)) ||
           word.rareConversion;
}

// Whether another word of the line was typed in the same layout as `word` and
// resolves to its target: the user is evidently typing in the wrong layout.
bool sameLayoutWordConverts(const std::vector<Word>& words, size_t index) {
    const Word& word = words[index];
    for (size_t i = 0; i < words.size(); ++i) {
        if (i == index || words[i].characters < 2 || words[i].source != word.source) continue;
        if (resolved(words[i]) == otherLanguage(word.source)) return true;
    }
    return false;
}

// Whether `typed` is one letter and one other character: "y.", "\"a", "j,".
bool isLetterWithMark(std::u16string_view typed) {
    if (countCharacters(typed, 3) != 2) return false;
    const std::u16string_view last = lastCharacter(typed);
    return unicode::isLetter(last) !=
           unicode::isLetter(typed.substr(0, typed.size() - last.size()));
}

// Whether a word of the phrase of `index` (within kContextReach tokens) is a
// single letter typed in the same layout whose conversion is no one-letter
// word, or is the same letter: letters that name things come together ("a b b",
// "ни пакет a, ни пакет b" are variables, not "a и и", "пакет и").
bool nearLetterName(const std::vector<Word>& words, size_t index) {
    const Language& source = words[index].source;
    const auto isLetterName = [&](size_t i) {
        const Word& other = words[i];
        return other.characters == 1 && other.source == source &&
               (!isOneLetterWord(unicode::lowercase(other.after), otherLanguage(source)) ||
                unicode::lowercase(other.before) == unicode::lowercase(words[index].before));
    };
    for (size_t i = 0; i < words.size(); ++i) {
        if (i != index && std::abs(words[i].token - words[index].token) <= kContextReach &&
            isLetterName(i)) {
            return true;
        }
    }
    return false;
}

// Whether the token just before the word at `index` is a one-letter word of
// its target typed right: in "клавиши j и d" the user typed и in the layout
// that d would have been typed in by mistake. Unless a word typed on the same
// keys as d converts ("и d ljv" is и в дом), d was meant.
bool afterOneLetterWordTypedRight(const std::vector<Word>& words, size_t index) {
    if (index == 0) return false;
    const Word& previous = words[index - 1];
    const Language target = otherLanguage(words[index].source);
    return previous.token == words[index].token - 1 && previous.characters == 1 &&
           previous.source == target &&
           isOneLetterWord(unicode::lowercase(previous.before), target);
}

// Whether the token just before the word at `index` is a noun for a key, as
// typed or converted, or a word for pressing one typed right.
bool afterKeyWord(const std::vector<Word>& words, size_t index) {
    if (index == 0) return false;
    const Word& previous = words[index - 1];
    if (previous.token != words[index].token - 1) return false;
    const auto listed = [](const std::u16string& lowered, const auto& list) {
        return std::find(list.begin(), list.end(), lowered) != list.end();
    };
    const bool russian = previous.source == kRussian;
    if (previous.sourceValid) {
        const std::u16string typed = unicode::lowercase(previous.before);
        if (russian ? listed(typed, kRussianKeyNouns) || listed(typed, kRussianPressWords)
                    : listed(typed, kEnglishKeyNouns) || listed(typed, kEnglishPressWords)) {
            return true;
        }
    }
    if (!previous.targetValid) return false;
    const std::u16string converted = unicode::lowercase(previous.after);
    return russian ? listed(converted, kEnglishKeyNouns) : listed(converted, kRussianKeyNouns);
}

bool shouldConvert(const std::vector<Word>& words, size_t index, int64_t minimumLocation) {
    const Word& word = words[index];
    if (word.token < 0 || word.range.location < minimumLocation) return false;
    if (word.before == word.after || !word.targetValid) return false;
    // Counted only for the words the words around them decide.
    const auto context = [&] { return contextOf(words, index); };
    const Language target = otherLanguage(word.source);
    if (word.characters >= 2) {
        // A word of both languages goes by the words around it: pf in a
        // Russian phrase is за.
        // A letter with a mark reads as a two-letter word on the other
        // layout's keys: y. as ню, "a as Эф, but also j, as об and ;t as же.
        // Among words typed right it is the letter with its mark ("пакет
        // y."); it converts only beside a word typed on the same keys that
        // converts.
        if (isLetterWithMark(word.before) && !sameLayoutWordConverts(words, index)) return false;
        if (word.sourceValid) {
            // A short word of both languages is most likely the rare form of
            // the two: lt is Lt rather than де.
            if (word.rareConversion) return false;
            // A longer one typed among words typed right was meant so
            // ("инструкцией Next." is no "Тучею"): it converts only beside a
            // word typed on the same keys that converts.
            if (word.characters > kShortWord && !sameLayoutWordConverts(words, index)) {
                return false;
            }
            return contextSpeaks(context(), target, word.source);
        }
        // Had a short word been typed in the wrong layout, so would the mark
        // after it: "пакет ntp." ends in an English full stop, not in ю.
        if (word.letterKeyAfter && word.characters <= kShortWord) return false;
        // An abbreviation of its own language is a word of both, of which
        // the rare form is the least likely: "сравнения — lt" names an
        // operator, not де.
        if (word.abbreviation) return false;
        // Inside a sentence of its own language, a name is most likely one the
        // dictionary lacks ("KDE or Xfce" is no Russian "Часу"), a word
        // ending in a mark of its own layout has that mark ("(ie, they" is no
        // "шуб"), and a short word is an abbreviation ("the ntp package").
        return !(readsAsTyped(word) &&
                 contextSpeaks(contextWithout(context(), word), word.source, target));
    }

    const std::u16string lowered = unicode::lowercase(word.after);
    if (!isOneLetterWord(lowered, target)) return false;
    // "нажмите r;" names a key: a Russian к; typed on English keys would be r$;
    // so does a letter in quotes or brackets: «f», (b).
    if (word.letterKeyAfter || word.opened) return false;
    // A letter after a word for a key or for pressing one is the key's name:
    // "нажмите клавишу b", "нажмите b".
    if (afterKeyWord(words, index)) return false;
    // A letter before a dash is a label: "R – restores the colour"; one
    // near a letter that is no word names something too: "a b" are
    // variables, not "a и".
    if (word.dashAfter || nearLetterName(words, index)) return false;
    // So is one after a one-letter word typed right: "клавиши j и d".
    if (afterOneLetterWordTypedRight(words, index) && !sameLayoutWordConverts(words, index)) {
        return false;
    }
    // Latin c and Cyrillic с look alike and share a key: a lone c among words
    // typed right was written so, and converting it shows the reader nothing.
    // It converts only beside a word typed in the same layout that converts.
    if (unicode::lowercase(word.before) == u"c" && !sameLayoutWordConverts(words, index)) {
        return false;
    }
    // A capital letter alone is a word only where a sentence starts (and I);
    // elsewhere it names something: "package A depends on B".
    if (word.capital && !word.sentenceStart && lowered != u"i") return false;
    // о follows the word just before it: "отзывы j" is "отзывы о".
    if (lowered == kCyrillicO && index > 0) return resolved(words[index - 1]) == kRussian;
    return contextSpeaks(context(), target, word.source);
}

}  // namespace

// A token of the last plan: where it was, its text, and its word among the
// last plan's words (none for a token that is skipped).
struct RecalledToken {
    int64_t location = 0;
    std::u16string text;
    std::optional<size_t> word;
};

// Each token's analysis, its ranges counted from the token's start; none for
// a token that is skipped. The tokens and words of the last plan come first:
// planning again after the next Space finds most of them where they were,
// without hashing, and takes their words over without copying any text. The
// analyses outlast many lines: prose brings its words back after thousands
// of others. They are held apart from the table, which a lookup then walks
// through fewer cache lines.
struct TokenMemory::Tokens {
    RecentAnswers<std::unique_ptr<const Word>> analyses{1 << 15};
    std::vector<RecalledToken> last;
    std::vector<Word> lastWords;
};

TokenMemory::TokenMemory() : tokens_(std::make_unique<Tokens>()) {}
TokenMemory::~TokenMemory() = default;

namespace {

// The analysis of `token` that the memory holds, made and kept when it holds
// none; its range counted from the token's start; null when the token is
// skipped.
const Word* rememberedAnalysis(std::u16string_view text, TextRange token, const Window& window,
                               Answers& valid, const IgnoredCallback& ignored,
                               TokenMemory::Tokens& tokens) {
    const std::u16string_view key = slice(text, token);
    if (const auto* known = tokens.analyses.find(key)) return known->get();
    std::unique_ptr<const Word> kept;
    if (std::optional<Word> word = analyse(text, token, window, valid, ignored)) {
        word->range.location -= token.location;
        kept = std::make_unique<const Word>(std::move(*word));
    }
    return tokens.analyses.remember(key, std::move(kept))->get();
}

// A sequence built in the vector that holds the last one, whose items are
// taken over in their order: one stays where it is while none before it has
// come or gone (the line is not yet 12 tokens long), and is moved forwards
// otherwise, never into another vector.
template <typename Item>
class BuiltInPlace {
  public:
    // `items`: the last sequence, or none.
    explicit BuiltInPlace(std::vector<Item>& items) : items_(items), lastSize_(items.size()) {}
    BuiltInPlace(const BuiltInPlace&) = delete;
    BuiltInPlace& operator=(const BuiltInPlace&) = delete;

    size_t lastSize() const { return lastSize_; }
    // The last sequence's item `index`, later than those taken.
    const Item& last(size_t index) const { return items_[index + shift_]; }

    // Appends a new item, before the last sequence's still to be taken.
    template <typename NewItem>
    Item& add(NewItem&& item) {
        ++shift_;
        return *items_.insert(items_.begin() + static_cast<ptrdiff_t>(filled_++),
                              std::forward<NewItem>(item));
    }
    // Appends the last sequence's item `index`, later than those taken
    // before; the last sequence's items between them are dropped.
    Item& take(size_t index) {
        const size_t from = index + shift_;
        if (from != filled_) items_[filled_] = std::move(items_[from]);
        return items_[filled_++];
    }
    size_t size() const { return filled_; }
    // Drops the last sequence's items that were not taken.
    void finish() { items_.erase(items_.begin() + static_cast<ptrdiff_t>(filled_), items_.end()); }

  private:
    std::vector<Item>& items_;
    size_t lastSize_;
    size_t filled_ = 0;  // the items appended
    size_t shift_ = 0;   // how far the last sequence's items still there have moved back
};

// The last plan's tokens, matched in text order by this plan's and built
// over into this plan's.
struct Recall {
    explicit Recall(TokenMemory::Tokens& memory) : memory(memory), tokens(memory.last) {}

    TokenMemory::Tokens& memory;
    BuiltInPlace<RecalledToken> tokens;
    size_t next = 0;  // the first of the last plan's tokens not passed
};

// analyse(), or what it answered before for the same token, appended to
// `words`; null when the token is skipped.
Word* analyseOrRecall(std::u16string_view text, TextRange token, const Window& window,
                      Answers& valid, const IgnoredCallback& ignored, Recall* recall,
                      BuiltInPlace<Word>& words) {
    const bool cutOff = window.cut && token.location == window.start;
    if (!recall || cutOff) {
        std::optional<Word> word = analyse(text, token, window, valid, ignored);
        return word ? &words.add(std::move(*word)) : nullptr;
    }
    BuiltInPlace<RecalledToken>& tokens = recall->tokens;
    size_t& next = recall->next;
    const std::u16string_view key = slice(text, token);
    while (next < tokens.lastSize() && tokens.last(next).location < token.location)
        ++next;
    if (next < tokens.lastSize() && tokens.last(next).location == token.location &&
        tokens.last(next).text == key) {
        RecalledToken& recalled = tokens.take(next++);
        if (!recalled.word) return nullptr;
        Word& word = words.take(*recalled.word);
        recalled.word = words.size() - 1;
        return &word;
    }
    RecalledToken& recalled =
        tokens.add(RecalledToken{token.location, std::u16string(key), std::nullopt});
    const Word* known = rememberedAnalysis(text, token, window, valid, ignored, recall->memory);
    if (!known) return nullptr;
    recalled.word = words.size();
    Word& word = words.add(*known);
    word.range.location += token.location;
    return &word;
}

// analyse() for a token before the kept ones, through the memory's analyses
// only: the last plan's tokens are matched in text order by the kept ones.
std::optional<Word> analyseEarlier(std::u16string_view text, TextRange token, const Window& window,
                                   Answers& valid, const IgnoredCallback& ignored,
                                   TokenMemory* memory) {
    const bool cutOff = window.cut && token.location == window.start;
    if (!memory || cutOff) return analyse(text, token, window, valid, ignored);
    const Word* known = rememberedAnalysis(text, token, window, valid, ignored, memory->tokens());
    if (!known) return std::nullopt;
    std::optional<Word> word = *known;
    word->range.location += token.location;
    return word;
}

// A conversion that the words around it decide, rather than the word itself.
bool decidedByContext(const Word& word) {
    return word.characters < 2 || word.sourceValid || readsAsTyped(word) ||
           isLetterWithMark(word.before);
}

// Whether a converted word at `index` may have had evidence against it in the
// tokens before the kept ones.
bool contextCut(const std::vector<Word>& words, size_t index, const Tokens& tokens) {
    return tokens.previous && words[index].token < kContextReach && decidedByContext(words[index]);
}

// Keeps a plan's words as the last plan's, when the plan is made; `words`
// starts with the last plan's words, to be built over.
class KeptWords {
  public:
    KeptWords(TokenMemory* memory, std::vector<Word>& words) : memory_(memory), words_(words) {
        if (memory_) std::swap(memory_->tokens().lastWords, words_);
    }
    KeptWords(const KeptWords&) = delete;
    KeptWords& operator=(const KeptWords&) = delete;
    ~KeptWords() {
        if (memory_) std::swap(memory_->tokens().lastWords, words_);
    }

  private:
    TokenMemory* memory_;
    std::vector<Word>& words_;
};

}  // namespace

std::optional<Plan> plan(std::u16string_view text, int64_t caret, int64_t minimumLocation,
                         const ValidCallback& valid, const IgnoredCallback& ignored,
                         TokenMemory* memory) {
    if (caret < 1 || caret > static_cast<int64_t>(text.size())) return std::nullopt;
    // ICU walks texts with 32-bit offsets; a field of 2^31 units is not a text
    // anybody types into.
    if (caret > std::numeric_limits<int32_t>::max()) return std::nullopt;

    const std::u16string_view prefix = text.substr(0, static_cast<size_t>(caret));
    const std::optional<Window> window = chooseWindow(prefix);
    if (!window) return std::nullopt;

    const Tokens tokens = lastTokens(prefix, *window);
    std::vector<Word> words;
    Answers answers(valid);
    const KeptWords keeper(memory, words);
    words.reserve(tokens.kept.size());
    BuiltInPlace<Word> built(words);
    std::optional<Recall> recall;
    if (memory) recall.emplace(memory->tokens());
    for (size_t i = 0; i < tokens.kept.size(); ++i) {
        const TextRange& token = tokens.kept[i];
        Word* word = analyseOrRecall(prefix, token, *window, answers, ignored,
                                     recall ? &*recall : nullptr, built);
        if (!word) continue;
        word->capital = word->characters == 1 && word->before != unicode::lowercase(word->before);
        if (i > 0) {
            word->sentenceStart = endsSentence(slice(prefix, tokens.kept[i - 1]));
        } else if (tokens.previous) {
            word->sentenceStart = endsSentence(slice(prefix, *tokens.previous));
        } else {
            word->sentenceStart = !window->cut;
        }
        // Set whether or not: a recalled word keeps what the last plan found.
        word->dashAfter =
            i + 1 < tokens.kept.size() && isDash(slice(prefix, tokens.kept[i + 1]).front());
        word->token = static_cast<int>(i);
    }
    built.finish();
    if (recall) recall->tokens.finish();

    std::vector<size_t> converted;
    for (size_t i = 0; i < words.size(); ++i) {
        if (shouldConvert(words, i, minimumLocation)) converted.push_back(i);
    }
    if (converted.empty()) return std::nullopt;

    // A word decided by its context keeps the evidence of the words before
    // it that have left the kept tokens since it was typed: with them it may
    // only stay ("click the" is no "click еру" once click is 12 tokens back).
    if (std::any_of(converted.begin(), converted.end(),
                    [&](size_t i) { return contextCut(words, i, tokens); })) {
        const std::vector<TextRange> earlier =
            tokensBefore(prefix, *window, tokens.kept.front().location, kContextReach);
        std::vector<Word> widened;  // the earlier words, then the kept ones
        for (size_t i = earlier.size(); i-- > 0;) {
            auto word = analyseEarlier(prefix, earlier[i], *window, answers, ignored, memory);
            if (!word) continue;
            word->token = -1 - static_cast<int>(i);
            widened.push_back(std::move(*word));
        }
        const size_t offset = widened.size();
        widened.insert(widened.end(), words.begin(), words.end());
        std::erase_if(converted, [&](size_t i) {
            return contextCut(words, i, tokens) &&
                   !shouldConvert(widened, i + offset, minimumLocation);
        });
        if (converted.empty()) return std::nullopt;
    }

    // Words are in text order, so the plan's text is built front to back: the
    // field's text between converted words stays as it is.
    const int64_t start = words[converted.front()].range.location;
    std::u16string replacement;
    int64_t copied = start;
    for (const size_t index : converted) {
        const Word& word = words[index];
        replacement.append(text.substr(static_cast<size_t>(copied),
                                       static_cast<size_t>(word.range.location - copied)));
        replacement.append(word.after);
        replacement.append(word.punctuation);
        copied = word.range.end() + static_cast<int64_t>(word.punctuation.size());
    }
    return Plan{{start, copied - start}, std::move(replacement)};
}

}  // namespace koravel::AutomaticCorrection
