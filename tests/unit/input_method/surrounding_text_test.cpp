#include "frontends/input_method/surrounding_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/engine/unicode.h"

namespace koravel::input_method {
namespace {

TEST(SurroundingText, FrameworkOffsetsBecomeUtf16) {
    struct Case {
        const char* name;
        std::string text;
        int64_t cursor;
        int64_t anchor;
        TextUnit unit;
        std::optional<Surrounding> expected;
    };
    const std::vector<Case> cases = {
        {"bytes after a Cyrillic word", "привет ", 13, 13, TextUnit::utf8Bytes,
         Surrounding{u"привет ", {7, 0}, 7}},
        {"characters after a Cyrillic word", "привет ", 7, 7, TextUnit::codePoints,
         Surrounding{u"привет ", {7, 0}, 7}},
        {"an emoji is two UTF-16 units", "a😀b", 5, 5, TextUnit::utf8Bytes,
         Surrounding{u"a😀b", {3, 0}, 3}},
        {"an emoji is one character", "a😀b", 2, 2, TextUnit::codePoints,
         Surrounding{u"a😀b", {3, 0}, 3}},
        {"selection made backwards", "ghbdtn rfr", 0, 6, TextUnit::codePoints,
         Surrounding{u"ghbdtn rfr", {0, 6}, 0}},
        {"selection made forwards", "да ghbdtn", 11, 5, TextUnit::utf8Bytes,
         Surrounding{u"да ghbdtn", {3, 6}, 9}},
        {"empty field", "", 0, 0, TextUnit::utf8Bytes, Surrounding{u"", {0, 0}, 0}},
        {"cursor inside a character", "привет", 1, 1, TextUnit::utf8Bytes, std::nullopt},
        {"cursor past the end", "abc", 4, 4, TextUnit::codePoints, std::nullopt},
        {"anchor past the end", "abc", 1, 9, TextUnit::utf8Bytes, std::nullopt},
        {"negative cursor", "abc", -1, 0, TextUnit::utf8Bytes, std::nullopt},
        {"invalid UTF-8", "ab\xff", 1, 1, TextUnit::utf8Bytes, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(surroundingFrom(c.text, c.cursor, c.anchor, c.unit), c.expected) << c.name;
}

TEST(SurroundingText, LengthInEachUnit) {
    EXPECT_EQ(lengthIn(u"ghbdtn", TextUnit::utf8Bytes), 6);
    EXPECT_EQ(lengthIn(u"привет", TextUnit::utf8Bytes), 12);
    EXPECT_EQ(lengthIn(u"привет", TextUnit::codePoints), 6);
    EXPECT_EQ(lengthIn(u"€😀", TextUnit::utf8Bytes), 7);
    EXPECT_EQ(lengthIn(u"€😀", TextUnit::codePoints), 2);
}

// A toolkit as the framework drives it: delete around the cursor (counted in
// its unit), then insert the commit at the cursor, replacing any selection.
// For `codePointsByByteCount` the framework turns the code points cursor for
// into their UTF-8 length, which the toolkit deletes as code points.
struct Toolkit {
    std::u16string text;
    int64_t cursor;  // UTF-16
    TextRange selection;

    // The UTF-16 offset `count` units from `from` (backwards when negative).
    int64_t step(int64_t from, int64_t count, TextUnit unit) const {
        int64_t at = from;
        while (count > 0) {
            int64_t next = at + 1;
            if (next < static_cast<int64_t>(text.size()) && text[next] >= 0xDC00 &&
                text[next] <= 0xDFFF)
                ++next;
            count -= lengthIn(std::u16string_view(text).substr(at, next - at), unit);
            at = next;
        }
        while (count < 0) {
            int64_t previous = at - 1;
            if (previous > 0 && text[previous] >= 0xDC00 && text[previous] <= 0xDFFF) --previous;
            count += lengthIn(std::u16string_view(text).substr(previous, at - previous), unit);
            at = previous;
        }
        return at;
    }

    std::u16string_view between(int64_t from, int64_t to) const {
        return std::u16string_view(text).substr(from, to - from);
    }

    void apply(const Replacement& replacement, TextUnit unit) {
        if (replacement.deleteLength > 0 && unit == TextUnit::codePointsByByteCount) {
            const int64_t before = lengthIn(
                between(step(cursor, replacement.deleteOffset, TextUnit::codePoints), cursor),
                TextUnit::utf8Bytes);
            const int64_t after = lengthIn(
                between(cursor, step(cursor, replacement.deleteOffset + replacement.deleteLength,
                                     TextUnit::codePoints)),
                TextUnit::utf8Bytes);
            const int64_t from = step(cursor, -before, TextUnit::codePoints);
            text.erase(from, step(cursor, after, TextUnit::codePoints) - from);
            cursor = from;
        } else if (replacement.deleteLength > 0) {
            const int64_t from = step(cursor, replacement.deleteOffset, unit);
            const int64_t to = step(from, replacement.deleteLength, unit);
            text.erase(from, to - from);
            cursor = from;
        }
        if (selection.length > 0) {
            text.erase(selection.location, selection.length);
            cursor = selection.location;
        }
        text.insert(cursor, replacement.commit);
        cursor += static_cast<int64_t>(replacement.commit.size());
    }
};

TEST(SurroundingText, ReplacementLeavesTheExpectedTextInEitherUnit) {
    struct Case {
        const char* name;
        std::u16string text;
        TextRange selection;
        int64_t cursor;
        TextRange range;
        std::u16string replacement;
        std::u16string expected;
        int64_t caretAfter;
    };
    const std::vector<Case> cases = {
        {"last word at the caret", u"да ghbdtn", {9, 0}, 9, {3, 6}, u"привет", u"да привет", 9},
        {"last word before a space", u"ghbdtn ", {7, 0}, 7, {0, 6}, u"привет", u"привет ", 7},
        {"Cyrillic word back to Latin",
         u"руддщ цщкдв",
         {11, 0},
         11,
         {6, 5},
         u"world",
         u"руддщ world",
         11},
        {"sentence before the caret",
         u"ghbdtn rfr ltkf ",
         {16, 0},
         16,
         {0, 15},
         u"привет как дела",
         u"привет как дела ",
         16},
        {"text after the caret stays",
         u"ghbdtn и дальше",
         {6, 0},
         6,
         {0, 6},
         u"привет",
         u"привет и дальше",
         6},
        {"emoji between word and caret", u"ghbdtn😀", {8, 0}, 8, {0, 6}, u"привет", u"привет😀", 8},
        {"range after the caret", u"ab cd", {0, 0}, 0, {3, 2}, u"вс", u"ab вс", 5},
        {"the selection itself",
         u"раз ghbdtn два",
         {4, 6},
         10,
         {4, 6},
         u"привет",
         u"раз привет два",
         10},
        {"one character", u"тестю", {5, 0}, 5, {4, 1}, u".", u"тест.", 5},
        {"Cyrillic at the start of the field",
         u"привет",
         {6, 0},
         6,
         {0, 6},
         u"ghbdtn",
         u"ghbdtn",
         6},
        {"one Cyrillic character after a space",
         u"ghbdtn и",
         {8, 0},
         8,
         {7, 1},
         u"b",
         u"ghbdtn b",
         8},
        {"emoji before a Cyrillic word", u"😀 руддщ", {8, 0}, 8, {3, 5}, u"hello", u"😀 hello", 8},
    };
    for (TextUnit unit :
         {TextUnit::utf8Bytes, TextUnit::codePoints, TextUnit::codePointsByByteCount}) {
        for (const Case& c : cases) {
            Surrounding surrounding{c.text, c.selection, c.cursor};
            std::optional<Replacement> plan =
                planReplacement(surrounding, c.range, c.replacement, unit);
            ASSERT_TRUE(plan) << c.name;
            EXPECT_EQ(plan->expected, c.expected) << c.name;
            Toolkit toolkit{c.text, c.cursor, c.selection};
            toolkit.apply(*plan, unit);
            EXPECT_EQ(toolkit.text, c.expected) << c.name;
            EXPECT_EQ(toolkit.cursor, c.caretAfter) << c.name;
        }
    }
}

TEST(SurroundingText, AWidenedDeletionStaysInsideTheText) {
    // A client that deletes two code points for the one Cyrillic letter cursor
    // for has none before it to take: refused rather than deleting less.
    EXPECT_FALSE(planReplacement(Surrounding{u"и", {1, 0}, 1}, {0, 1}, u"b",
                                 TextUnit::codePointsByByteCount));
    EXPECT_FALSE(planReplacement(Surrounding{u"мир", {3, 0}, 3}, {0, 3}, u"vbh",
                                 TextUnit::codePointsByByteCount));
    // Widened by one letter, committed again.
    EXPECT_EQ(planReplacement(Surrounding{u"а мир", {5, 0}, 5}, {2, 3}, u"vbh",
                              TextUnit::codePointsByByteCount),
              (Replacement{-2, 2, u" vbh", u"а vbh"}));
}

TEST(SurroundingText, RefusesRangesItCannotReplace) {
    const Surrounding caret{u"ghbdtn", {6, 0}, 6};
    const Surrounding selected{u"ghbdtn rfr", {7, 3}, 10};
    EXPECT_FALSE(planReplacement(caret, {0, 7}, u"x", TextUnit::utf8Bytes));
    EXPECT_FALSE(planReplacement(caret, {-1, 2}, u"x", TextUnit::utf8Bytes));
    EXPECT_FALSE(planReplacement(selected, {0, 6}, u"привет", TextUnit::utf8Bytes));
    EXPECT_FALSE(
        planReplacement(Surrounding{u"ab", {0, 0}, 5}, {0, 1}, u"x", TextUnit::codePoints));
}

}  // namespace
}  // namespace koravel::input_method
