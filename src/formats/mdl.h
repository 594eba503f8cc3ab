// Models (IDPO, version 6): an 84-byte header (the scale, origin, radius and
// eye position, then the skins' count and size, the counts of vertices,
// triangles and frames, the sync type, flags and size), then the skins: each
// a 32-bit type, 0 and width x height pixels, or 1 a group (a count, that
// many float intervals, that many pictures).
//
// The skins are members "skin0", "skin1", ..., a group's pictures "skin2_0",
// "skin2_1", ...: kind skin, layout mdl_skin, the member's bytes the pixels.
#pragma once
#include "formats/archive.h"
#include "picture/rgba.h"

#include <string>

namespace formats {

constexpr std::int64_t mdl_header_size = 84;

// The header is checked against the file before any skin: a file too short
// for the skins, vertices, triangles and frames it declares is refused
// (a.problem). A skin that can't be read (a type other than 0 or 1, a group
// of no pictures, cut short) is the last member, with its problem.
bool read_mdl(in_stream& s, archive& a);

// A skin from its member's stream, the member's width x height indices (no
// palette of its own); false with the reason for any other member.
bool read_mdl_skin(in_stream& s, const member& m, picture::any_image& im, std::string& reason);

} // namespace formats
