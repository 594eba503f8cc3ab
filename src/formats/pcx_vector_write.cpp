// The PCX coder in vector code: see pcx_vector.h.
#include "formats/pcx_vector.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include "formats/pcx_vector_bits.h"

namespace formats::pcx_vector {

namespace {

// expand[m] puts the byte 193 (a run of one) before each byte of m's set bits
// (8 of them), the bytes of 192 and above that can't stand alone; it takes
// that 193 from byte 8 of the source.
struct expand_shuffles {
    std::uint8_t expand[256][16];
};

constexpr expand_shuffles make_expand_shuffles() {
    expand_shuffles s{};
    for (int m = 0; m < 256; ++m) {
        int e = 0;
        for (int j = 0; j < 8; ++j) {
            if (m >> j & 1) s.expand[m][e++] = 8;
            s.expand[m][e++] = static_cast<std::uint8_t>(j);
        }
        while (e < 16) s.expand[m][e++] = 0x80;
    }
    return s;
}

alignas(64) constexpr expand_shuffles tables = make_expand_shuffles();

// The first k of 16 coded pixels, coded: the byte 193 put before each pixel
// of expand's set bits. Answers where the codes end; stores 16 bytes for each
// 8 pixels, garbage past the end.
LUMPIX_AVX2 std::uint8_t* expand16(__m128i coded, unsigned expand, unsigned k, std::uint8_t* o) {
    const __m128i ones = _mm_set1_epi8(-63);
    const __m128i lo = _mm_shuffle_epi8(
        _mm_unpacklo_epi64(coded, ones),
        _mm_load_si128(reinterpret_cast<const __m128i*>(tables.expand[expand & 0xFF])));
    const __m128i hi = _mm_shuffle_epi8(
        _mm_unpackhi_epi64(coded, ones),
        _mm_load_si128(reinterpret_cast<const __m128i*>(tables.expand[expand >> 8 & 0xFF])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 + count_of(expand & 0xFF)), hi);
    return o + k + count_of(expand);
}

// The length of the run of row[x] from x, at least 2, at most 63: 32 pixels
// compared at a time; the byte after the row ends it.
LUMPIX_AVX2 unsigned run_length(const std::uint8_t* row, int x) {
    const __m256i all = _mm256_set1_epi8(static_cast<char>(row[x]));
    unsigned n = 0, more;
    do {
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x + n));
        more = first_of(~mask_of(_mm256_cmpeq_epi8(next, all), _mm256_setzero_si256()));
        n += more;
    } while (more == 32 && n < 63);
    return n < 63 ? n : 63;
}

} // namespace

// Sixteen pixels at a time. Runs of one and two need no counting: the first
// pixel of a pair becomes 194 and its second is its value, a lone pixel of
// 192 and above gets a 193 before it. Pixels up to a run of three or more, or
// a run that goes on past the sixteen, are coded so, and that run is counted
// on its own.
LUMPIX_AVX2 std::size_t code_row(const std::uint8_t* row, int width, std::uint8_t* out) {
    const __m128i twos = _mm_set1_epi8(-62);
    std::uint8_t* o = out;
    int x = 0;
    while (x < width) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 1));
        // Byte j: pixel j is like the next; like the one before (not the first:
        // a code starts there, whatever came before).
        const __m128i like_next = _mm_cmpeq_epi8(a, b);
        const __m128i like_before = _mm_slli_si128(like_next, 1);
        const __m128i coded = _mm_blendv_epi8(a, twos, _mm_andnot_si128(like_before, like_next));
        const auto lone_high = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_andnot_si128(_mm_or_si128(like_next, like_before), high_bytes(a))));
        const unsigned left = static_cast<unsigned>(width - x);
        const unsigned valid = left >= 16 ? 0xFFFF : (1u << left) - 1;
        const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(like_next)) & valid;
        // Where three pixels are alike, or the last is like the one after.
        const unsigned stop = (same & same >> 1) | (same & 0x8000);
        if (!stop && left >= 16) {
            o = expand16(coded, lone_high, 16, o);
            x += 16;
            continue;
        }
        unsigned k = left < 16 ? left : 16;
        if (stop) {
            // Back to the start of the run there: after the last pixel before
            // it that is unlike the next.
            const unsigned unlike = ~same & ((1u << first_of(stop)) - 1);
            k = unlike ? 32 - static_cast<unsigned>(__builtin_clz(unlike)) : 0;
        }
        o = expand16(coded, lone_high & ((1u << k) - 1), k, o);
        x += static_cast<int>(k);
        if (!stop) continue;
        const unsigned n = run_length(row, x);
        o[0] = static_cast<std::uint8_t>(192 + n);
        o[1] = row[x];
        o += 2;
        x += static_cast<int>(n);
    }
    return static_cast<std::size_t>(o - out);
}

} // namespace formats::pcx_vector

#else

namespace formats::pcx_vector {

std::size_t code_row(const std::uint8_t*, int, std::uint8_t*) { return 0; }

} // namespace formats::pcx_vector

#endif
