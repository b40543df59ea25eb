#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "main/engine/layout.h"
#include "main/engine/unicode.h"

namespace koravel {
namespace {

std::string utf8(std::u16string_view text) {
    return unicode::toUtf8(text);
}

std::string show(const std::optional<TextRange>& range) {
    return range ? describe(*range) : "absent";
}

struct WordCase {
    std::u16string text;
    int64_t caret;
    bool skipWhitespace;
    std::optional<TextRange> expected;
};

TEST(LayoutLastWord, Cases) {
    const std::vector<WordCase> cases = {
        {u"test ghbdtn", 11, true, TextRange{5, 6}},
        {u"test ghbdtn ", 12, true, TextRange{5, 6}},
        {u"test ghbdtn \t\n", 14, true, TextRange{5, 6}},
        {u"test ghbdtn ", 12, false, std::nullopt},
        {u"mesh wifi копbz", 15, true, TextRange{10, 5}},
        {u"test ghbdtn", 7, true, TextRange{5, 2}},  // the word ends at the caret
        // Identifiers are never converted in part.
        {u"DA-10", 5, true, std::nullopt},
        {u"write @ghbdtn", 13, true, std::nullopt},
        {u"see /usr/local", 14, true, std::nullopt},
        {u"ghbdtn 2024", 11, true, std::nullopt},
        {u"ghbdtn 2024 ", 12, true, std::nullopt},
        {u"snake_case", 10, true, std::nullopt},
        {u"2024 ghbdtn", 11, true, TextRange{5, 6}},  // only the last token counts
        // Word marks belong to the word; other punctuation ends it.
        {u"ghbdtn!", 7, true, std::nullopt},
        {u"ghbdtn,", 7, true, TextRange{0, 7}},
        {u"(ghbdtn", 7, true, TextRange{1, 6}},
        {u"k.,bn", 5, true, TextRange{0, 5}},
        {u"[tkj'", 5, true, TextRange{0, 5}},
        // Carets outside the text and empty texts.
        {u"ghbdtn", 0, true, std::nullopt},
        {u"ghbdtn", -1, true, std::nullopt},
        {u"ghbdtn", 7, true, std::nullopt},
        {u"", 0, true, std::nullopt},
        {u"   ", 3, true, std::nullopt},
        // Characters outside the BMP end the word at once.
        {u"привет😀", 8, true, std::nullopt},
        {u"😀привет", 8, true, TextRange{2, 6}},
        {u"ghbdtn😀 ", 9, true, std::nullopt},
        // Combining marks are letters (general category M).
        {u"e\u0301t", 3, true, TextRange{0, 3}},
        // Whitespace the identifier test sees is Unicode whitespace.
        {u"a1\u3000ghbdtn", 9, true, TextRange{3, 6}},
        {u"ghbdtn\u00A0", 7, true, TextRange{0, 6}},
    };
    for (const WordCase& c : cases) {
        EXPECT_EQ(show(Layout::lastWord(c.text, c.caret, c.skipWhitespace)), show(c.expected))
            << utf8(c.text) << " caret " << c.caret << " skip " << c.skipWhitespace;
    }
}

TEST(LayoutLastWord, FindsTheLastTokenAfterLongWhitespaceAndText) {
    // Long fields: the result must not depend on how far back the text goes.
    std::u16string text;
    for (int i = 0; i < 2000; ++i)
        text += u"ntrcn 😀 e\u0301 ";
    text += u"x1";
    text += std::u16string(3000, u' ');
    const auto caret = static_cast<int64_t>(text.size());
    EXPECT_EQ(Layout::lastWord(text, caret, true), std::nullopt);  // "x1" is an identifier
    text += u"ghbdtn";
    EXPECT_EQ(show(Layout::lastWord(text, static_cast<int64_t>(text.size()), true)),
              show(TextRange{static_cast<int64_t>(text.size()) - 6, 6}));
}

TEST(LayoutPreviousCharacter, Cases) {
    const std::vector<std::tuple<std::u16string, int64_t, std::optional<TextRange>>> cases = {
        {u"тестю", 5, TextRange{4, 1}},
        {u"a😀", 3, TextRange{1, 2}},
        {u"a😀", 2, TextRange{1, 2}},  // caret inside the pair: the whole pair
        {u"e\u0301", 2, TextRange{0, 2}},
        {u"e\u0301", 1, TextRange{0, 2}},
        {u"xe\u0301\u0302y", 4, TextRange{1, 3}},
        {u"👍🏽!", 4, TextRange{0, 4}},
        {u"a\r\n", 3, TextRange{1, 2}},
        {u"ab", 0, std::nullopt},
        {u"ab", -2, std::nullopt},
        {u"ab", 3, std::nullopt},
        {u"", 0, std::nullopt},
    };
    for (const auto& [text, caret, expected] : cases) {
        EXPECT_EQ(show(Layout::previousCharacter(text, caret)), show(expected))
            << utf8(text) << " caret " << caret;
    }
}

TEST(LayoutIsIdentifier, Cases) {
    const std::vector<std::pair<std::u16string, bool>> cases = {
        {u"@ghbdtn", true},    {u"#ntu", true},     {u"a/b", true},       {u"C:\\x", true},
        {u"snake_case", true}, {u"DA-10", true},    {u"2fast", true},     {u"½", true},
        {u"Ⅻ", true},          {u"x=y", true},      {u"٣", true},         {u"𝟙", true},
        {u"ghbdtn,", false},   {u"k.,bn", false},   {u"(привет)", false}, {u"", false},
        {u"😀", false},         {u"-\u0301", false},  // a hyphen with a mark is another character
    };
    for (const auto& [token, expected] : cases) {
        EXPECT_EQ(Layout::isIdentifier(token), expected) << utf8(token);
    }
}

}  // namespace
}  // namespace koravel
