// An archive's directory, whichever kind of archive it is: the one place
// that knows both readers, so that each of them knows only the archive type.
#pragma once
#include "formats/archive.h"

namespace formats {

// A PAK or a WAD2, told by its first four bytes. False (with a.problem) when
// the directory can't be read.
bool read_archive(in_stream& s, archive& a);

} // namespace formats
