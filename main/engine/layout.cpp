#include "main/engine/layout.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "main/engine/byte_classes.h"
#include "main/engine/grapheme_cursor.h"
#include "main/engine/layout_tables.h"
#include "main/engine/unicode.h"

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

// The code point that starts at `i` of UTF-8 text, with `i` moved past it;
// negative if the bytes there are not valid UTF-8. One and two bytes inline,
// the rest through ICU.
[[gnu::noinline]] UChar32 decodeLong(const uint8_t* data, size_t& i, size_t n) {
    UChar32 c;
    U8_NEXT(data, i, n, c);
    return c;
}
inline UChar32 decode(const uint8_t* data, size_t& i, size_t n) {
    const uint8_t lead = data[i];
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    if (lead >= 0xC2 && lead < 0xE0 && i + 1 < n && (data[i + 1] & 0xC0) == 0x80) {
        const UChar32 c = ((lead & 0x1F) << 6) | (data[i + 1] & 0x3F);
        i += 2;
        return c;
    }
    return decodeLong(data, i, n);
}

// A map for UTF-8 text: for each code point its partner's bytes and its unit
// flags, from a table for code points of one and two bytes (nearly all of any
// Latin or Cyrillic text) and through the index for the others.
class Utf8Map {
  public:
    struct alignas(8) Entry {
        std::array<uint8_t, 4> bytes{};  // the partner in UTF-8, padded with zeros
        uint8_t length = 0;
        uint8_t flags = 0;
    };

    // Code points below this take one or two bytes.
    static constexpr size_t kShortEnd = 0x800;

    Utf8Map(const MapIndex& index, const uint8_t* flags) : index_(&index), flags_(flags) {
        for (char16_t c = 0; c < kShortEnd; ++c) {
            short_[c] = computed(c);
            shortFlags_[c] = short_[c].flags;
        }
    }

    // The entry of the code point at `i`, with `i` moved past it; false if
    // the text is not valid UTF-8 there.
    bool next(const uint8_t* data, size_t& i, size_t n, Entry& entry) const {
        const UChar32 c = decode(data, i, n);
        if (c < 0) return false;
        entry = c < static_cast<UChar32>(kShortEnd) ? short_[static_cast<size_t>(c)] : computed(c);
        return true;
    }

    // The entry of a code point of one or two bytes.
    const Entry& shortEntry(size_t key) const { return short_[key]; }
    // All of them, indexed by code point.
    const Entry* shortTable() const { return short_.data(); }
    // Its unit flags alone, the same in both maps.
    uint8_t shortFlags(size_t key) const { return shortFlags_[key]; }

    // Writes the partner of the entry's code point. `out` has room for four
    // bytes: one store whatever the length.
    static char* put(const Entry& entry, char* out) {
        std::memcpy(out, entry.bytes.data(), entry.bytes.size());
        return out + entry.length;
    }

    // Writes the partners of the code points of [from, to), valid UTF-8, to
    // `out`, which has room for three bytes per input byte and three more;
    // answers the end of what it wrote.
    char* map(const uint8_t* data, size_t from, size_t to, char* out) const {
        Entry entry;
        while (from < to && next(data, from, to, entry))
            out = put(entry, out);
        return out;
    }

  private:
    Entry computed(UChar32 c) const {
        Entry entry;
        if (c >= 0x10000) {  // not a key; the caller never maps it (not simple)
            size_t length = 0;
            U8_APPEND_UNSAFE(entry.bytes.data(), length, c);
            entry.length = static_cast<uint8_t>(length);
            return entry;
        }
        size_t length = 0;
        U8_APPEND_UNSAFE(entry.bytes.data(), length, index_->map(static_cast<char16_t>(c)));
        entry.length = static_cast<uint8_t>(length);
        entry.flags = flags_[c];
        return entry;
    }

    const MapIndex* index_;
    const uint8_t* flags_;
    std::array<Entry, kShortEnd> short_{};
    std::array<uint8_t, kShortEnd> shortFlags_{};
};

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

// The UTF-8 forms of the two maps, over the indexes of maps().
struct Utf8Maps {
    Utf8Map forward;
    Utf8Map backward;
    // Every code point of U+0400..U+047F (lead byte D0 or D1) is a simple
    // unit, no whitespace, and Cyrillic, as the Unicode data has it.
    bool plainCyrillic;
    // And the ASCII classes are those of unicode::classifyBlock: every code
    // point but CR is simple, the whitespace is tab to CR and space, the
    // letters are A-Z and a-z. Then whole blocks take the block path.
    bool blocks;
    // The short entries of `backward`, then those of `forward`: the block
    // path picks the map by an offset in the key.
    std::array<Utf8Map::Entry, 2 * Utf8Map::kShortEnd> byDecision;
};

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

bool cyrillicIsPlain(const uint8_t* flags) {
    constexpr uint8_t wanted = unicode::kSimple | unicode::kCyrillic;
    for (char16_t c = 0x400; c < 0x480; ++c) {
        if ((flags[c] & (wanted | unicode::kWhitespace)) != wanted) return false;
    }
    return true;
}

bool asciiIsAsClassified(const uint8_t* flags) {
    using unicode::kAsciiLetter;
    using unicode::kCyrillic;
    using unicode::kSimple;
    using unicode::kWhitespace;
    for (char16_t c = 0; c < 0x80; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool space = c == ' ' || (c >= '\t' && c <= '\r');
        const uint8_t expected = static_cast<uint8_t>(
            (c != '\r' ? kSimple : 0) | (space ? kWhitespace : 0) | (letter ? kAsciiLetter : 0));
        if ((flags[c] & (kSimple | kWhitespace | kAsciiLetter | kCyrillic)) != expected)
            return false;
    }
    return true;
}

const Utf8Maps& utf8Maps() {
    static const Utf8Maps built = [] {
        const uint8_t* flags = unitFlags();
        const bool plain = cyrillicIsPlain(flags);
        Utf8Maps built{Utf8Map(maps().forwardIndex, flags),
                       Utf8Map(maps().backwardIndex, flags),
                       plain,
                       plain && asciiIsAsClassified(flags),
                       {}};
        std::copy_n(built.backward.shortTable(), Utf8Map::kShortEnd, built.byDecision.begin());
        std::copy_n(built.forward.shortTable(), Utf8Map::kShortEnd,
                    built.byDecision.begin() + Utf8Map::kShortEnd);
        return built;
    }();
    return built;
}

// Where a UTF-8 conversion stands: the current run starts at `start` of the
// input and at `output` of the output, and goes by `map` so far.
struct Utf8Run {
    size_t start;
    char* output;
    const Utf8Map* map;
};

// The bits below bit `count` (at most 63).
constexpr uint64_t lowBits(unsigned count) {
    return (uint64_t{1} << count) - 1;
}

// Converts 64-byte blocks from `i`, where a run starts, as long as a block
// starts with simple ASCII or U+0400..U+047F code points and a whitespace
// among them that surely ends a run; a block goes up to the last such
// whitespace. Answers where it stopped, again where a run starts. When it
// stops without reaching the text's end, `resume` tells where a block may be
// tried again: past the byte that stopped it.
//
// Unlike the byte loop this knows each run's decision before it maps the
// run, from the bits of the block's classes, so it maps every code point
// once and its only branches are a loop per block over runs and over code
// points, whose lengths vary far less than those of words.
size_t convertBlocks(const Utf8Maps& m, const Utf8Map* undecided, const uint8_t* data, size_t i,
                     size_t n, char*& out, size_t& resume) {
    constexpr size_t kBlock = 64;
    const bool undecidedForward = undecided == &m.forward;
    char* o = out;
    while (n - i > kBlock) {  // keys read a byte past the block
        const uint8_t* block = data + i;
        const unicode::ByteClasses c = unicode::classifyBlock(block);
        // CR, other non-ASCII bytes, and trails that do not follow a lead
        // (or leads without their trail, except the last byte's).
        const uint64_t others = c.carriageReturns | (c.nonAscii & ~(c.cyrillicLeads | c.trails)) |
                                (c.trails ^ (c.cyrillicLeads << 1));
        // A whitespace ends a run for sure when the byte after it is in the
        // block and is not one of the others.
        const unsigned clean = others != 0 ? static_cast<unsigned>(std::countr_zero(others)) : 64;
        const uint64_t ends = c.whitespace & lowBits(clean == 0 ? 0 : clean - 1);
        if (ends == 0) {
            resume = i + std::max(clean, 1u);
            break;
        }
        const unsigned last = 63 - static_cast<unsigned>(std::countl_zero(ends));
        const uint64_t taken = lowBits(last + 1);

        // Each run goes by its last decisive character; `upper` marks the
        // bytes of the runs that go by the forward map.
        uint64_t upper = 0;
        uint64_t decisive = (c.letters | c.cyrillicLeads) & taken;
        uint64_t from = 0;
        for (uint64_t e = ends; e != 0; e &= e - 1) {
            const uint64_t run = lowBits(static_cast<unsigned>(std::countr_zero(e)) + 1);
            const uint64_t own = decisive & run;
            decisive &= ~run;
            bool forward = undecidedForward;
            if (own != 0) {
                const unsigned lastDecisive = 63 - static_cast<unsigned>(std::countl_zero(own));
                forward = ((c.cyrillicLeads >> lastDecisive) & 1) == 0;
            }
            upper |= (run & ~from) & (uint64_t{0} - static_cast<uint64_t>(forward));
            from = run;
        }

        std::array<uint16_t, kBlock> keys;
        unicode::blockKeys(block, upper, keys.data());
        for (uint64_t starts = ~c.trails & taken; starts != 0; starts &= starts - 1)
            o = Utf8Map::put(m.byDecision[keys[static_cast<size_t>(std::countr_zero(starts))]], o);
        i += last + 1;
    }
    out = o;
    return i;
}

// The common case of a UTF-8 conversion, kept tight: simple code points of
// one or two bytes, in loops by script, and ASCII whitespace that surely ends
// a run, so that a word costs little more than a table lookup per character
// and ending it no branch that leaves the loop. Runs start with `undecided`.
// Converts from `i` up to the first code point it does not take, or up to the
// first run that starts at `handBack` or later, and answers where that
// starts; `out` and `run` move on.
size_t convertSimpleBytes(const Utf8Maps& m, const Utf8Map* undecided, const uint8_t* data,
                          size_t i, size_t n, size_t handBack, Utf8Run& run, char*& out) {
    using unicode::kAsciiLetter;
    using unicode::kCyrillic;
    using unicode::kSimple;
    using unicode::kWhitespace;
    // In locals, so that they stay in registers.
    char* o = out;
    size_t runStart = run.start;
    char* runOutput = run.output;
    const Utf8Map* map = run.map;
    const auto decide = [&](const Utf8Map* decided, size_t at) {
        if (decided != map && o != runOutput) [[unlikely]] {
            o = decided->map(data, runStart, at, runOutput);  // the run so far went the other way
        }
        map = decided;
    };
    const auto isTrail = [&](size_t at) { return at < n && (data[at] & 0xC0) == 0x80; };
    // Whether a simple code point surely starts at `at` (or the text ends).
    const auto simpleAt = [&](size_t at) {
        if (at == n) return true;
        const uint8_t lead = data[at];
        if (lead < 0x80) return (m.forward.shortFlags(lead) & kSimple) != 0;
        return m.plainCyrillic && (lead & 0xFE) == 0xD0 && isTrail(at + 1);
    };
    while (i < n) {
        uint8_t byte = data[i];
        if (byte < 0x80) {
            bool taken = true;
            do {
                const uint8_t f = m.forward.shortFlags(byte);
                if ((f & (kSimple | kWhitespace)) != kSimple) {
                    // Whitespace between simple code points ends the run
                    // here; anything else is for the caller.
                    taken =
                        (f & (kSimple | kWhitespace)) == (kSimple | kWhitespace) && simpleAt(i + 1);
                    if (!taken) break;
                    o = Utf8Map::put(map->shortEntry(byte), o);  // no key: its own byte
                    runStart = i + 1;
                    runOutput = o;
                    map = undecided;
                    if (runStart >= handBack) [[unlikely]] {
                        ++i;
                        taken = false;
                        break;
                    }
                    continue;
                }
                if (f & kAsciiLetter) decide(&m.forward, i);
                o = Utf8Map::put(map->shortEntry(byte), o);
            } while (++i < n && (byte = data[i]) < 0x80);
            if (!taken) break;
            continue;
        }
        if (m.plainCyrillic && (byte & 0xFE) == 0xD0 && isTrail(i + 1)) {
            // U+0400..U+047F: simple Cyrillic letters, each deciding for the
            // backward map.
            decide(&m.backward, i);
            do {
                const size_t c = ((byte & 0x1Fu) << 6) | (data[i + 1] & 0x3Fu);
                o = Utf8Map::put(m.backward.shortEntry(c), o);
                i += 2;
            } while (i < n && ((byte = data[i]) & 0xFE) == 0xD0 && isTrail(i + 1));
            continue;
        }
        if (static_cast<uint8_t>(byte - 0xC2) >= 0x1E || !isTrail(i + 1)) break;
        const size_t c = ((byte & 0x1Fu) << 6) | (data[i + 1] & 0x3Fu);
        const uint8_t f = m.forward.shortFlags(c);
        if ((f & (kSimple | kWhitespace)) != kSimple) break;
        if (f & kCyrillic) decide(&m.backward, i);
        o = Utf8Map::put(map->shortEntry(c), o);
        i += 2;
    }
    out = o;
    run = {runStart, runOutput, map};
    return i;
}

// Whether the code point at `i` is a simple unit (false for invalid UTF-8).
bool startsSimple(const uint8_t* data, size_t i, size_t n, const uint8_t* flags) {
    const UChar32 c = decode(data, i, n);
    return c >= 0 && c < 0x10000 && (flags[c] & unicode::kSimple);
}

// Where the first whitespace at or after `from` lies that is a character by
// itself between two others, so that a run surely ends there: a simple
// whitespace unit between simple units. `previousSimple` tells whether the
// code point before `from` is simple. The end of the text if there is none;
// absent if the text is not valid UTF-8 up to there.
std::optional<size_t> nextSureSeparator(const uint8_t* data, size_t from, size_t n,
                                        bool previousSimple, const uint8_t* flags) {
    constexpr uint8_t simpleSpace = unicode::kSimple | unicode::kWhitespace;
    for (size_t i = from; i < n;) {
        const size_t at = i;
        const UChar32 c = decode(data, i, n);
        if (c < 0) return std::nullopt;
        const uint8_t f = c < 0x10000 ? flags[c] : uint8_t{0};
        if (previousSimple && (f & simpleSpace) == simpleSpace &&
            (i == n || startsSimple(data, i, n, flags))) {
            return at;
        }
        previousSimple = (f & unicode::kSimple) != 0;
    }
    return n;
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

bool convertUtf8Appending(std::string_view text, const std::optional<Language>& sourceLanguage,
                          std::string& result) {
    using unicode::kSimple;
    using unicode::kWhitespace;
    const uint8_t* flags = unitFlags();
    const Utf8Maps& m = utf8Maps();
    const Utf8Map* const undecided =
        sourceLanguage && *sourceLanguage == kRussian ? &m.backward : &m.forward;
    const auto* const data = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();

    // A character becomes at most three bytes per byte it had (an ASCII key
    // whose partner is Cyrillic or №); the map writes three bytes of slack.
    const size_t base = result.size();
    result.resize(base + 3 * n + 3);
    char* out = result.data() + base;
    const auto fail = [&] {
        result.resize(base);
        return false;
    };

    // The current run is mapped as it goes by the map of its decision so far;
    // a decisive character that changes the decision maps the run again. While every code point is
    // a simple unit each is a character by itself, as in convertAppending. A stretch with other
    // code points goes to the UTF-16 conversion, from the start of its run to a whitespace that
    // surely ends a run.
    // Where a run starts, whole blocks may go at once; from where they cannot,
    // the byte loop takes over until a run starts at `resume` or later.
    Utf8Run run{0, out, undecided};
    Utf8Map::Entry entry;
    size_t resume = m.blocks ? 0 : n;
    for (size_t i = 0; i < n;) {
        if (run.start == i && i >= resume) {
            i = convertBlocks(m, undecided, data, i, n, out, resume);
            run = {i, out, undecided};
            if (n - i <= 64) resume = n;
        }
        i = convertSimpleBytes(m, undecided, data, i, n, resume, run, out);
        if (i == n) break;
        if (run.start == i && i >= resume) continue;
        if (!run.map->next(data, i, n, entry)) return fail();
        if ((entry.flags & (kSimple | kWhitespace)) == kSimple) {
            out = Utf8Map::put(entry, out);  // of three bytes, so never decisive
            continue;
        }
        const uint8_t f = entry.flags;
        if ((f & kSimple) && (i == n || startsSimple(data, i, n, flags))) {
            out = Utf8Map::put(entry, out);  // whitespace is no key: its own bytes
            run = {i, out, undecided};
            continue;
        }
        const auto end = nextSureSeparator(data, i, n, (f & kSimple) != 0, flags);
        if (!end) return fail();
        const auto units = unicode::fromUtf8(text.substr(run.start, *end - run.start));
        if (!units) return fail();
        std::u16string converted;
        convertAppending(*units, sourceLanguage, converted);
        const std::string bytes = unicode::toUtf8(converted);
        out = std::copy(bytes.begin(), bytes.end(), run.output);
        i = *end;
        run = {i, out, undecided};
    }
    result.resize(static_cast<size_t>(out - result.data()));
    return true;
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
