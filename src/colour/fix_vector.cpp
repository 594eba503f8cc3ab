// The fix's pixel loops in vector code: see fix_vector.h.
#include "colour/fix_vector.h"

#if LUMPIX_FIX_VECTOR
#include <immintrin.h>

#define LUMPIX_AVX2 __attribute__((target("avx2")))

namespace colour::fix_vector {

namespace {

// The table as 16 rows of 16, each in both halves of a register, rows 0-7
// for the bytes below 128 and 8-15 for the others. A shuffle takes a byte's
// entry from its low four bits and gives 0 where its top bit is set:
// subtracting 16 k from bytes below 128 leaves those of rows k and above
// looking up row k, so with each row stored xor the row before, the lookups
// xor-ed together leave each byte its own row's entry. The bytes of 128 and
// above go the same way with their top bit flipped, and the top bit chooses.
struct table {
    __m256i low[8], high[8];
};

LUMPIX_AVX2 table table_of(const std::uint8_t* remap) {
    __m256i rows[16];
    for (int r = 0; r < 16; ++r)
        rows[r] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(remap + 16 * r)));
    table t;
    for (int k = 0; k < 8; ++k) {
        t.low[k] = k ? _mm256_xor_si256(rows[k], rows[k - 1]) : rows[0];
        t.high[k] = k ? _mm256_xor_si256(rows[8 + k], rows[7 + k]) : rows[8];
    }
    return t;
}

LUMPIX_AVX2 inline __m256i look_up(const table& t, __m256i v) {
    const __m256i sixteen = _mm256_set1_epi8(16);
    __m256i lo = v, hi = _mm256_xor_si256(v, _mm256_set1_epi8(-128));
    __m256i from_low = _mm256_shuffle_epi8(t.low[0], lo);
    __m256i from_high = _mm256_shuffle_epi8(t.high[0], hi);
    for (int k = 1; k < 8; ++k) {
        lo = _mm256_sub_epi8(lo, sixteen);
        hi = _mm256_sub_epi8(hi, sixteen);
        from_low = _mm256_xor_si256(from_low, _mm256_shuffle_epi8(t.low[k], lo));
        from_high = _mm256_xor_si256(from_high, _mm256_shuffle_epi8(t.high[k], hi));
    }
    return _mm256_blendv_epi8(from_low, from_high, v);
}

LUMPIX_AVX2 inline __m256i load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
LUMPIX_AVX2 inline void store(std::uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

} // namespace

LUMPIX_AVX2 void remap(const std::uint8_t* remap, std::uint8_t* pixels, std::size_t count) {
    const table t = table_of(remap);
    std::size_t o = 0;
    for (; o + 32 <= count; o += 32) store(pixels + o, look_up(t, load(pixels + o)));
    for (; o < count; ++o) pixels[o] = remap[pixels[o]];
}

// 32 bytes at a time: where the copy's are the same, the lookup is stored twice.
LUMPIX_AVX2 void remap_both(const std::uint8_t* remap, std::uint8_t* pixels, std::uint8_t* copy,
                            std::size_t count) {
    const table t = table_of(remap);
    std::size_t o = 0;
    for (; o + 32 <= count; o += 32) {
        const __m256i p = load(pixels + o), c = load(copy + o);
        const __m256i fixed = look_up(t, p);
        store(pixels + o, fixed);
        const bool same = _mm256_movemask_epi8(_mm256_cmpeq_epi8(p, c)) == -1;
        store(copy + o, same ? fixed : look_up(t, c));
    }
    for (; o < count; ++o) {
        pixels[o] = remap[pixels[o]];
        copy[o] = remap[copy[o]];
    }
}

} // namespace colour::fix_vector

#endif
