// PNG, read and written by libpng over our streams. Written: 8-bit indexed,
// the game's palette, the picture's indices exactly. Read: every colour type,
// bit depth and interlacing; indexed pictures keep their indices and palette,
// every other kind becomes 8-bit RGBA.
#pragma once
#include "formats/stream.h"
#include "picture/picture.h"
#include "picture/rgba.h"

#include <cstddef>
#include <cstdint>

namespace formats {

struct png_failure {
    char reason[256] = {}; // "the file ends before the picture does"
};

// What the header says, for the line that describes the file.
struct png_header {
    bool read = false; // the header was there to be read
    std::uint32_t width = 0, height = 0;
    int bit_depth = 0;
    int colour_type =
        0; // as the file stores it: 0 grey, 2 RGB, 3 indexed, 4 grey and alpha, 6 RGBA
    bool interlaced = false;
};

// Reads the whole stream. An indexed PNG gives its indices, its palette as 8-bit
// levels (black past the entries it has) and each entry's opacity from tRNS;
// any other gives RGBA, 16-bit samples scaled to 8 bits, a tRNS colour key
// alpha 0. False, with why, for a PNG the library finds fault with (a bad CRC,
// damaged or extra compressed data, an end before IEND), a side over
// picture::max_side, or compressed data too short to give the rows the header
// declares, found before the picture is made; nothing then is bigger than the
// picture's limit, nor than what the file's bytes can fill. With
// header, what the header says, even when the picture then can't be read.
bool read_png(in_stream& s, picture::any_image& out, png_failure& failure,
              png_header* header = nullptr);

// The header and, for an indexed PNG, its palette (8-bit levels, black past
// the entries it has) and how many entries it has; the pixels aren't read.
// False, with why, when the library finds fault before the pixels.
bool read_png_palette(in_stream& s, std::uint8_t* levels, int& entries, png_header& header,
                      png_failure& failure);

// Writes a kept picture of at least 1 x 1 as an 8-bit indexed PNG whose
// palette is palette (768 bytes of 8-bit levels, as a PCX carries them);
// transparent adds a tRNS chunk that makes index 255 transparent. False for a
// picture a PNG can't hold.
bool write_png(out_stream& s, const picture::image& im, const std::uint8_t* palette,
               bool transparent);

// The version of the libpng in use ("1.6.39"), for --version.
const char* png_library_version();

} // namespace formats
