// The palette fix: each colour of a picture's palette replaced by the nearest
// colour of the reference (game) palette, and the pixels rewritten to match.
#pragma once
#include <cstddef>
#include <cstdint>

namespace colour {

// How levels compare: as signed bytes (the menu's tables, where a level of
// 128 or more counts as negative) or as the numbers 0-255 of an 8-bit palette.
enum class levels { signed_bytes, unsigned_bytes };

// For each loaded colour i (bytes 3i..3i+2 of loaded) the reference colour 1 to
// limit - 1 with the smallest sum of the three level differences; of equally
// near ones the lowest index. 0 when there is no candidate (limit 1 or less).
void build_remap(const std::uint8_t* loaded, const std::uint8_t* reference, int limit,
                 levels compare, std::uint8_t* remap);

// Every pixel through the remap table: in vector code where the processor
// has AVX2, else remap_plain.
void remap_pixels(const std::uint8_t* remap, std::uint8_t* pixels, std::size_t count);
void remap_plain(const std::uint8_t* remap, std::uint8_t* pixels, std::size_t count);

// remap_pixels on both pixels and copy (count bytes each, apart), quicker
// where copy holds the same bytes as pixels (the screen showing the picture):
// those are looked up once and copied.
void remap_both(const std::uint8_t* remap, std::uint8_t* pixels, std::uint8_t* copy,
                std::size_t count);

} // namespace colour
