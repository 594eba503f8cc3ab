// PAK archives: "PACK", the directory's offset and length, and a directory of
// 64-byte entries (a 56-byte name, the member's offset and size). Members are
// files by their names: gfx/conback.lmp, gfx/palette.lmp, progs.dat.
#pragma once
#include "formats/archive.h"

namespace formats {

// The directory, each member with its kind and format: pictures by their
// content first and their extension second (a PNG, a PCX, a picture lump),
// palettes (768-byte lumps, gfx/palette.lmp) and the rest. False (with a.problem) when the directory can't be read.
bool read_pak(in_stream& s, archive& a);

} // namespace formats
