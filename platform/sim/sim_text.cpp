#include "platform/sim/sim_text.h"

#include <unicode/unistr.h>

namespace koravel::sim {

std::u16string utf16(std::string_view utf8) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

std::string utf8(std::u16string_view utf16) {
    std::string result;
    icu::UnicodeString(utf16.data(), static_cast<int32_t>(utf16.size())).toUTF8String(result);
    return result;
}

}  // namespace koravel::sim
