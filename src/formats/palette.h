// Palette files: 256 colours of red, green and blue levels, 768 bytes (the
// game's own palette is such a file, and so is the lump gfx/palette.lmp). A
// longer file carries something in front: the display takes its last 768
// bytes, the PCX writer its first.
#pragma once
#include "formats/stream.h"
#include "picture/picture.h"

#include <cstdint>

namespace formats {

constexpr std::size_t palette_size = 768;

// The last 768 bytes; every byte the stream doesn't have there is 255 (so a
// stream shorter than a palette gives 255 throughout). Answers whether all
// 768 were there.
bool read_palette_from_end(in_stream& s, std::uint8_t* levels);
// The first 768 bytes; false when the stream holds fewer.
bool read_palette_from_start(in_stream& s, std::uint8_t* levels);

// Whether any level is above 63: the levels are 8-bit ones, not the 6-bit
// levels of a display palette.
bool has_8bit_levels(const std::uint8_t* levels);

// 6-bit levels as a PCX palette carries them: shifted left by two, cut to 8 bits.
void widen_levels(const std::uint8_t* levels, std::uint8_t* out);
// A picture's own palette as 6-bit levels: shifted right by two; 255 throughout
// when it has none.
void narrow_levels(const picture::image& im, std::uint8_t* out);

} // namespace formats
