#include "main/engine/key_characters.h"

#include <array>

#include "main/engine/layout_tables.h"
#include "platform/keyboard_vocabulary.h"

namespace koravel {

namespace {

// The US layout by virtual key code: unshifted and shifted characters of the
// character keys 0..50 (10 is the ISO key beside Shift).
constexpr std::array<char16_t, 51> kUnshifted = {
    u'a',  u's', u'd', u'f',  u'h', u'g', u'z', u'x', u'c', u'v',  u'§',  u'b', u'q',
    u'w',  u'e', u'r', u'y',  u't', u'1', u'2', u'3', u'4', u'6',  u'5',  u'=', u'9',
    u'7',  u'-', u'8', u'0',  u']', u'o', u'u', u'[', u'i', u'p',  u'\n', u'l', u'j',
    u'\'', u'k', u';', u'\\', u',', u'/', u'n', u'm', u'.', u'\t', u' ',  u'`'};
constexpr std::array<char16_t, 51> kShifted = {
    u'A', u'S', u'D', u'F', u'H', u'G', u'Z', u'X', u'C', u'V',  u'±',  u'B', u'Q',
    u'W', u'E', u'R', u'Y', u'T', u'!', u'@', u'#', u'$', u'^',  u'%',  u'+', u'(',
    u'&', u'_', u'*', u')', u'}', u'O', u'U', u'{', u'I', u'P',  u'\n', u'L', u'J',
    u'"', u'K', u':', u'|', u'<', u'?', u'N', u'M', u'>', u'\t', u' ',  u'~'};
constexpr size_t kIsoKey = 10;

// The Russian layout lies on the same keys as the US one (the engine's tables).
char16_t onRussianLayout(char16_t us) {
    namespace tables = Layout::tables;
    if (auto i = tables::en.find(us); i != std::u16string_view::npos) return tables::ru[i];
    if (auto i = tables::shiftedEN.find(us); i != std::u16string_view::npos)
        return tables::shiftedRU[i];
    return us;
}

std::optional<char16_t> onUsLayout(char16_t russian) {
    namespace tables = Layout::tables;
    if (auto i = tables::ru.find(russian); i != std::u16string_view::npos) return tables::en[i];
    if (auto i = tables::shiftedRU.find(russian); i != std::u16string_view::npos)
        return tables::shiftedEN[i];
    return std::nullopt;
}

}  // namespace

std::optional<char16_t> keyCharacter(int64_t keyCode, bool shift, const Language& layout) {
    if (keyCode < 0 || keyCode > key::kLastCharacterKey) return std::nullopt;
    char16_t character = (shift ? kShifted : kUnshifted)[static_cast<size_t>(keyCode)];
    return layout == kRussian ? onRussianLayout(character) : character;
}

std::optional<std::pair<int64_t, bool>> keyForCharacter(char16_t character) {
    if (auto us = onUsLayout(character); us && *us != character && character > 0x7F)
        character = *us;
    for (size_t code = 0; code < kUnshifted.size(); ++code) {
        if (code == kIsoKey) continue;
        if (kUnshifted[code] == character) return std::pair{static_cast<int64_t>(code), false};
        if (kShifted[code] == character) return std::pair{static_cast<int64_t>(code), true};
    }
    return std::nullopt;
}

}  // namespace koravel
