#include "main/engine/automatic_correction.h"

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "main/engine/grapheme_cursor.h"
#include "main/engine/layout.h"
#include "main/engine/unicode.h"

namespace koravel::AutomaticCorrection {
namespace {

constexpr int32_t kWindowCharacters = 512;
constexpr size_t kMaximumTokens = 12;
constexpr int kContextThreshold = 2;

// Trailing punctuation that may be peeled off a token, one character at a time.
constexpr std::u16string_view kPeelable = u".,;:!?\u2026\"\u00BB\u201D)}";

// One-letter words of each target language, lower case.
constexpr std::array<std::u16string_view, 8> kRussianOneLetterWords = {u"а", u"в", u"и", u"к",
                                                                       u"о", u"с", u"у", u"я"};
constexpr std::array<std::u16string_view, 2> kEnglishOneLetterWords = {u"i", u"a"};
constexpr std::u16string_view kCyrillicO = u"о";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "[Koravel] fatal: %s\n", what);
    std::abort();
}

// The token pattern: a maximal run of characters other than tab, line feed,
// form feed, carriage return and the Unicode separators.
const icu::RegexPattern& tokenPattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(icu::UnicodeString(u"\\S+"), 0, status));
        if (U_FAILURE(status) || !compiled) fail("the token pattern does not compile");
        return compiled;
    }();
    return *pattern;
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

// The number of characters of `text`, counting no further than `limit`.
int countCharacters(std::u16string_view text, int limit) {
    unicode::GraphemeCursor cursor(text);
    TextRange character;
    int counted = 0;
    while (counted < limit && cursor.next(character))
        ++counted;
    return counted;
}

// Whether some character of `text` has the letter property `letter`.
bool findCharacter(std::u16string_view text, bool letter) {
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

std::optional<Window> chooseWindow(std::u16string_view prefix) {
    BackwardCharacters clusters(prefix);
    // The head: everything up to and including the last whitespace character.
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
    if (slice(prefix, {lastStart, headEnd - lastStart}) == u"\n") {
        return std::nullopt;  // the current line is empty
    }

    // The current line starts after the last line feed that is not part of a
    // CR LF pair (such a pair is one character and does not split lines).
    int32_t lineStart = 0;
    for (int32_t i = lastStart; i > 0; --i) {
        if (prefix[static_cast<size_t>(i - 1)] == u'\n' &&
            (i < 2 || prefix[static_cast<size_t>(i - 2)] != u'\r')) {
            lineStart = i;
            break;
        }
    }

    // A break always follows a line feed, so the walk stops exactly at lineStart.
    int32_t windowStart = headEnd;
    for (int32_t counted = 0; counted < kWindowCharacters && windowStart > lineStart; ++counted) {
        windowStart = clusters->preceding(windowStart);
    }
    return Window{windowStart, headEnd, windowStart > lineStart};
}

// The ranges (field offsets) of the last tokens of the window.
std::vector<TextRange> lastTokens(std::u16string_view text, const Window& window) {
    const icu::UnicodeString windowText(false,
                                        reinterpret_cast<const UChar*>(text.data() + window.start),
                                        window.end - window.start);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(tokenPattern().matcher(windowText, status));
    if (U_FAILURE(status) || !matcher) fail("cannot match the token pattern");
    std::vector<TextRange> tokens;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        tokens.push_back({window.start + start, end - start});
    }
    if (tokens.size() > kMaximumTokens) {
        tokens.erase(tokens.begin(), tokens.end() - static_cast<std::ptrdiff_t>(kMaximumTokens));
    }
    return tokens;
}

// One analysed token.
struct Word {
    TextRange range;  // after any peeling of trailing punctuation
    std::u16string before;
    std::u16string after;
    Language source;
    bool sourceValid = false;
    bool targetValid = false;

    int characters = 0;  // of `before`, counted up to 2
};

bool isUpperCase(const std::u16string& word) {
    const std::u16string upper = unicode::uppercase(word);
    return upper == word || unicode::nfc(upper) == unicode::nfc(word);
}

bool isPeelable(std::u16string_view character) {
    return character.size() == 1 && kPeelable.find(character.front()) != std::u16string_view::npos;
}

// Analyses the token at `range`; absent when it is skipped.
std::optional<Word> analyse(std::u16string_view text, TextRange range, const Window& window,
                            const ValidCallback& valid, const IgnoredCallback& ignored) {
    // The first token of a cut window may be the second half of a word.
    if (window.cut && range.location == window.start) return std::nullopt;
    std::u16string word(
        text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length)));
    if (Layout::isIdentifier(word)) return std::nullopt;
    if (countCharacters(word, 2) >= 2 && anyLetter(word) && isUpperCase(word)) {
        return std::nullopt;  // capitals: NASA, ЦРУ, and GHBDTN too
    }
    while (!word.empty()) {
        std::u16string after = Layout::convert(word);
        Language source = Layout::language(word).value_or(kEnglish);
        const Language target = otherLanguage(source);
        if (ignored(word) || ignored(after)) return std::nullopt;
        const bool sourceValid = valid(word, source);
        const bool targetValid = !after.empty() && allLetters(after) && valid(after, target);
        if (targetValid || allLetters(word)) {
            const int counted = countCharacters(word, 2);
            return Word{range,       std::move(word), std::move(after), std::move(source),
                        sourceValid, targetValid,     counted};
        }
        if (!isPeelable(lastCharacter(word))) return std::nullopt;
        // The peeled character stays in the field, outside the word's range.
        word.pop_back();
        range.length -= 1;
    }
    return std::nullopt;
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

Context countContext(const std::vector<Word>& words) {
    Context context;
    for (const Word& word : words) {
        if (word.characters < 2) continue;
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

bool shouldConvert(const std::vector<Word>& words, size_t index, const Context& context,
                   int64_t minimumLocation) {
    const Word& word = words[index];
    if (word.range.location < minimumLocation) return false;
    if (word.before == word.after || !word.targetValid) return false;
    if (word.characters >= 2) return !word.sourceValid;

    const Language target = otherLanguage(word.source);
    const std::u16string lowered = unicode::lowercase(word.after);
    if (!isOneLetterWord(lowered, target)) return false;
    // о follows the word just before it: "отзывы j" is "отзывы о".
    if (lowered == kCyrillicO && index > 0) return resolved(words[index - 1]) == kRussian;
    return context[target] >= kContextThreshold && context[word.source] == 0;
}

}  // namespace

std::optional<Plan> plan(std::u16string_view text, int64_t caret, int64_t minimumLocation,
                         const ValidCallback& valid, const IgnoredCallback& ignored) {
    if (caret < 1 || caret > static_cast<int64_t>(text.size())) return std::nullopt;
    // ICU walks texts with 32-bit offsets; a field of 2^31 units is not a text
    // anybody types into.
    if (caret > std::numeric_limits<int32_t>::max()) return std::nullopt;

    const std::u16string_view prefix = text.substr(0, static_cast<size_t>(caret));
    const std::optional<Window> window = chooseWindow(prefix);
    if (!window) return std::nullopt;

    std::vector<Word> words;
    for (const TextRange& token : lastTokens(prefix, *window)) {
        if (auto word = analyse(prefix, token, *window, valid, ignored)) {
            words.push_back(std::move(*word));
        }
    }

    const Context context = countContext(words);
    std::vector<size_t> converted;
    for (size_t i = 0; i < words.size(); ++i) {
        if (shouldConvert(words, i, context, minimumLocation)) converted.push_back(i);
    }
    if (converted.empty()) return std::nullopt;

    // Words are in text order, so the plan's text is built front to back: the
    // field's text between converted words stays as it is.
    const int64_t start = words[converted.front()].range.location;
    const int64_t end = words[converted.back()].range.end();
    std::u16string replacement;
    int64_t copied = start;
    for (const size_t index : converted) {
        const Word& word = words[index];
        replacement.append(text.substr(static_cast<size_t>(copied),
                                       static_cast<size_t>(word.range.location - copied)));
        replacement.append(word.after);
        copied = word.range.end();
    }
    return Plan{{start, end - start}, std::move(replacement)};
}

}  // namespace koravel::AutomaticCorrection
