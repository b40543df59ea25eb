#include "main/engine/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

#include <array>
#include <memory>

#include "main/engine/grapheme_cursor.h"

namespace koravel::unicode {
namespace {

uint8_t flagsOf(UChar32 c) {
    if (U_IS_SURROGATE(c)) return 0;
    uint8_t flags = 0;
    const auto gcb =
        static_cast<UGraphemeClusterBreak>(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK));
    const bool nfcYes = u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK) == UNORM_YES;
    if (nfcYes && u_getCombiningClass(c) == 0 &&
        (gcb == U_GCB_OTHER || gcb == U_GCB_CONTROL || gcb == U_GCB_LF)) {
        flags |= kSimple;
    }
    if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) flags |= kWhitespace;
    if (c >= 0x0400 && c <= 0x04FF) flags |= kCyrillic;
    const bool alphabetic = u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
    if (alphabetic) flags |= kAlphabetic;
    if (alphabetic && c < 0x80) flags |= kAsciiLetter;
    if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE) flags |= kNumeric;
    const uint32_t category = U_GET_GC_MASK(c);
    if ((category & (U_GC_L_MASK | U_GC_M_MASK)) != 0) flags |= kWordLetter;
    if ((category & U_GC_Z_MASK) != 0 || (c >= 0x09 && c <= 0x0D) || c == 0x85) {
        flags |= kScanSpace;
    }
    return flags;
}

// One character break iterator per thread: ICU iterators are not shareable.
// Absent only if ICU's data is missing; callers then fall back to code points.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) created.reset();
        return created;
    }();
    return iterator.get();
}

const UNormalizer2* nfcNormalizer() {
    static const UNormalizer2* normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* found = unorm2_getNFCInstance(&status);
        return U_SUCCESS(status) ? found : nullptr;
    }();
    return normalizer;
}

// ICU's "preflight then fill" string functions, as one call returning a string.
template <typename Fill>
std::u16string fillString(size_t guess, Fill fill) {
    std::u16string out(guess, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = fill(out.data(), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        length = fill(out.data(), static_cast<int32_t>(out.size()), &status);
    }
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

const UChar* uchars(std::u16string_view text) {
    return reinterpret_cast<const UChar*>(text.data());
}
int32_t length32(std::u16string_view text) {
    return static_cast<int32_t>(text.size());
}

}  // namespace

const uint8_t* unitFlags() {
    static const std::unique_ptr<std::array<uint8_t, 0x10000>> table = [] {
        auto built = std::make_unique<std::array<uint8_t, 0x10000>>();
        for (UChar32 c = 0; c < 0x10000; ++c)
            (*built)[static_cast<size_t>(c)] = flagsOf(c);
        return built;
    }();
    return table->data();
}

void GraphemeCursor::segment() {
    count_ = 0;
    index_ = 0;
    const char16_t* start = text_.data() + pos_;
    const size_t length = stretchEnd_ - pos_;
    icu::BreakIterator* breaks = characterBreaks();
    if (breaks == nullptr) {
        for (size_t i = 0; i < length && count_ < static_cast<int>(pending_.size());) {
            UChar32 c;
            U16_NEXT(start, i, length, c);
            pending_[static_cast<size_t>(count_++)] = pos_ + i;
        }
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText text = UTEXT_INITIALIZER;
    utext_openUChars(&text, reinterpret_cast<const UChar*>(start), static_cast<int64_t>(length),
                     &status);
    breaks->setText(&text, status);
    breaks->first();
    for (int32_t boundary = breaks->next();
         boundary != icu::BreakIterator::DONE && count_ < static_cast<int>(pending_.size());
         boundary = breaks->next()) {
        pending_[static_cast<size_t>(count_++)] = pos_ + static_cast<size_t>(boundary);
    }
    utext_close(&text);
}

char32_t firstCodePoint(std::u16string_view text) {
    UChar32 c;
    size_t i = 0;
    U16_NEXT(text.data(), i, text.size(), c);
    return static_cast<char32_t>(c);
}

char16_t nfcUnit(std::u16string_view character) {
    const UNormalizer2* normalizer = nfcNormalizer();
    if (normalizer == nullptr || character.empty()) return 0;
    std::array<UChar, 4> out{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = unorm2_normalize(normalizer, uchars(character), length32(character),
                                            out.data(), static_cast<int32_t>(out.size()), &status);
    return U_SUCCESS(status) && length == 1 ? static_cast<char16_t>(out[0]) : u'\0';
}

std::vector<TextRange> graphemes(std::u16string_view text) {
    std::vector<TextRange> ranges;
    GraphemeCursor cursor(text);
    TextRange range;
    while (cursor.next(range))
        ranges.push_back(range);
    return ranges;
}

size_t characterCount(std::u16string_view text) {
    size_t count = 0;
    GraphemeCursor cursor(text);
    TextRange range;
    while (cursor.next(range))
        ++count;
    return count;
}

bool isWhitespace(std::u16string_view character) {
    return !character.empty() &&
           u_hasBinaryProperty(static_cast<UChar32>(firstCodePoint(character)), UCHAR_WHITE_SPACE);
}

bool isLetter(std::u16string_view character) {
    return !character.empty() &&
           u_hasBinaryProperty(static_cast<UChar32>(firstCodePoint(character)), UCHAR_ALPHABETIC);
}

bool isNumeric(std::u16string_view character) {
    return !character.empty() &&
           u_getIntPropertyValue(static_cast<UChar32>(firstCodePoint(character)),
                                 UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isAscii(std::u16string_view character) {
    return (character.size() == 1 && character[0] < 0x80) || character == u"\r\n";
}

std::u16string nfc(std::u16string_view text) {
    const UNormalizer2* normalizer = nfcNormalizer();
    if (normalizer == nullptr) return std::u16string(text);
    return fillString(text.size(), [&](char16_t* out, int32_t capacity, UErrorCode* status) {
        return unorm2_normalize(normalizer, uchars(text), length32(text),
                                reinterpret_cast<UChar*>(out), capacity, status);
    });
}

std::u16string lowercase(std::u16string_view text) {
    return fillString(text.size(), [&](char16_t* out, int32_t capacity, UErrorCode* status) {
        return u_strToLower(reinterpret_cast<UChar*>(out), capacity, uchars(text), length32(text),
                            "", status);
    });
}

std::u16string uppercase(std::u16string_view text) {
    return fillString(text.size(), [&](char16_t* out, int32_t capacity, UErrorCode* status) {
        return u_strToUpper(reinterpret_cast<UChar*>(out), capacity, uchars(text), length32(text),
                            "", status);
    });
}

std::optional<std::u16string> fromUtf8(std::string_view text) {
    // A UTF-16 string never has more units than its UTF-8 form has bytes.
    std::u16string out(text.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                  text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string toUtf8(std::u16string_view text) {
    // At most three bytes per UTF-16 unit; an unpaired surrogate becomes U+FFFD.
    std::string out(text.size() * 3, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, uchars(text),
                       length32(text), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

}  // namespace koravel::unicode
