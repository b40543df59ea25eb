#pragma once

// The text around the caret as an input-method framework reports it, turned
// into the core's terms (UTF-16 text and ranges), and the replacement of a
// range through the framework's two edits: delete text around the cursor, then
// commit text at the cursor.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "main/base/text_range.h"

namespace koravel::input_method {

// What a framework's offsets and lengths count. GTK reports the cursor in
// UTF-8 bytes on Wayland and takes deletions in bytes (GTK 3) or characters
// (GTK 4); fcitx5 counts characters (code points) throughout.
//
// `codePointsByByteCount` is a deletion only: it is asked for in code points,
// the framework sends the stretch's UTF-8 length as the protocol wants, and
// the client deletes that many code points. GTK 4.8 on Wayland reads
// text-input's byte counts so; a deletion must then be widened until the two
// counts agree.
enum class TextUnit { utf8Bytes, codePoints, codePointsByByteCount };

// A field's text around the caret in UTF-16, with the selection (length 0: a
// caret) and the cursor, which is one end of the selection.
struct Surrounding {
    std::u16string text;
    TextRange selection;
    int64_t cursor = 0;

    friend bool operator==(const Surrounding&, const Surrounding&) = default;
};

// The framework's text (UTF-8) with its cursor and selection anchor in `unit`.
// Absent for invalid UTF-8, an offset past the end or inside a character.
std::optional<Surrounding> surroundingFrom(std::string_view utf8, int64_t cursor, int64_t anchor,
                                           TextUnit unit);

// The length in `unit` of a stretch of UTF-16 text (code points for
// `codePointsByByteCount`).
int64_t lengthIn(std::u16string_view text, TextUnit unit);

// The two edits that replace a range: delete `deleteLength` units starting
// `deleteOffset` units from the cursor (negative: before it), then commit
// `commit` at the cursor. `expected` is the text the field shows afterwards.
struct Replacement {
    int64_t deleteOffset = 0;
    int64_t deleteLength = 0;
    std::u16string commit;
    std::u16string expected;

    friend bool operator==(const Replacement&, const Replacement&) = default;
};

// How to put `text` in place of `range` of the surrounding text, with the
// deletion counted in `deletionUnit`. The deletion spans the range and the
// cursor, and the commit puts back what lay between them, so the caret ends
// after the replacement or after the text it had before it. A selection is
// replaced by the commit alone (the toolkit deletes it), so with a selection
// only the selection itself can be replaced. Absent when the range does not lie
// within the text or differs from a selection, or when no deletion of the
// text the client holds around the range counts the same both ways
// (`codePointsByByteCount`: a short Cyrillic word at the start of the field).
std::optional<Replacement> planReplacement(const Surrounding& surrounding, TextRange range,
                                           std::u16string_view text, TextUnit deletionUnit);

}  // namespace koravel::input_method
