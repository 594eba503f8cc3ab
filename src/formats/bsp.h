// Maps: the textures a map carries in its texture lump (lump 2 of the 15 its
// header lists after the version: 29, 30, "BSP2" or "2PSB"). The lump holds a
// count, that many offsets from the lump's start, and the miptex records; a
// version 30 map's textures carry their own palette.
//
// Each offset is a member, named by its record: -1 a slot with no texture
// (kind missing, "(missing N)"), a record whose four offsets are 0 a texture
// whose pixels are kept elsewhere (kind no_pixels). A record that can't be
// trusted (outside the lump or the file, over another's bytes, too large) is
// a member with its problem, "(texture N)" when its name can't be read; the
// others still read. Pixels past the lump's end are 0, with a note, as long
// as the lump holds at least half of them (a problem when it doesn't: a
// picture is made only as far as the file's bytes can fill it).
#pragma once
#include "formats/archive.h"
#include "picture/rgba.h"

#include <string>

namespace formats {

constexpr std::int64_t bsp_header_size = 4 + 15 * 8;

// False (with a.problem) for a file that isn't a map of those versions, a
// header cut short, or a texture lump outside the file or too short for its
// count. A count larger than the lump's offsets can hold reads the offsets
// it holds, and a.note says so.
bool read_bsp(in_stream& s, archive& a);

// A texture of layout map_miptex (indexed, no palette of its own) or
// miptex_palette (indexed with its palette) from its member's stream; false
// with the reason for any other member or a texture that can't be read.
bool read_map_texture(in_stream& s, const member& m, picture::any_image& im, std::string& reason);

} // namespace formats
