#include "main/text/text_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/engine/unicode.h"

namespace koravel {
namespace {

std::vector<std::string> utf8(const std::vector<std::u16string>& pieces) {
    std::vector<std::string> out;
    for (const auto& piece : pieces)
        out.push_back(unicode::toUtf8(piece));
    return out;
}

TEST(TextEventsChunks, CutsAtLimitWithoutSplittingCharacters) {
    std::u16string eightWords;
    for (int i = 0; i < 8; ++i)
        eightWords += u"ghbdtn ";
    eightWords += u"😀 ";
    ASSERT_EQ(eightWords.size(), 59u);

    struct Case {
        std::u16string text;
        size_t limit;
        std::vector<std::u16string> expected;
    };
    const std::vector<Case> cases = {
        {u"", 16, {}},
        {u"abcdefghijklmnop", 16, {u"abcdefghijklmnop"}},
        {u"abcdefghijklmnopq", 16, {u"abcdefghijklmnop", u"q"}},
        // Four pieces; the emoji (units 56 and 57) stays whole in the last.
        {eightWords,
         16,
         {u"ghbdtn ghbdtn gh", u"bdtn ghbdtn ghbd", u"tn ghbdtn ghbdtn", u" ghbdtn 😀 "}},
        {u"abcdefghijklmno😀", 16, {u"abcdefghijklmno", u"😀"}},
        {u"abcdefghijklmnoe\u0301", 16, {u"abcdefghijklmno", u"e\u0301"}},
        {u"a\r\nb", 2, {u"a", u"\r\n", u"b"}},
        {u"👍🏽👍🏽", 4, {u"👍🏽", u"👍🏽"}},
    };
    for (const Case& c : cases) {
        const auto pieces = TextEvents::chunks(c.text, c.limit);
        ASSERT_TRUE(pieces.has_value()) << unicode::toUtf8(c.text);
        EXPECT_EQ(utf8(*pieces), utf8(c.expected)) << unicode::toUtf8(c.text);
    }
}

TEST(TextEventsChunks, CharacterLongerThanLimitIsAbsent) {
    // A family emoji of 11 units; with a tone modifier on each person, 19.
    const std::u16string family = u"👨🏻‍👩🏻‍👧🏻‍👦🏻";
    ASSERT_GT(family.size(), 16u);
    EXPECT_EQ(TextEvents::chunks(u"ok " + family), std::nullopt);
    EXPECT_EQ(TextEvents::chunks(u"😀", 1), std::nullopt);
    EXPECT_TRUE(TextEvents::chunks(family, family.size()).has_value());
}

}  // namespace
}  // namespace koravel
