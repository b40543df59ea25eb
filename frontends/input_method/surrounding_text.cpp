#include "frontends/input_method/surrounding_text.h"

#include <algorithm>

#include "main/engine/unicode.h"
#include "main/text/field.h"

namespace koravel::input_method {
namespace {

bool isContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The UTF-16 offset of a framework offset into valid UTF-8; absent past the
// end or inside a character.
std::optional<int64_t> utf16Offset(std::string_view utf8, int64_t offset, TextUnit unit) {
    if (offset < 0) return std::nullopt;
    int64_t units = 0;    // UTF-16 units passed
    int64_t counted = 0;  // framework units passed
    size_t byte = 0;
    while (counted < offset) {
        if (byte >= utf8.size()) return std::nullopt;
        size_t start = byte++;
        while (byte < utf8.size() && isContinuationByte(static_cast<unsigned char>(utf8[byte])))
            ++byte;
        const size_t length = byte - start;
        units += length == 4 ? 2 : 1;
        counted += unit == TextUnit::utf8Bytes ? static_cast<int64_t>(length) : 1;
    }
    if (counted != offset) return std::nullopt;
    return units;
}

std::u16string_view slice(std::u16string_view text, int64_t from, int64_t to) {
    return text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

}  // namespace

std::optional<Surrounding> surroundingFrom(std::string_view utf8, int64_t cursor, int64_t anchor,
                                           TextUnit unit) {
    std::optional<std::u16string> text = unicode::fromUtf8(utf8);
    if (!text) return std::nullopt;
    std::optional<int64_t> cursorAt = utf16Offset(utf8, cursor, unit);
    std::optional<int64_t> anchorAt = utf16Offset(utf8, anchor, unit);
    if (!cursorAt || !anchorAt) return std::nullopt;
    const int64_t start = std::min(*cursorAt, *anchorAt);
    return Surrounding{std::move(*text), TextRange{start, std::max(*cursorAt, *anchorAt) - start},
                       *cursorAt};
}

int64_t lengthIn(std::u16string_view text, TextUnit unit) {
    int64_t length = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unitValue = text[i];
        const bool pair = unitValue >= 0xD800 && unitValue <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (unit == TextUnit::codePoints) {
            length += 1;
        } else if (pair) {
            length += 4;
        } else {
            length += unitValue < 0x80 ? 1 : unitValue < 0x800 ? 2 : 3;
        }
        if (pair) ++i;
    }
    return length;
}

std::optional<Replacement> planReplacement(const Surrounding& surrounding, TextRange range,
                                           std::u16string_view text, TextUnit deletionUnit) {
    const std::u16string_view value = surrounding.text;
    const auto size = static_cast<int64_t>(value.size());
    if (range.location < 0 || range.length < 0 || range.end() > size) return std::nullopt;
    if (surrounding.cursor < 0 || surrounding.cursor > size) return std::nullopt;
    std::u16string expected = replacing(value, range, text);
    if (surrounding.selection.length > 0) {
        if (range != surrounding.selection) return std::nullopt;
        return Replacement{0, 0, std::u16string(text), std::move(expected)};
    }
    const int64_t cursor = surrounding.cursor;
    const int64_t from = std::min(range.location, cursor);
    const int64_t to = std::max(range.end(), cursor);
    std::u16string commit(slice(value, from, range.location));
    commit += text;
    commit += slice(value, range.end(), to);
    return Replacement{-lengthIn(slice(value, from, cursor), deletionUnit),
                       lengthIn(slice(value, from, to), deletionUnit), std::move(commit),
                       std::move(expected)};
}

}  // namespace koravel::input_method
