// The pictures only a WAD holds: the console font, 128 x 128 pixels with no
// header, and the wall textures, of which the first, full-size level is read.
#pragma once
#include "formats/stream.h"
#include "picture/picture.h"

#include <cstdint>
#include <string>

namespace formats {

constexpr int font_side = 128;
constexpr std::int64_t font_size = font_side * font_side;
// A texture's 16-byte name, its width and height and the offsets of its four levels.
constexpr std::int64_t miptex_header = 40;

// Why a texture of that size can't be read, by the limit of every picture; empty when it can.
std::string texture_too_large(std::uint32_t w, std::uint32_t h);

// The console font: 128 x 128 pixels with no header.
void read_font(in_stream& s, picture::image& im);
// A wall texture's first, full-size level. False (with the reason) for one
// above 8192 a side; pixels past the lump's end are 255.
bool read_miptex(in_stream& s, picture::image& im, std::string& reason);

} // namespace formats
