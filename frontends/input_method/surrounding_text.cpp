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

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The UTF-16 offset one code point before or after `at`.
int64_t previousCodePoint(std::u16string_view text, int64_t at) {
    --at;
    if (at > 0 && isLowSurrogate(text[size_t(at)])) --at;
    return at;
}
int64_t nextCodePoint(std::u16string_view text, int64_t at) {
    ++at;
    if (at < int64_t(text.size()) && isLowSurrogate(text[size_t(at)])) ++at;
    return at;
}

// One side of a deletion for a client that deletes as many code points as
// the requested stretch has bytes: from the cursor, the fewest code points
// (`requested`) whose UTF-8 length reaches `wanted`, and the offset that
// length in code points reaches, which is where the client's deletion ends.
// Absent when the text ends first.
struct WidenedSide {
    int64_t requested = 0;
    int64_t reach = 0;
};
std::optional<WidenedSide> widen(std::u16string_view text, int64_t cursor, int64_t wanted,
                                 bool backwards) {
    const auto step = [&](int64_t at) {
        return backwards ? previousCodePoint(text, at) : nextCodePoint(text, at);
    };
    const auto atEnd = [&](int64_t at) { return backwards ? at <= 0 : at >= int64_t(text.size()); };
    WidenedSide side;
    int64_t bytes = 0;
    for (int64_t at = cursor; bytes < wanted; ++side.requested) {
        if (atEnd(at)) return std::nullopt;
        const int64_t next = step(at);
        bytes += lengthIn(slice(text, std::min(at, next), std::max(at, next)), TextUnit::utf8Bytes);
        at = next;
    }
    side.reach = cursor;
    for (int64_t deleted = 0; deleted < bytes; ++deleted) {
        if (atEnd(side.reach)) return std::nullopt;
        side.reach = step(side.reach);
    }
    return side;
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
        if (unit != TextUnit::utf8Bytes) {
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
    int64_t from = std::min(range.location, cursor);
    int64_t to = std::max(range.end(), cursor);
    int64_t deleteOffset = -lengthIn(slice(value, from, cursor), deletionUnit);
    int64_t deleteLength = lengthIn(slice(value, from, to), deletionUnit);
    if (deletionUnit == TextUnit::codePointsByByteCount) {
        // Whatever the client deletes beyond the range is committed again.
        auto before =
            widen(value, cursor, lengthIn(slice(value, from, cursor), deletionUnit), true);
        auto after = widen(value, cursor, lengthIn(slice(value, cursor, to), deletionUnit), false);
        if (!before || !after) return std::nullopt;
        from = before->reach;
        to = after->reach;
        deleteOffset = -before->requested;
        deleteLength = before->requested + after->requested;
    }
    std::u16string commit(slice(value, from, range.location));
    commit += text;
    commit += slice(value, range.end(), to);
    return Replacement{deleteOffset, deleteLength, std::move(commit), std::move(expected)};
}

}  // namespace koravel::input_method
