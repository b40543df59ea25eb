#include "frontends/input_method/layout_keys.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <string>
#include <vector>

namespace koravel::input_method {
namespace {

TEST(LayoutKeys, CharactersOfBothLayouts) {
    struct Case {
        uint32_t scancode;
        bool shift;
        bool capsLock;
        Language layout;
        std::optional<char16_t> character;
    };
    const std::vector<Case> cases = {
        {KEY_G, false, false, kEnglish, u'g'},
        {KEY_G, true, false, kEnglish, u'G'},
        {KEY_G, false, false, kRussian, u'п'},
        {KEY_G, true, false, kRussian, u'П'},
        // Caps Lock swaps the level of letters, also of the Russian letters that
        // lie on the English punctuation keys.
        {KEY_G, false, true, kRussian, u'П'},
        {KEY_G, true, true, kRussian, u'п'},
        {KEY_SEMICOLON, false, true, kRussian, u'Ж'},
        {KEY_SEMICOLON, false, true, kEnglish, u';'},
        {KEY_GRAVE, false, false, kRussian, u'ё'},
        {KEY_GRAVE, true, false, kRussian, u'Ё'},
        {KEY_COMMA, false, false, kRussian, u'б'},
        {KEY_1, true, true, kEnglish, u'!'},
        {KEY_2, true, false, kEnglish, u'@'},
        {KEY_2, true, false, kRussian, u'"'},
        {KEY_3, true, false, kRussian, u'№'},
        {KEY_7, true, false, kRussian, u'?'},
        {KEY_8, true, false, kRussian, u'*'},
        {KEY_SLASH, false, false, kRussian, u'.'},
        {KEY_SLASH, true, false, kRussian, u','},
        {KEY_SLASH, false, true, kRussian, u'.'},
        {KEY_BACKSLASH, false, false, kRussian, u'\\'},
        {KEY_BACKSLASH, true, false, kRussian, u'/'},
        {KEY_BACKSLASH, true, false, kEnglish, u'|'},
        {KEY_102ND, false, false, kRussian, u'/'},
        {KEY_MINUS, true, false, kRussian, u'_'},
        {KEY_SPACE, true, false, kRussian, u' '},
        {KEY_ENTER, false, false, kRussian, std::nullopt},
        {KEY_BACKSPACE, false, false, kEnglish, std::nullopt},
        {KEY_LEFTSHIFT, true, false, kEnglish, std::nullopt},
        {KEY_F1, false, false, kRussian, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(characterForKey(c.scancode, c.shift, c.capsLock, c.layout), c.character)
            << c.scancode << " shift=" << c.shift << " caps=" << c.capsLock << " " << c.layout;
}

TEST(LayoutKeys, TheSameKeysTypeAWordInEitherLayout) {
    const std::vector<uint32_t> keys = {KEY_G, KEY_H, KEY_B, KEY_D, KEY_T, KEY_N};
    std::u16string english, russian;
    for (uint32_t key : keys) {
        english += characterForKey(key, false, false, kEnglish).value_or(u'?');
        russian += characterForKey(key, false, false, kRussian).value_or(u'?');
    }
    EXPECT_EQ(english, u"ghbdtn");
    EXPECT_EQ(russian, u"привет");
}

}  // namespace
}  // namespace koravel::input_method
