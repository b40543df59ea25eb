#include "main/engine/layout.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "main/engine/grapheme_cursor.h"
#include "main/engine/layout_tables.h"

namespace koravel::Layout {

namespace tables {

std::unordered_map<char16_t, char16_t> uniqueMap(std::u16string_view keys,
                                                 std::u16string_view values) {
    std::unordered_map<char16_t, char16_t> map;
    map.reserve(keys.size());
    for (size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        if (!map.emplace(keys[i], values[i]).second) {
            std::fprintf(stderr, "[Koravel] fatal: key U+%04X appears twice in a layout table\n",
                         static_cast<unsigned>(keys[i]));
            std::abort();
        }
    }
    return map;
}

}  // namespace tables

namespace {

using unicode::GraphemeCursor;
using unicode::unitFlags;

// A map laid out for two indexed reads and no branch per character: each unit
// is XORed with its page entry, which is 0 for a unit that is not a key. Page
// 0 is all zeros and serves every high byte without keys.
class MapIndex {
  public:
    explicit MapIndex(const std::unordered_map<char16_t, char16_t>& map) {
        pageOf_.fill(0);
        pages_.emplace_back().fill(0);
        for (const auto& [key, value] : map) {
            const size_t high = key >> 8;
            if (pageOf_[high] == 0) {
                pages_.emplace_back().fill(0);
                pageOf_[high] = static_cast<uint8_t>(pages_.size() - 1);
            }
            pages_[pageOf_[high]][key & 0xFF] = static_cast<char16_t>(key ^ value);
        }
    }

    // The partner of `unit`, or `unit` itself when it is not a key.
    char16_t map(char16_t unit) const {
        return static_cast<char16_t>(unit ^ pages_[pageOf_[unit >> 8]][unit & 0xFF]);
    }
    // The partner of `unit`, or 0 when it is not a key.
    char16_t find(char16_t unit) const {
        const char16_t mapped = map(unit);
        return mapped == unit ? u'\0' : mapped;
    }

  private:
    std::array<uint8_t, 256> pageOf_{};
    std::vector<std::array<char16_t, 256>> pages_;
};

// Maps [from, to) unit by unit into `out`; answers the end of what it wrote.
inline char16_t* mapUnits(const MapIndex& map, const char16_t* from, const char16_t* to,
                          char16_t* out) {
    while (from != to)
        *out++ = map.map(*from++);
    return out;
}

// A character of a run that is not a simple unit, with its map key (or 0).
struct ComplexCharacter {
    size_t location;
    size_t length;
    char16_t key;
};

// Maps the run [from, to) of `text` into `out` and empties `complex`, which
// lists the run's characters that are not simple units. Answers the new end.
char16_t* mapRun(const MapIndex& map, const char16_t* text, size_t from, size_t to,
                 std::vector<ComplexCharacter>& complex, char16_t* out) {
    if (!complex.empty()) {
        for (const ComplexCharacter& c : complex) {
            out = mapUnits(map, text + from, text + c.location, out);
            const char16_t partner = c.key != 0 ? map.find(c.key) : u'\0';
            if (partner != 0) {
                *out++ = partner;
            } else {
                out = std::copy_n(text + c.location, c.length, out);
            }
            from = c.location + c.length;
        }
        complex.clear();
    }
    return mapUnits(map, text + from, text + to, out);
}

struct Maps {
    std::unordered_map<char16_t, char16_t> forward;
    std::unordered_map<char16_t, char16_t> backward;
    MapIndex forwardIndex;
    MapIndex backwardIndex;
};

Maps buildMaps() {
    std::u16string english(tables::en);
    english += tables::shiftedEN;
    std::u16string russian(tables::ru);
    russian += tables::shiftedRU;
    auto forward = tables::uniqueMap(english, russian);
    auto backward = tables::uniqueMap(russian, english);
    MapIndex forwardIndex(forward);
    MapIndex backwardIndex(backward);
    return {std::move(forward), std::move(backward), std::move(forwardIndex),
            std::move(backwardIndex)};
}

// Built on first use; C++ guarantees the one-time initialisation is thread-safe.
const Maps& maps() {
    static const Maps built = buildMaps();
    return built;
}

enum class Decision : uint8_t { none, english, russian };

// Conversion state between the common loop and convertStretch.
struct RunState {
    // The map for each run decision, indexed by decision / kCyrillic: no
    // decisive character (the fallback), Cyrillic, ASCII letter. A lookup
    // instead of a branch, since the language changes from run to run.
    std::array<const MapIndex*, 3> mapByDecision;
    char16_t* out;
    size_t start = 0;      // where the current run began
    uint8_t decision = 0;  // kCyrillic or kAsciiLetter of its last decisive character, or 0
    std::vector<ComplexCharacter> complex;  // the run buffer

    const MapIndex& mapFor(uint8_t runDecision) const {
        static_assert(unicode::kAsciiLetter == 2 * unicode::kCyrillic);
        return *mapByDecision[runDecision / unicode::kCyrillic];
    }
};

bool hasCyrillicUnit(std::u16string_view character) {
    for (const char16_t unit : character) {
        if (unit >= 0x0400 && unit <= 0x04FF) return true;
    }
    return false;
}

bool codePointHas(char32_t c, UProperty property) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), property) != 0;
}

// What one character says about the layout of its run.
Decision decisionOf(std::u16string_view character, const uint8_t* flags, bool simple) {
    if (simple) {
        const uint8_t f = flags[character[0]];
        if (f & unicode::kCyrillic) return Decision::russian;
        return (f & unicode::kAsciiLetter) ? Decision::english : Decision::none;
    }
    if (hasCyrillicUnit(character)) return Decision::russian;
    const bool asciiLetter = character.size() == 1 && character[0] < 0x80 &&
                             (flags[character[0]] & unicode::kAsciiLetter);
    return asciiLetter ? Decision::english : Decision::none;
}

bool characterIsWhitespace(std::u16string_view character, const uint8_t* flags, bool simple) {
    if (simple) return (flags[character[0]] & unicode::kWhitespace) != 0;
    return codePointHas(unicode::firstCodePoint(character), UCHAR_WHITE_SPACE);
}

// The character in the form the maps are keyed by, or 0 if it has no such form.
char16_t keyOf(std::u16string_view character, bool simple) {
    return simple ? character[0] : unicode::nfcUnit(character);
}

// Converts the characters of the stretch [from, to) of `text` one by one,
// with the segmentation from the cursor. Kept out of line so that the common
// loop of convertAppending does not pay for it.
[[gnu::noinline]] void convertStretch(std::u16string_view text, size_t from, size_t to,
                                      RunState& run) {
    const uint8_t* flags = unitFlags();
    GraphemeCursor cursor(text.substr(from, to - from));
    TextRange range;
    while (cursor.next(range)) {
        const size_t location = from + static_cast<size_t>(range.location);
        const size_t length = static_cast<size_t>(range.length);
        const std::u16string_view character = text.substr(location, length);
        const bool simple = cursor.wasSimple();
        if (characterIsWhitespace(character, flags, simple)) {
            run.out = mapRun(run.mapFor(run.decision), text.data(), run.start, location,
                             run.complex, run.out);
            run.decision = 0;
            run.out = std::copy_n(character.data(), length, run.out);
            run.start = location + length;
            continue;
        }
        switch (decisionOf(character, flags, simple)) {
            case Decision::russian:
                run.decision = unicode::kCyrillic;
                break;
            case Decision::english:
                run.decision = unicode::kAsciiLetter;
                break;
            case Decision::none:
                break;
        }
        if (!simple) run.complex.push_back({location, length, keyOf(character, false)});
    }
}

std::u16string_view slice(std::u16string_view text, const TextRange& range) {
    return text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
}

constexpr std::u16string_view kIdentifierMarks = u"@#:/\\=_-";
constexpr std::u16string_view kWordMarks = u"'`[];,.";

// The last whitespace-separated token of `text`, or absent. Walks characters
// forward from the last simple whitespace unit that starts a character, so
// that long fields are not segmented from their beginning.
std::optional<TextRange> lastToken(std::u16string_view text) {
    const uint8_t* flags = unitFlags();
    constexpr uint8_t simpleSpace = unicode::kSimple | unicode::kWhitespace;
    size_t end = text.size();
    while (end > 0) {
        size_t anchor = end;
        do {
            --anchor;
        } while (anchor > 0 && !((flags[text[anchor]] & simpleSpace) == simpleSpace &&
                                 unicode::sureBoundary(text, anchor, flags)));
        const std::u16string_view stretch = text.substr(anchor, end - anchor);
        GraphemeCursor cursor(stretch);
        TextRange character;
        std::optional<int64_t> tokenStart;
        std::optional<TextRange> token;
        while (cursor.next(character)) {
            const bool space =
                characterIsWhitespace(slice(stretch, character), flags, cursor.wasSimple());
            if (space && tokenStart) {
                token = TextRange{*tokenStart, character.location - *tokenStart};
                tokenStart.reset();
            } else if (!space && !tokenStart) {
                tokenStart = character.location;
            }
        }
        if (tokenStart)
            token = TextRange{*tokenStart, static_cast<int64_t>(stretch.size()) - *tokenStart};
        if (token) return TextRange{token->location + static_cast<int64_t>(anchor), token->length};
        end = anchor;  // all of [anchor, end) was whitespace
    }
    return std::nullopt;
}

}  // namespace

const std::unordered_map<char16_t, char16_t>& forward() {
    return maps().forward;
}
const std::unordered_map<char16_t, char16_t>& backward() {
    return maps().backward;
}

bool isRussian(std::u16string_view character) {
    return hasCyrillicUnit(character);
}

std::optional<Language> language(std::u16string_view text) {
    const uint8_t* flags = unitFlags();
    Decision last = Decision::none;
    GraphemeCursor cursor(text);
    TextRange character;
    while (cursor.next(character)) {
        const Decision decision = decisionOf(slice(text, character), flags, cursor.wasSimple());
        if (decision != Decision::none) last = decision;
    }
    switch (last) {
        case Decision::russian:
            return kRussian;
        case Decision::english:
            return kEnglish;
        case Decision::none:
            break;
    }
    return std::nullopt;
}

void convertAppending(std::u16string_view text, const std::optional<Language>& sourceLanguage,
                      std::u16string& result) {
    using unicode::kAsciiLetter;
    using unicode::kCyrillic;
    using unicode::kSimple;
    using unicode::kWhitespace;
    const uint8_t* flags = unitFlags();
    const Maps& m = maps();
    const MapIndex* const undecided =
        sourceLanguage && *sourceLanguage == kRussian ? &m.backwardIndex : &m.forwardIndex;
    const char16_t* const data = text.data();
    const size_t n = text.size();

    // Each input character gives one output character of at most its length.
    const size_t base = result.size();
    result.resize(base + n);

    // The run is [run.start, i) of the input. The common loop keeps the state
    // in locals, so that it stays in registers, and hands it to convertStretch
    // only around characters that are not simple units.
    RunState run{.mapByDecision = {undecided, &m.backwardIndex, &m.forwardIndex},
                 .out = result.data() + base,
                 .complex = {}};
    size_t runStart = 0;
    uint8_t runDecision = 0;
    char16_t* out = run.out;

    // A simple unit followed by a simple unit (or the end) is a whole
    // character. Anything else starts a stretch that runs to the next meeting
    // of two simple units.
    uint8_t f = n > 0 ? flags[data[0]] : 0;
    for (size_t i = 0; i < n;) {
        const uint8_t following = i + 1 < n ? flags[data[i + 1]] : uint8_t{kSimple};
        if (f & following & kSimple) {
            if (f & kWhitespace) {
                const MapIndex& map = run.mapFor(runDecision);
                out = run.complex.empty() ? mapUnits(map, data + runStart, data + i, out)
                                          : mapRun(map, data, runStart, i, run.complex, out);
                runDecision = 0;
                *out++ = data[i];
                runStart = i + 1;
            } else if (const uint8_t decisive = f & (kCyrillic | kAsciiLetter)) {
                runDecision = decisive;
            }
            ++i;
            f = following;
            continue;
        }
        size_t end = i + 1;
        while (end < n && !((flags[data[end - 1]] & flags[data[end]]) & kSimple))
            ++end;
        run.start = runStart;
        run.decision = runDecision;
        run.out = out;
        convertStretch(text, i, end, run);
        runStart = run.start;
        runDecision = run.decision;
        out = run.out;
        i = end;
        f = i < n ? flags[data[i]] : 0;
    }
    out = mapRun(run.mapFor(runDecision), data, runStart, n, run.complex, out);
    result.resize(static_cast<size_t>(out - result.data()));
}

std::u16string convert(std::u16string_view text, const std::optional<Language>& sourceLanguage) {
    std::u16string result;
    convertAppending(text, sourceLanguage, result);
    return result;
}

std::optional<TextRange> previousCharacter(std::u16string_view text, int64_t caret) {
    if (caret <= 0 || caret > static_cast<int64_t>(text.size())) return std::nullopt;
    const uint8_t* flags = unitFlags();
    const size_t target = static_cast<size_t>(caret - 1);
    size_t start = target;
    while (!unicode::sureBoundary(text, start, flags))
        --start;
    GraphemeCursor cursor(text.substr(start));
    TextRange character;
    while (cursor.next(character)) {
        if (static_cast<size_t>(character.end()) > target - start) {
            return TextRange{character.location + static_cast<int64_t>(start), character.length};
        }
    }
    return std::nullopt;
}

bool isIdentifier(std::u16string_view token) {
    const uint8_t* flags = unitFlags();
    GraphemeCursor cursor(token);
    TextRange range;
    while (cursor.next(range)) {
        const std::u16string_view character = slice(token, range);
        const bool simple = cursor.wasSimple();
        const char16_t key = keyOf(character, simple);
        if (key != 0 && kIdentifierMarks.find(key) != std::u16string_view::npos) return true;
        const bool numeric =
            simple ? (flags[character[0]] & unicode::kNumeric) != 0
                   : u_getIntPropertyValue(static_cast<UChar32>(unicode::firstCodePoint(character)),
                                           UCHAR_NUMERIC_TYPE) != U_NT_NONE;
        if (numeric) return true;
    }
    return false;
}

std::optional<TextRange> lastWord(std::u16string_view text, int64_t caret, bool skipWhitespace) {
    if (caret < 0 || caret > static_cast<int64_t>(text.size())) return std::nullopt;
    const uint8_t* flags = unitFlags();
    // Surrogates carry no flags, so they end both backward scans.
    size_t end = static_cast<size_t>(caret);
    if (skipWhitespace) {
        while (end > 0 && (flags[text[end - 1]] & unicode::kScanSpace))
            --end;
    }
    const std::u16string_view prefix = text.substr(0, end);
    if (const auto token = lastToken(prefix); token && isIdentifier(slice(prefix, *token))) {
        return std::nullopt;
    }
    size_t start = end;
    while (start > 0 && ((flags[text[start - 1]] & unicode::kWordLetter) ||
                         kWordMarks.find(text[start - 1]) != std::u16string_view::npos)) {
        --start;
    }
    if (start == end) return std::nullopt;
    return TextRange{static_cast<int64_t>(start), static_cast<int64_t>(end - start)};
}

}  // namespace koravel::Layout
