// What the wall textures of maps and WAD3s share: the 40-byte header (a
// 16-byte name, width, height, the offsets of four levels from the texture's
// start), the first, full-size level read into a picture, and the palette of
// its own that some carry after the fourth level (a 16-bit count, then RGB).
// Pixels or colours the texture doesn't hold are 0 (black), and the member
// says so in its note.
#pragma once
#include "formats/archive.h"
#include "picture/rgba.h"

#include <cstdint>
#include <string>

namespace formats {

constexpr std::int64_t miptex_header_size = 40;

struct miptex_header {
    std::string name;
    bool name_ends = false; // a NUL within its 16 bytes
    std::uint32_t width = 0, height = 0;
    std::uint32_t offsets[4] = {};
};

// The header from the first 40 bytes of b.
miptex_header parse_miptex(const std::uint8_t* b);
// Where the four levels end, from the texture's start: the first level's
// offset and the four levels one after the other, as every writer puts them.
// Only for a texture within the limit (see miptex_too_large), so nothing overflows.
std::int64_t miptex_levels_end(const miptex_header& h);
// Why a texture of that size isn't read, by the limit of every picture; empty when it is.
std::string miptex_too_large(const miptex_header& h);
// The same for sides read elsewhere: why a texture of w x h can't be read, by
// the limit of every picture; empty when it can.
std::string texture_too_large(std::uint32_t w, std::uint32_t h);

// For a directory reader: the member's note (or problem) for its own palette,
// whose count should be at levels_end in the member: absent or cut short, the
// missing colours black (a note); more than 256 colours, a problem.
void look_at_own_palette(const in_stream& whole, member& m, std::int64_t levels_end);

// The texture of stream s into im: its first level, and its palette when
// own_palette (im.indexed.has_palette, im.entries the colours it holds).
// False with the reason for one larger than the limit or shorter than its header.
bool read_miptex_picture(in_stream& s, bool own_palette, picture::any_image& im,
                         std::string& reason);

// Level `level` (0 full size, 1-3 each half the one before) of the texture of
// stream s into im, without its palette: (width >> level) x (height >> level)
// pixels from the level's own offset, those the stream doesn't hold 0. False
// with the reason as read_miptex_picture's.
bool read_miptex_level(in_stream& s, int level, picture::any_image& im, std::string& reason);

} // namespace formats
