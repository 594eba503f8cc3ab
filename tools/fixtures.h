// Test and demo pictures, palettes and header templates, all made here in code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

using bytes = std::vector<std::uint8_t>;

// Our own game-style palette: 768 bytes of 6-bit levels, colour 0 black,
// fourteen ramps of sixteen, then 32 bright colours.
bytes game_palette();
// The same colours as 8-bit values, as a PCX file carries them.
bytes game_palette_8bit();
// Another palette: the game's colours in reverse order, slightly off.
bytes foreign_palette_8bit();
// A 128-byte 256-colour PCX header: version 5, RLE, 8 bits, one plane, at 0,0.
bytes header_template();

struct image {
    int width = 0;
    int height = 0;
    bytes pixels; // width * height indices, row after row
};

image test_card();                           // 320x200, every colour, a border and a diagonal
image sprite();                              // a small odd-sized picture
image logo();                                // 320x200 rings
image foreign(const image& in_game_colours); // the same picture in foreign_palette_8bit()

bytes lmp_file(const image& im);
// A 256-colour PCX; bytes_per_line 0 means the width (no padding).
bytes pcx_file(const image& im, const bytes& palette_8bit, int bytes_per_line = 0);

void write_file(const std::string& path, const bytes& data);
bytes read_file(const std::string& path);

} // namespace fixtures
