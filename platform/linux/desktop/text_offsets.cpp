#include "platform/linux/desktop/text_offsets.h"

#include <unicode/utf16.h>

#include <algorithm>

namespace koravel {

int64_t lengthIn(std::u16string_view text, OffsetUnit unit) {
    if (unit == OffsetUnit::utf16) return int64_t(text.size());
    int64_t count = 0;
    for (size_t i = 0; i < text.size(); ++count)
        U16_FWD_1(text.data(), i, text.size());
    return count;
}

OffsetUnit offsetUnit(std::u16string_view text, int64_t characterCount) {
    int64_t units = int64_t(text.size());
    if (lengthIn(text, OffsetUnit::codePoints) != units && characterCount == units)
        return OffsetUnit::utf16;
    return OffsetUnit::codePoints;
}

int64_t toUtf16Offset(std::u16string_view text, int64_t offset, OffsetUnit unit) {
    if (offset <= 0) return 0;
    if (unit == OffsetUnit::utf16) return std::min<int64_t>(offset, int64_t(text.size()));
    size_t i = 0;
    for (int64_t n = 0; n < offset && i < text.size(); ++n)
        U16_FWD_1(text.data(), i, text.size());
    return int64_t(i);
}

int64_t fromUtf16Offset(std::u16string_view text, int64_t offset, OffsetUnit unit) {
    if (offset <= 0) return 0;
    offset = std::min<int64_t>(offset, int64_t(text.size()));
    if (unit == OffsetUnit::utf16) return offset;
    return lengthIn(text.substr(0, size_t(offset)), OffsetUnit::codePoints);
}

}  // namespace koravel
