// What the PCX vector code's two halves share: the instruction set they are
// built for, and the bit masks they read bytes by.
#pragma once
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cstdint>
#include <immintrin.h>

// Only the functions marked so use AVX2; the rest of the program runs anywhere.
#define LUMPIX_AVX2 __attribute__((target("avx2,bmi,popcnt")))

namespace formats::pcx_vector {

inline unsigned count_of(std::uint64_t bits) {
    return static_cast<unsigned>(__builtin_popcountll(bits));
}
inline unsigned first_of(std::uint64_t bits) {
    return static_cast<unsigned>(__builtin_ctzll(bits));
}

// The bytes of 192 and above have their top two bits set: v & (v + v) keeps
// that in each byte's top bit, which is what movemask takes.
LUMPIX_AVX2 inline __m256i high_bytes(__m256i v) {
    return _mm256_and_si256(v, _mm256_add_epi8(v, v));
}
LUMPIX_AVX2 inline __m128i high_bytes(__m128i v) { return _mm_and_si128(v, _mm_add_epi8(v, v)); }

// The top bits of 64 bytes.
LUMPIX_AVX2 inline std::uint64_t mask_of(__m256i lo, __m256i hi) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(lo)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32;
}

} // namespace formats::pcx_vector

#endif
