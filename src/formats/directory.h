// An archive's directory, whichever kind of archive it is: the one place
// that knows both readers, so that each of them knows only the archive type.
#pragma once
#include "formats/archive.h"

#include <string_view>

namespace formats {

// A PAK, a WAD2, a WAD3, a map, a model or a sprite, told by its first four
// bytes; a .wal (a texture alone), which has no magic, as the table of
// formats tells it: by its levels' offsets, or else by the file's name.
// False (with a.problem) when the directory can't be read.
bool read_archive(in_stream& s, archive& a, std::string_view name = {});

} // namespace formats
