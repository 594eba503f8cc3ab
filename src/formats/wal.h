// Quake 2's wall textures, one a file (.wal): a 100-byte header (a 32-byte
// name, width, height, the offsets of four levels, the 32-byte name of the
// next frame of its animation, flags, contents, value), then the levels. Its
// palette is not in it (the game's colormap holds it).
#pragma once
#include "formats/archive.h"
#include "picture/rgba.h"

#include <string>

namespace formats {

constexpr std::int64_t wal_header_size = 100;

// The file as an archive of one member: the texture, named by its name field
// ("(unnamed)" when that is empty), kind texture, layout wal, its bytes the
// whole file. False (with a.problem) for a header cut short. Pixels past the
// file's end are 0, with a note; a size above the limit or less than half of
// its pixels in the file are the member's problem.
bool read_wal(in_stream& s, archive& a);

// The texture's first level from the file's stream (or its member's): indexed,
// no palette of its own; false with the reason for a size above the limit or
// less than half its pixels in the stream. made_up says that those past its
// end are 0, as read_wal's note does; empty when all are there.
bool read_wal_picture(in_stream& s, picture::any_image& im, std::string& reason,
                      std::string& made_up);
// Its level `level` (0-3), (width >> level) x (height >> level) from the
// level's offset, as read_miptex_level reads a texture's.
bool read_wal_level(in_stream& s, int level, picture::any_image& im, std::string& reason);

} // namespace formats
