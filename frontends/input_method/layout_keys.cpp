#include "frontends/input_method/layout_keys.h"

#include <linux/input-event-codes.h>

#include <array>

#include "main/engine/layout.h"
#include "main/engine/unicode.h"

namespace koravel::input_method {
namespace {

struct KeyCharacters {
    uint16_t scancode;
    char16_t plain;
    char16_t shifted;
};

// The US layout's two levels. The Russian ones follow from the conversion
// tables, which pair the characters of the same physical keys.
constexpr KeyCharacters kQwerty[] = {
    {KEY_GRAVE, u'`', u'~'},       {KEY_1, u'1', u'!'},          {KEY_2, u'2', u'@'},
    {KEY_3, u'3', u'#'},           {KEY_4, u'4', u'$'},          {KEY_5, u'5', u'%'},
    {KEY_6, u'6', u'^'},           {KEY_7, u'7', u'&'},          {KEY_8, u'8', u'*'},
    {KEY_9, u'9', u'('},           {KEY_0, u'0', u')'},          {KEY_MINUS, u'-', u'_'},
    {KEY_EQUAL, u'=', u'+'},       {KEY_Q, u'q', u'Q'},          {KEY_W, u'w', u'W'},
    {KEY_E, u'e', u'E'},           {KEY_R, u'r', u'R'},          {KEY_T, u't', u'T'},
    {KEY_Y, u'y', u'Y'},           {KEY_U, u'u', u'U'},          {KEY_I, u'i', u'I'},
    {KEY_O, u'o', u'O'},           {KEY_P, u'p', u'P'},          {KEY_LEFTBRACE, u'[', u'{'},
    {KEY_RIGHTBRACE, u']', u'}'},  {KEY_BACKSLASH, u'\\', u'|'}, {KEY_A, u'a', u'A'},
    {KEY_S, u's', u'S'},           {KEY_D, u'd', u'D'},          {KEY_F, u'f', u'F'},
    {KEY_G, u'g', u'G'},           {KEY_H, u'h', u'H'},          {KEY_J, u'j', u'J'},
    {KEY_K, u'k', u'K'},           {KEY_L, u'l', u'L'},          {KEY_SEMICOLON, u';', u':'},
    {KEY_APOSTROPHE, u'\'', u'"'}, {KEY_Z, u'z', u'Z'},          {KEY_X, u'x', u'X'},
    {KEY_C, u'c', u'C'},           {KEY_V, u'v', u'V'},          {KEY_B, u'b', u'B'},
    {KEY_N, u'n', u'N'},           {KEY_M, u'm', u'M'},          {KEY_COMMA, u',', u'<'},
    {KEY_DOT, u'.', u'>'},         {KEY_SLASH, u'/', u'?'},      {KEY_SPACE, u' ', u' '},
    {KEY_102ND, u'<', u'>'},
};

// Keys whose Russian characters the conversion tables do not give: they type
// the same in both layouts there, or (the two below) differ from the key's
// partner elsewhere on the keyboard.
constexpr KeyCharacters kRussianOverrides[] = {
    {KEY_BACKSLASH, u'\\', u'/'},
    {KEY_102ND, u'/', u'|'},
};

char16_t russian(char16_t english) {
    const auto& map = Layout::forward();
    auto found = map.find(english);
    return found == map.end() ? english : found->second;
}

bool isLetter(char16_t character) {
    return unicode::isLetter(std::u16string_view(&character, 1));
}

}  // namespace

std::optional<char16_t> characterForKey(uint32_t scancode, bool shift, bool capsLock,
                                        const Language& layout) {
    const bool ru = layout == kRussian;
    for (const KeyCharacters& key : kQwerty) {
        if (key.scancode != scancode) continue;
        KeyCharacters characters = key;
        if (ru) {
            characters = {key.scancode, russian(key.plain), russian(key.shifted)};
            for (const KeyCharacters& override : kRussianOverrides)
                if (override.scancode == scancode) characters = override;
        }
        const bool upper = capsLock && isLetter(characters.plain) ? !shift : shift;
        return upper ? characters.shifted : characters.plain;
    }
    return std::nullopt;
}

}  // namespace koravel::input_method
