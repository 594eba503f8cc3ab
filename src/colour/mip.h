// The smaller levels of a wall texture (half, a quarter and an eighth of its
// size), each made from the full-size level: a pixel of level L is the
// average of the palette colours of its 2^L x 2^L block of level 0, matched
// to the palette by the fix's rule (see match.h). Averaging the full-size
// level, not the level above, keeps the rounding of one level out of the
// next; averaging, not picking a pixel, keeps the smaller levels from
// shimmering.
//
// The averages are worked out at the palette's own levels (6-bit levels for a
// display palette, 8-bit ones otherwise), the same levels the fix compares,
// in integers, rounded half up: sum / n + 1/2, taken down.
//
// The game's colours 224-255 are Full Brights (they glow in the dark), and
// in a fence texture 255 is a hole. So, for each block:
// - in a fence, a block at least half holes is a hole; otherwise its holes
//   don't count, so that no opaque pixel takes a hole's colour;
// - of the pixels that count, when more than half are Full Bright, the
//   average of those is matched among 224-254; otherwise the average of the
//   others among 1-223. A level never glows where its block doesn't, and
//   never picks 255 for a pixel.
#pragma once
#include "colour/match.h"
#include "picture/picture.h"

#include <cstdint>
#include <string_view>

namespace colour {

// The palette as the levels are made against it: made once, shared by any
// number of threads making levels at once.
struct mip_palette {
    bool six_bit_levels = false;
    std::uint8_t levels[768] = {};
    matcher ordinary; // colours 1-223
    // Colours 224-254, moved to 1-31 in their order: the matcher's candidates
    // are always 1 to a limit, and the order keeps its lowest-index rule.
    matcher bright;
};
// levels: 768 bytes; six_bit_levels: levels 0-63, a display palette's.
void build_mip_palette(mip_palette& p, const std::uint8_t* levels, bool six_bit_levels);

struct mip_options {
    bool fence = false;  // 255 is a hole
    bool dither = false; // error diffusion over the smaller levels, the same on every run
};

// What a texture's name says: `{NAME` is a fence; a frame of an animation
// (`+0NAME` to `+9NAME`, `+aNAME` to `+jNAME`, either case) is never dithered,
// so that its frames don't shimmer against each other.
bool is_fence(std::string_view name);
bool is_animation_frame(std::string_view name);
mip_options mip_options_for(std::string_view name, bool dither);

// Levels 1-3 of level0 into levels[0..2]: (w >> L) x (h >> L) each, columns
// and rows past a whole block left out (a texture's sides are multiples of 16,
// where there are none). A level 0 whose pixels aren't all held (a picture not
// kept) gives empty levels.
void make_mips(const mip_palette& p, const picture::image& level0, const mip_options& options,
               picture::image (&levels)[3]);

} // namespace colour
