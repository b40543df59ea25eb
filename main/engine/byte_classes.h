#pragma once

// The classes of the bytes of a 64-byte block of UTF-8 text that the
// conversion's block path needs, one bit per byte (bit i for byte i), found
// with SSE2 where there is SSE2 (every x86-64) and byte by byte elsewhere.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace koravel::unicode {

struct ByteClasses {
    uint64_t nonAscii = 0;         // 0x80 and above
    uint64_t letters = 0;          // A-Z, a-z
    uint64_t whitespace = 0;       // tab, line feed, vertical tab, form feed, CR, space
    uint64_t carriageReturns = 0;  // CR
    uint64_t cyrillicLeads = 0;    // D0 and D1: the lead bytes of U+0400..U+047F
    uint64_t trails = 0;           // 0x80..0xBF
};

inline ByteClasses classifyBlock(const uint8_t* block) {
    ByteClasses c;
#if defined(__SSE2__)
    const auto bits = [](__m128i mask) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(mask)));
    };
    // x <= limit, unsigned, byte by byte.
    const auto atMost = [](__m128i x, uint8_t limit) {
        return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(static_cast<char>(limit))), x);
    };
    for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
        const int shift = 16 * part;
        c.nonAscii |= bits(v) << shift;
        const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
        c.letters |= bits(atMost(_mm_sub_epi8(folded, _mm_set1_epi8('a')), 'z' - 'a')) << shift;
        const __m128i controls = atMost(_mm_sub_epi8(v, _mm_set1_epi8('\t')), '\r' - '\t');
        c.whitespace |= bits(_mm_or_si128(controls, _mm_cmpeq_epi8(v, _mm_set1_epi8(' '))))
                        << shift;
        c.carriageReturns |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))) << shift;
        const __m128i lead = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFE)));
        c.cyrillicLeads |= bits(_mm_cmpeq_epi8(lead, _mm_set1_epi8(static_cast<char>(0xD0))))
                           << shift;
        // 0x80..0xBF are the signed bytes below -64.
        c.trails |= bits(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))) << shift;
    }
#else
    for (int i = 0; i < 64; ++i) {
        const uint8_t b = block[i];
        const uint64_t bit = uint64_t{1} << i;
        if (b >= 0x80) c.nonAscii |= bit;
        if (static_cast<uint8_t>((b | 0x20) - 'a') <= 'z' - 'a') c.letters |= bit;
        if (b == ' ' || (b >= '\t' && b <= '\r')) c.whitespace |= bit;
        if (b == '\r') c.carriageReturns |= bit;
        if ((b & 0xFE) == 0xD0) c.cyrillicLeads |= bit;
        if ((b & 0xC0) == 0x80) c.trails |= bit;
    }
#endif
    return c;
}

// The key of the code point that starts at each byte of the block, for the
// bytes where one starts: the byte itself for ASCII, the code point for a lead
// byte of two, plus 0x800 where `upper` has the byte's bit. Reads one byte past
// the block.
inline void blockKeys(const uint8_t* block, uint64_t upper, uint16_t* keys) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i bitOfLane = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
    for (int at = 0; at < 64; at += 8) {
        const auto bytes = [&](int from) {
            return _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + from)), zero);
        };
        const __m128i byte = bytes(at);
        const __m128i twoBytes =
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(byte, _mm_set1_epi16(0x1F)), 6),
                         _mm_and_si128(bytes(at + 1), _mm_set1_epi16(0x3F)));
        const __m128i lead = _mm_cmpgt_epi16(byte, _mm_set1_epi16(0x7F));
        const __m128i key =
            _mm_or_si128(_mm_and_si128(lead, twoBytes), _mm_andnot_si128(lead, byte));
        const __m128i bits =
            _mm_and_si128(_mm_set1_epi16(static_cast<int16_t>((upper >> at) & 0xFF)), bitOfLane);
        const __m128i high = _mm_and_si128(_mm_cmpeq_epi16(bits, bitOfLane), _mm_set1_epi16(0x800));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + at), _mm_or_si128(key, high));
    }
#else
    for (int at = 0; at < 64; ++at) {
        const uint8_t byte = block[at];
        const unsigned key = byte < 0x80 ? byte : ((byte & 0x1Fu) << 6) | (block[at + 1] & 0x3Fu);
        keys[at] = static_cast<uint16_t>(key | (((upper >> at) & 1) ? 0x800u : 0u));
    }
#endif
}

}  // namespace koravel::unicode
