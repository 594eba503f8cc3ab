// The PCX kinds besides 256 colours: true colour in planes of 8 bits (3: RGB,
// 4: RGBA), and 2 to 16 colours in planes of 1 bit or one plane of 4 bits,
// whose colours are the header's map (a single plane of 1 bit: black and
// white). Every plane of a row is run-length coded as a 256-colour row is.
#pragma once
#include "formats/pcx.h"
#include "picture/rgba.h"

namespace formats {

// Whether read_any_pcx reads this kind.
bool is_readable_kind(const pcx_header& h);

// A PCX of any kind lumpix reads: a 256-colour one as read_pcx reads it, the
// others by their planes (indices with the header's colours, or RGBA); of a
// kind it doesn't read, only the header. No pixels when a side is above
// picture::max_side, or zero or less. cut_short says that a file of planes
// ends before its picture does (a 256-colour one is read to the end as
// read_pcx reads it, never cut short): the bytes past its end read as 255,
// and when the file is too short to give every row at all, no pixels are
// kept, so that memory goes only to what the file can fill.
pcx_header read_any_pcx(in_stream& s, picture::any_image& out, bool& cut_short);

} // namespace formats
