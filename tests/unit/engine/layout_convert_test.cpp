#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "main/engine/layout.h"
#include "main/engine/layout_tables.h"
#include "main/engine/unicode.h"

namespace koravel {
namespace {

std::string utf8(std::u16string_view text) {
    return unicode::toUtf8(text);
}

// The rows of the key table, written out independently of the tables in the
// code, so that a shifted or swapped character shows up as a failing row.
TEST(LayoutTables, EveryKeyRowConvertsBothWays) {
    struct Row {
        std::u16string english;
        std::u16string russian;
    };
    const std::vector<Row> rows = {
        {u"`", u"ё"},
        {u"qwertyuiop[]", u"йцукенгшщзхъ"},
        {u"asdfghjkl;'", u"фывапролджэ"},
        {u"zxcvbnm,./", u"ячсмитьбю."},
        {u"~", u"Ё"},
        {u"QWERTYUIOP{}", u"ЙЦУКЕНГШЩЗХЪ"},
        {u"ASDFGHJKL:\"", u"ФЫВАПРОЛДЖЭ"},
        {u"ZXCVBNM<>?", u"ЯЧСМИТЬБЮ,"},
        {u"@#$^&", u"\"№;:?"},
    };
    size_t pairs = 0;
    for (const Row& row : rows) {
        ASSERT_EQ(row.english.size(), row.russian.size());
        for (size_t i = 0; i < row.english.size(); ++i) {
            const std::u16string en(1, row.english[i]);
            const std::u16string ru(1, row.russian[i]);
            EXPECT_EQ(utf8(Layout::convert(en, kEnglish)), utf8(ru)) << utf8(en);
            EXPECT_EQ(utf8(Layout::convert(ru, kRussian)), utf8(en)) << utf8(ru);
            EXPECT_EQ(Layout::forward().at(row.english[i]), row.russian[i]);
            EXPECT_EQ(Layout::backward().at(row.russian[i]), row.english[i]);
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, 73u);
    EXPECT_EQ(Layout::forward().size(), 73u);
    EXPECT_EQ(Layout::backward().size(), 73u);
}

TEST(LayoutTables, UnconvertedCharactersAreNotKeys) {
    const std::u16string outside = u"0123456789!%*()-_=+\\|éіїєў漢ı";
    for (const char16_t c : outside) {
        EXPECT_FALSE(Layout::forward().contains(c)) << utf8(std::u16string(1, c));
        EXPECT_FALSE(Layout::backward().contains(c)) << utf8(std::u16string(1, c));
    }
}

TEST(LayoutTablesDeathTest, RepeatedKeyStopsTheProgram) {
    EXPECT_DEATH(Layout::tables::uniqueMap(u"abca", u"wxyz"), "appears twice");
}

struct ConvertCase {
    std::u16string input;
    std::optional<Language> source;
    std::u16string expected;
};

std::vector<ConvertCase> convertCases() {
    return {
        {u"ghbdtn", std::nullopt, u"привет"},
        {u"руддщ цщкдв", std::nullopt, u"hello world"},
        {u"Ghbdtn", std::nullopt, u"Привет"},
        {u"ghbdtn,", std::nullopt, u"приветб"},
        // The last decisive letter picks the direction; the other alphabet passes.
        {u"копbz", std::nullopt, u"копия"},
        {u"helдщ", std::nullopt, u"hello"},
        {u"привет ghbdtn", std::nullopt, u"ghbdtn привет"},
        // Whitespace of every kind stays exactly where it was.
        {u"ghbdtn  vbh\tyjdsq\nujl\r\nlheu\u00A0b\u3000z", std::nullopt,
         u"привет  мир\tновый\nгод\r\nдруг\u00A0и\u3000я"},
        {u"  \t\n", std::nullopt, u"  \t\n"},
        {u"", std::nullopt, u""},
        {u"", kRussian, u""},
        // Runs without a decisive character follow the fallback.
        {u".", kRussian, u"/"},
        {u".", kEnglish, u"ю"},
        {u".", std::nullopt, u"ю"},
        {u".", std::string("de"), u"ю"},
        {u"/", std::nullopt, u"."},
        {u"123", kRussian, u"123"},
        {u"123", std::nullopt, u"123"},
        {u"№;", kRussian, u"#$"},
        // A decisive letter ignores the fallback.
        {u"ghbdtn", kRussian, u"привет"},
        {u"руддщ", kEnglish, u"hello"},
        // Each run goes by its own evidence; an undecided run uses the fallback.
        {u"hello ? руддщ", kRussian, u"руддщ & hello"},
        // Canonically equivalent characters find the same entry.
        {u"\u0438\u0306", std::nullopt, u"q"},
        {u"\u0438\u0306\u0438", std::nullopt, u"qb"},
        {u"\u037E", kEnglish, u"ж"},  // GREEK QUESTION MARK is canonically ";"
        // Characters that merely start with a key are other characters.
        {u"e\u0301a\u20DD", std::nullopt, u"e\u0301a\u20DD"},
        {u"ab\u0301c", std::nullopt, u"фb\u0301с"},
        // Emoji, other scripts and unpaired surrogates pass through.
        {u"ghbdtn😀vbh", std::nullopt, u"привет😀мир"},
        {u"👨‍👩‍👧 ghbdtn 🇷🇺", std::nullopt,
         u"👨‍👩‍👧 привет 🇷🇺"},
        {u"\xD800z\xDC00", std::nullopt, u"\xD800я\xDC00"},
        {u"漢字 é ı", kEnglish, u"漢字 é ı"},
    };
}

TEST(LayoutConvert, Cases) {
    for (const ConvertCase& c : convertCases()) {
        EXPECT_EQ(utf8(Layout::convert(c.input, c.source)), utf8(c.expected))
            << "input: " << utf8(c.input) << " source: " << c.source.value_or("(none)");
    }
}

// The conversion on UTF-8 bytes must answer exactly what the UTF-16 one does.
std::string convertUtf8(const std::string& text, const std::optional<Language>& source) {
    std::string out;
    EXPECT_TRUE(Layout::convertUtf8Appending(text, source, out)) << text;
    return out;
}

TEST(LayoutConvertUtf8, Cases) {
    for (const ConvertCase& c : convertCases()) {
        const std::string input = utf8(c.input);
        if (unicode::fromUtf8(input) != c.input) continue;  // unpaired surrogates have no UTF-8
        EXPECT_EQ(convertUtf8(input, c.source), utf8(c.expected))
            << "input: " << input << " source: " << c.source.value_or("(none)");
    }
}

// Random texts from pieces that exercise every way out of the fast paths:
// keys of both maps, whitespace of one, two and three bytes (alone, as CR LF,
// and followed by a combining mark), combining marks on letters and on spaces
// (U+0483 is Cyrillic), decomposed й, a Prepend character, emoji sequences,
// regional indicators, three-byte characters that are keys (№) or not.
//
// Short texts try the pieces against each other; long texts, mostly of
// ASCII and Cyrillic words that 64-byte blocks take whole, with the other
// pieces now and then, put block edges, runs across them, words longer than
// a block and every way out of a block at every offset.
TEST(LayoutConvertUtf8, AgreesWithTheUtf16ConversionOnRandomTexts) {
    const std::vector<std::u16string> blockPieces = {
        u"ghbdtn",
        u"hello",
        u"Ghbdtn",
        u"привет",
        u"руддщ",
        u"Мир",
        u"g",
        u"п",
        u"ё",
        u",",
        u".",
        u"?",
        u"1",
        u"\x7F",
        u" ",
        u" ",
        u" ",
        u"\n",
        u"\t",
        u"  ",
        // Longer than a block.
        u"ghbdtnvbhhtkbpgjxnbujnjdghbdtnvbhhtkbpgjxnbujnjdghbdtnvbhhtkbpgjxnb",
        u"приветмирпроектпочтиготовприветмир",
    };
    const std::vector<std::u16string> pieces = {
        u"g",
        u"h",
        u"Q",
        u"~",
        u"`",
        u",",
        u".",
        u"/",
        u"?",
        u"@",
        u"#",
        u"&",
        u"\"",
        u";",
        u"1",
        u"-",
        u"(",
        u"п",
        u"Ж",
        u"ё",
        u"Ё",
        u"і",
        u"№",
        u"Ӂ",
        u"é",
        u"ı",
        u"—",
        u"漢",
        u" ",
        u"  ",
        u"\t",
        u"\n",
        u"\r\n",
        u"\r",
        u"\u0085",
        u"\u00A0",
        u"\u3000",
        u"\u2028",
        u" \u0301",
        u" \u0483",
        u"\u0301",
        u"\u0483",
        u"a\u0301",
        u"\u0438\u0306",
        u"\u037E",
        u"\u0600",
        u"😀",
        u"👍🏽",
        u"👨‍👩‍👧",
        u"🇷🇺",
        u"\u200D",
        u"\u1100\u1161",
        u"\x7F",
        u"\u0001",
    };
    struct Shape {
        const char* name;
        int rounds;
        size_t maxPieces;
        double otherPieces;  // the share of pieces from `pieces` rather than `blockPieces`
    };
    const Shape shapes[] = {
        {"short", 20000, 12, 1.0},
        {"long, mostly blocks", 1500, 400, 0.02},
        {"long, blocks alone", 500, 400, 0.0},
    };
    std::mt19937 random(20261218);
    std::uniform_int_distribution<size_t> pickOther(0, pieces.size() - 1);
    std::uniform_int_distribution<size_t> pickBlock(0, blockPieces.size() - 1);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const std::vector<std::optional<Language>> sources = {std::nullopt, kEnglish, kRussian};
    int mismatches = 0;
    for (const Shape& shape : shapes) {
        std::uniform_int_distribution<size_t> length(0, shape.maxPieces);
        for (int round = 0; round < shape.rounds && mismatches < 5; ++round) {
            std::u16string text;
            for (size_t k = length(random); k > 0; --k) {
                text += chance(random) < shape.otherPieces ? pieces[pickOther(random)]
                                                           : blockPieces[pickBlock(random)];
            }
            const auto& source = sources[static_cast<size_t>(round) % sources.size()];
            const std::string expected = utf8(Layout::convert(text, source));
            const std::string actual = convertUtf8(utf8(text), source);
            if (actual != expected) {
                ++mismatches;
                ADD_FAILURE() << shape.name << " input: " << utf8(text)
                              << " source: " << source.value_or("(none)")
                              << "\n  expected: " << expected << "\n  actual:   " << actual;
            }
        }
    }
}

TEST(LayoutConvertUtf8, RefusesInvalidUtf8AndLeavesTheBufferAsItWas) {
    const std::vector<std::string> invalid = {
        "\xFF",              // never a UTF-8 byte
        "ghbdtn \x80",       // a continuation byte without a lead
        "\xD0\xBF\x80",      // one continuation too many
        "\xD0 x",            // a lead without its continuation
        "ghbdtn \xD0",       // a lead at the very end
        "\xC0\xAF",          // an overlong form
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xE2\x84",          // a three-byte character cut short
        "\xCC\x81\xFF",      // bad bytes after a combining mark (the UTF-16 path)
    };
    // Alone, and inside long valid text at every offset of a 64-byte block.
    std::string filler;
    while (filler.size() < 200)
        filler += "ghbdtn, привет vbh\t";
    for (const std::string& bad : invalid) {
        std::vector<std::string> texts = {bad};
        for (size_t at = 0; at < 130; ++at) {
            if ((static_cast<uint8_t>(filler[at]) & 0xC0) != 0x80)
                texts.push_back(filler.substr(0, at) + bad + filler.substr(at));
        }
        for (const std::string& text : texts) {
            std::string out = "kept";
            EXPECT_FALSE(Layout::convertUtf8Appending(text, std::nullopt, out)) << text;
            EXPECT_EQ(out, "kept");
        }
    }
}

TEST(LayoutConvert, SingleColumnRunsConvertBackToThemselves) {
    for (const std::u16string text :
         {u"ghbdtn", u"Ghbdtn, vbh!", u"привет, мир.", u"{}[]:\"<>?`~", u"ЁЖЭ ХЪ ёжэ"}) {
        const std::u16string once = Layout::convert(text);
        EXPECT_EQ(once.size(), text.size()) << utf8(text);
        EXPECT_EQ(utf8(Layout::convert(once)), utf8(text)) << utf8(text);
    }
    // A mixed run is not its own inverse.
    EXPECT_EQ(utf8(Layout::convert(Layout::convert(u"копbz"))), "rjgbz");
}

TEST(LayoutConvert, AppendsToAnExistingBuffer) {
    std::u16string buffer = u"> ";
    Layout::convertAppending(u"ghbdtn", std::nullopt, buffer);
    Layout::convertAppending(u" руддщ", std::nullopt, buffer);
    EXPECT_EQ(utf8(buffer), "> привет hello");

    std::string bytes = "> ";
    EXPECT_TRUE(Layout::convertUtf8Appending("ghbdtn", std::nullopt, bytes));
    EXPECT_TRUE(Layout::convertUtf8Appending(" руддщ", std::nullopt, bytes));
    EXPECT_EQ(bytes, "> привет hello");
}

TEST(LayoutConvert, GivesTheSameAnswerOnManyThreadsAtOnce) {
    // Texts that need the ICU segmentation on every thread.
    const std::u16string text = u"ghbdtn👍🏽 e\u0301 \u0438\u0306 руддщ";
    const std::string expected = utf8(Layout::convert(text));
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (utf8(Layout::convert(text)) != expected) ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const int m : mismatches)
        EXPECT_EQ(m, 0);
}

TEST(LayoutLanguage, Cases) {
    const std::vector<std::pair<std::u16string, std::optional<Language>>> cases = {
        {u"", std::nullopt},    {u"12-34", std::nullopt}, {u"é", std::nullopt},
        {u"ё.", kRussian},      {u"ghbdtn,", kEnglish},   {u"helдщ", kRussian},
        {u"копbz", kEnglish},   {u"123 !", std::nullopt}, {u"αβγ ı", std::nullopt},
        {u"a\u0483", kRussian}, {u"z😀", kEnglish},        {u"\u0438\u0306", kRussian},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Layout::language(text), expected) << utf8(text);
    }
}

TEST(LayoutIsRussian, Cases) {
    const std::vector<std::pair<std::u16string, bool>> cases =
        {
            {u"ё", true},       {u"Ӂ", true},  {u"a\u0483", true}, {u"\u0438\u0306", true},
            {u"№", false},      {u"ı", false}, {u"a", false},      {u"", false},
            {u"\u0500", false},  // Cyrillic Supplement lies outside the block
        };
    for (const auto& [character, expected] : cases) {
        EXPECT_EQ(Layout::isRussian(character), expected) << utf8(character);
    }
}

}  // namespace
}  // namespace koravel
