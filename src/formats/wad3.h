// WAD3 archives: WAD2's header and 32-byte directory under the magic "WAD3",
// whose wall textures (type 67) carry their own palette after the fourth
// level: a 16-bit count (256) and that many RGB triples.
#pragma once
#include "formats/archive.h"
#include "picture/rgba.h"

#include <string>

namespace formats {

constexpr std::uint8_t lump_miptex_palette = 0x43; // 'C'

// The directory, read in bounded steps: textures of type 67 (kind texture,
// layout miptex_palette, with their sizes) and the rest as other. False
// (with a.problem) when the header or the directory can't be read.
bool read_wad3(in_stream& s, archive& a);

// A texture with its own palette, from its member's stream: the first level
// indexed, the palette's 8-bit levels in im.indexed.palette, im.entries the
// colours the file holds (the rest black); pixels past the member's end 0
// (the directory refuses a texture holding less than half of them).
// False with the reason for a texture above the limit, a palette of more than
// 256 colours or a header cut short.
bool read_wad3_texture(in_stream& s, picture::any_image& im, std::string& reason);

} // namespace formats
