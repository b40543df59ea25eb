#pragma once

// Fast walk over the characters (extended grapheme clusters) of UTF-16 text.
//
// Most text is made of code units that are each a whole character and already
// in NFC: Latin, Cyrillic, CJK, spaces, punctuation. Such a "simple" unit is
// never joined to a simple neighbour (the only no-break rules between
// Other/Control/LF units involve CR, Extend, ZWJ, SpacingMark, Prepend,
// Hangul and regional indicators, none of which is simple), so two adjacent
// simple units always have a boundary between them. The cursor answers those
// from a table and hands only the stretches around other units to ICU.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "main/base/text_range.h"

namespace koravel::unicode {

// Per-unit facts for every BMP code unit; surrogates have none of them.
enum UnitFlag : uint8_t {
    kSimple = 1,        // a whole character by itself, already NFC (see above)
    kWhitespace = 2,    // White_Space
    kCyrillic = 4,      // U+0400..U+04FF
    kAsciiLetter = 8,   // below U+0080 and Alphabetic
    kNumeric = 16,      // Numeric_Type other than None
    kWordLetter = 32,   // general category L or M
    kScanSpace = 64,    // general category Z, U+0009..U+000D, U+0085
    kAlphabetic = 128,  // Alphabetic
};

// The flag table (65536 entries), computed once from ICU; thread-safe.
const uint8_t* unitFlags();

class GraphemeCursor {
  public:
    explicit GraphemeCursor(std::u16string_view text) : text_(text), flags_(unitFlags()) {}

    // Moves to the next character and stores its range; false at the end.
    bool next(TextRange& character) {
        if (index_ < count_) return takePending(character);
        const size_t n = text_.size();
        if (pos_ >= n) return false;
        if (pos_ >= stretchEnd_) {
            if (isSimple(pos_) && (pos_ + 1 == n || isSimple(pos_ + 1))) {
                character = {static_cast<int64_t>(pos_), 1};
                ++pos_;
                simple_ = true;
                return true;
            }
            // The stretch ends where two simple units meet: a sure boundary.
            size_t end = pos_ + 1;
            while (end < n && !(isSimple(end - 1) && isSimple(end)))
                ++end;
            stretchEnd_ = end;
        }
        segment();
        return takePending(character);
    }

    // Whether the last character was one simple unit (its own NFC form).
    bool wasSimple() const { return simple_; }

  private:
    bool isSimple(size_t i) const { return (flags_[text_[i]] & kSimple) != 0; }
    bool takePending(TextRange& character) {
        const size_t end = pending_[index_++];
        character = {static_cast<int64_t>(pos_), static_cast<int64_t>(end - pos_)};
        pos_ = end;
        simple_ = false;
        return true;
    }
    void segment();  // fills pending_ with the next boundaries of the stretch

    std::u16string_view text_;
    const uint8_t* flags_;
    size_t pos_ = 0;
    size_t stretchEnd_ = 0;
    std::array<size_t, 32> pending_{};
    int count_ = 0;
    int index_ = 0;
    bool simple_ = false;
};

// Whether a guaranteed character boundary lies before unit `i` of `text`.
inline bool sureBoundary(std::u16string_view text, size_t i, const uint8_t* flags) {
    return i == 0 || i >= text.size() ||
           ((flags[text[i - 1]] & kSimple) != 0 && (flags[text[i]] & kSimple) != 0);
}

// The first code point of a non-empty text.
char32_t firstCodePoint(std::u16string_view text);

// The NFC form of `character` if it is a single code unit, else 0.
char16_t nfcUnit(std::u16string_view character);

}  // namespace koravel::unicode
