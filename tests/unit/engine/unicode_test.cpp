#include "main/engine/unicode.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace koravel {
namespace {

std::string utf8(std::u16string_view text) {
    return unicode::toUtf8(text);
}

// Grapheme boundaries as ICU finds them on the whole text: the reference the
// engine's fast path must agree with.
std::vector<TextRange> icuGraphemes(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    EXPECT_TRUE(U_SUCCESS(status));
    const icu::UnicodeString copy(false, reinterpret_cast<const UChar*>(text.data()),
                                  static_cast<int32_t>(text.size()));
    breaks->setText(copy);
    std::vector<TextRange> ranges;
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
        ranges.push_back({start, end - start});
        start = end;
    }
    return ranges;
}

std::u16string repeat(std::u16string_view piece, size_t times) {
    std::u16string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

TEST(UnicodeGraphemes, AgreesWithIcuOnTrickyTexts) {
    // Longer than one batch of boundaries the engine takes from ICU at a time.
    const std::u16string manyEmoji = repeat(u"👍🏽", 70);
    const std::u16string manyFlags = repeat(u"🇷", 41);  // odd count: pairs, then one left
    const std::u16string manyMarks = u"a" + repeat(u"\u0301", 100);
    const std::u16string everything = u"a" + manyEmoji + u"b" + manyFlags + manyMarks;
    const std::vector<std::u16string> texts = {
        u"",
        u"ghbdtn привет",
        u"e\u0301 и\u0306 a\u20DD",
        u"a\r\nb\rc\nd",
        u"\u00A9\u200D\u00A9 x\u200Dy",  // ZWJ between pictographs joins, between letters not
        u"👨‍👩‍👧‍👦 👍🏽 🇷🇺🇺🇸",
        u"\u0600\u0661 x",  // a prepended concatenation mark joins what follows
        u"क्षि हिन्दी",       // Devanagari clusters with virama and vowel signs
        u"한국어 \u1100\u1161\u11A8",
        u"\xD800 \xDC00x\xDBFF",  // unpaired surrogates
        u"x\u0308\u200Dy\uFE0F",
        manyEmoji,
        manyFlags,
        manyMarks,
        everything,
    };
    for (const std::u16string& text : texts) {
        EXPECT_EQ(unicode::graphemes(text), icuGraphemes(text)) << utf8(text);
        EXPECT_EQ(unicode::characterCount(text), icuGraphemes(text).size()) << utf8(text);
    }
}

TEST(UnicodeGraphemes, AgreesWithIcuOnRandomMixtures) {
    // Units chosen to hit every no-break rule next to simple units.
    const std::u16string alphabet =
        u"aя \t\n\r\u0301\u0306\u200D\u00A9\u263A\uFE0F\u0600\u0915\u094D\u093F\u1100\u1161"
        u"\u11A8\uAC00\xD83D\xDC4D\xDFFD\xD83C\xDDF7\u0903";
    std::mt19937 random(12345);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<size_t> length(0, 40);
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        for (size_t i = length(random); i > 0; --i)
            text += alphabet[pick(random)];
        ASSERT_EQ(unicode::graphemes(text), icuGraphemes(text)) << "round " << round;
    }
}

TEST(UnicodeProperties, Cases) {
    struct Case {
        std::u16string character;
        bool whitespace, letter, numeric, ascii;
    };
    const std::vector<Case> cases = {
        {u" ", true, false, false, true},        {u"\t", true, false, false, true},
        {u"\r\n", true, false, false, true},     {u"\u00A0", true, false, false, false},
        {u"\u3000", true, false, false, false},  {u"a", false, true, false, true},
        {u"я", false, true, false, false},       {u"e\u0301", false, true, false, false},
        {u"7", false, false, true, true},        {u"½", false, false, true, false},
        {u"Ⅻ", false, true, true, false},        {u"①", false, false, true, false},
        {u"𝟙", false, false, true, false},       {u"😀", false, false, false, false},
        {u",", false, false, false, true},       {u"", false, false, false, false},
        {u"\u200B", false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unicode::isWhitespace(c.character), c.whitespace) << utf8(c.character);
        EXPECT_EQ(unicode::isLetter(c.character), c.letter) << utf8(c.character);
        EXPECT_EQ(unicode::isNumeric(c.character), c.numeric) << utf8(c.character);
        EXPECT_EQ(unicode::isAscii(c.character), c.ascii) << utf8(c.character);
    }
}

TEST(UnicodeMapping, NormalisationAndCaseIgnoreTheLocale) {
    EXPECT_EQ(utf8(unicode::nfc(u"\u0438\u0306e\u0301")), "йé");
    EXPECT_EQ(utf8(unicode::nfc(u"")), "");
    EXPECT_EQ(utf8(unicode::lowercase(u"ПРИВЕТ Ghbdtn İ")), "привет ghbdtn i\u0307");
    EXPECT_EQ(utf8(unicode::uppercase(u"straße ёж i")), "STRASSE ЁЖ I");
    // Case mapping may change the length; a long text needs the second pass.
    const std::u16string many(500, u'ß');
    EXPECT_EQ(unicode::uppercase(many), std::u16string(1000, u'S'));
}

TEST(UnicodeUtf8, RoundTripsValidText) {
    using namespace std::string_literals;
    const std::string text = "ghbdtn привет 😀 \0 end"s;
    const auto decoded = unicode::fromUtf8(text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), 22u);
    EXPECT_EQ(unicode::toUtf8(*decoded), text);
    EXPECT_EQ(unicode::fromUtf8(""), std::u16string());
}

TEST(UnicodeUtf8, InvalidInputIsAbsent) {
    for (const std::string& bad : {
             std::string("\xFF"),
             std::string("abc\xC3"),           // truncated sequence
             std::string("\xC0\xAF"),          // overlong "/"
             std::string("\xED\xA0\x80"),      // an encoded surrogate
             std::string("\xF4\x90\x80\x80"),  // beyond U+10FFFF
             std::string("\x80x"),             // lone continuation byte
         }) {
        EXPECT_EQ(unicode::fromUtf8(bad), std::nullopt) << "bytes: " << bad.size();
    }
}

TEST(UnicodeUtf8, UnpairedSurrogateBecomesReplacementCharacter) {
    EXPECT_EQ(unicode::toUtf8(u"a\xD800z"), "a\uFFFDz");
}

}  // namespace
}  // namespace koravel
