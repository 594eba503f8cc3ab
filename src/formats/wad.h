// WAD2 archives: "WAD2", the lump count and the directory's offset, and a
// directory of 32-byte entries (offset, size on disk, size, type, compression,
// two bytes of padding, a 16-byte name). The game's pictures come in them: the
// status bar's picture lumps, the console font, the palette, wall textures.
#pragma once
#include "formats/archive.h"

namespace formats {

// Lump types.
constexpr std::uint8_t lump_palette = 0x40; // '@': 768 bytes of levels
constexpr std::uint8_t lump_qpic = 0x42;    // 'B': a picture lump's layout
constexpr std::uint8_t lump_miptex = 0x44;  // 'D': a wall texture

// The directory, each lump with its kind: the picture lumps, the console font
// (CONCHARS, 16,384 bytes, whatever its type), the palette, the wall textures
// and the rest. False (with a.problem) when the directory can't be read.
bool read_wad(in_stream& s, archive& a);

} // namespace formats
