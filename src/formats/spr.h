// Sprites (IDSP, version 1): a 36-byte header (type, radius, the largest
// frame's width and height, the frame count, beam length, sync type), then the
// frames: each a 32-bit type, 0 and one picture, or 1 a group (a count, that
// many float intervals, that many pictures). A picture is its origin (two
// 32-bit numbers), width and height, then width x height pixels, 255 clear.
//
// The frames are members "frame0", "frame1", ..., a group's pictures
// "frame3_0", "frame3_1", ...: kind frame, layout spr_frame, the member's
// bytes the picture's 16-byte header and its pixels.
#pragma once
#include "formats/archive.h"
#include "picture/rgba.h"

#include <string>

namespace formats {

constexpr std::int64_t spr_header_size = 36;

// False (with a.problem) for a file that isn't a version 1 sprite (version 2,
// whose frames carry a palette of their own, is refused by name), a header cut
// short, or more frames than the file can hold. A frame that can't be read (a
// size outside 1..8192, cut short, a type other than 0 or 1) is the last
// member, with its problem.
bool read_spr(in_stream& s, archive& a);

// A frame from its member's stream: its width x height indices, no palette
// of its own; false with the reason for a size outside 1..8192.
bool read_spr_frame(in_stream& s, picture::any_image& im, std::string& reason);

} // namespace formats
