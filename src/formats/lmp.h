// Picture lumps: width and height as 32-bit fields (only the low word counts),
// then one palette index a pixel, row after row, no palette.
#pragma once
#include "formats/stream.h"
#include "picture/picture.h"

namespace formats {

// Reads the picture whole into im (when it is kept); with a screen (a 64 KiB
// display window) also draws it there by the screen's addressing rule, even a
// picture too large to keep.
void read_lmp(in_stream& s, picture::image& im, std::uint8_t* screen = nullptr);
// Writes a kept picture of at least 1 x 1 at its own size; false for any other.
bool write_lmp(out_stream& s, const picture::image& im);

} // namespace formats
