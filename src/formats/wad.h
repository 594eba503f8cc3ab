// WAD2 archives: "WAD2", the lump count and the directory's offset, and a
// directory of 32-byte entries (offset, size on disk, size, type, compression,
// two bytes of padding, a 16-byte name). The game's pictures come in them: the
// status bar's picture lumps, the console font, the palette, wall textures.
#pragma once
#include "formats/archive.h"

#include <string>

namespace formats {

// Lump types.
constexpr std::uint8_t lump_palette = 0x40; // '@': 768 bytes of levels
constexpr std::uint8_t lump_qpic = 0x42;    // 'B': a picture lump's layout
constexpr std::uint8_t lump_miptex = 0x44;  // 'D': a wall texture

// The directory, each lump with its kind: the picture lumps, the console font
// (CONCHARS, 16,384 bytes, whatever its type), the palette, the wall textures
// and the rest. False (with a.problem) when the directory can't be read.
bool read_wad(in_stream& s, archive& a);

// The console font: 128 x 128 pixels with no header.
void read_font(in_stream& s, picture::image& im);
// A wall texture's first, full-size level: after a 16-byte name, its width
// and height and the offsets of its four levels. False (with the reason) for
// one above 8192 a side; pixels past the lump's end are 255.
bool read_miptex(in_stream& s, picture::image& im, std::string& reason);

} // namespace formats
