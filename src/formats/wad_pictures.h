// The pictures only a WAD holds: the console font, 128 x 128 pixels with no
// header, and the wall textures, of which the first, full-size level is read.
#pragma once
#include "formats/miptex.h"
#include "formats/stream.h"
#include "picture/picture.h"

#include <cstdint>
#include <string>

namespace formats {

constexpr int font_side = 128;
constexpr std::int64_t font_size = font_side * font_side;

// The console font: 128 x 128 pixels with no header.
void read_font(in_stream& s, picture::image& im);
// A wall texture's first, full-size level. False (with the reason) for one
// above 8192 a side; pixels past the lump's end are 255.
bool read_miptex(in_stream& s, picture::image& im, std::string& reason);

} // namespace formats
