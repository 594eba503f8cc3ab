// The palette fix's pixel loops in vector code (AVX2), for the processors
// that have it; fix.cpp chooses, and its plain loops say what these do.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LUMPIX_FIX_VECTOR 1

namespace colour::fix_vector {

// As remap_pixels and remap_both.
void remap(const std::uint8_t* remap, std::uint8_t* pixels, std::size_t count);
void remap_both(const std::uint8_t* remap, std::uint8_t* pixels, std::uint8_t* copy,
                std::size_t count);

} // namespace colour::fix_vector

#else
#define LUMPIX_FIX_VECTOR 0
#endif
