// Test and demo pictures, palettes and header templates, all made here in code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace formats {
struct pcx_template;
}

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
// What the PCX writer is given for the game's palette: that header, and the
// palette as the menu writes it, each 6-bit level shifted left by two (not
// widened: the menu's files have always carried it so).
formats::pcx_template game_template();

struct image {
    int width = 0;
    int height = 0;
    bytes pixels; // width * height indices, row after row
};

image test_card();                           // 320x200, every colour, a border and a diagonal
image sprite();                              // a small odd-sized picture
image logo();                                // 320x200 rings
image foreign(const image& in_game_colours); // the same picture in foreign_palette_8bit()

image font(); // the console font: 128x128, glyphs of 8x8

bytes lmp_file(const image& im);
// A 256-colour PCX; bytes_per_line 0 means the width (no padding).
bytes pcx_file(const image& im, const bytes& palette_8bit, int bytes_per_line = 0);
// A 16-bit little-endian field (the low 16 bits of w), as the PCX header and
// the .lmp have them.
void put_word(bytes& b, std::size_t at, int w);
// The n bytes of row in the PCX's run-length code, appended to out: runs of up
// to 63, and a byte of 192 or more always as a run.
void code_row(bytes& out, const std::uint8_t* row, int n);

// Archives: the header, the members' bytes in order, the directory at the end.
struct member {
    std::string name;
    bytes data;
};
bytes pak_file(const std::vector<member>& members);
struct lump {
    std::string name;
    std::uint8_t type; // 0x40 a palette, 0x42 a picture lump, 0x44 a texture
    bytes data;
};
// Each lump's bytes padded to a multiple of four, as the game's tools write them.
bytes wad_file(const std::vector<lump>& lumps);
// Where directory entry k of an archive made above begins, for a test to spoil it.
std::size_t pak_entry(const bytes& pak, std::size_t k);
std::size_t wad_entry(const bytes& wad, std::size_t k);
// A wall texture: its 16-byte name, the size, four levels each half the last.
bytes miptex_lump(const std::string& name, const image& im);
// A 32-bit little-endian field.
void put_long(bytes& b, std::size_t at, std::int64_t v);
std::int32_t long_at(const bytes& b, std::size_t at);

void write_file(const std::string& path, const bytes& data);
bytes read_file(const std::string& path);

} // namespace fixtures
