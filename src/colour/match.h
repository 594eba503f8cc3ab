// True colour matched to the game's palette by the fix's rule: the candidate
// (1 to limit - 1) with the smallest sum of the three level differences, the
// lowest index of equally near ones, colour 0 never. Against 6-bit levels a
// pixel's 8-bit channels are shifted right by two first (as a PCX's palette is
// for the fix) and the levels compare as signed bytes; against 8-bit levels
// both are the numbers 0-255. A pixel with alpha below 128 becomes 255.
#pragma once
#include "picture/picture.h"
#include "picture/rgba.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace colour {

// The palette, ready: each cell of the colour cube (32 a side) lists the few
// candidates that can be the nearest to some colour in it, so that a colour
// is compared with those alone and the answer is the plain search's. A cell
// is listed the first time a colour falls in it, from the list of the cell
// of a coarser grid (8 a side) it is in. Any number of threads may match with
// one matcher at once: a thread that finds a cell being listed by another
// searches a wider list meanwhile.
struct matcher {
    int shift = 0;                   // 2 against 6-bit levels
    std::int16_t level[3][256] = {}; // red, green, blue as compared
    // Each colour as 8-bit channels, as it is shown (6-bit levels widened as
    // the display widens them): what a dithered pixel's error is measured from.
    std::uint8_t shown[3][256] = {};
    std::uint8_t all[255] = {}; // the candidates, 1 to limit - 1
    int all_count = 0;
    // Per cell: 0 not listed, 1 being listed, else 2 + (where << 8 | n): its
    // n candidates are lists[where...]. Lists go one after another as cells
    // are listed, so the few that a picture uses share their memory pages.
    std::unique_ptr<std::atomic<std::uint64_t>[]> coarse, fine;
    std::unique_ptr<std::uint8_t[]> lists; // room for 255 a cell
    mutable std::atomic<std::uint64_t> used{0};
};

// reference: 768 bytes; six_bit_levels: levels 0-63, a display palette's.
// limit as for build_remap (224 keeps off the Full Brights; 255 keeps opaque
// pixels off 255, the colour the game draws as a hole).
void build_matcher(matcher& m, const std::uint8_t* reference, bool six_bit_levels, int limit);

// The index for one colour of 8-bit channels, and how far it is (0: exactly
// a palette colour).
struct match {
    std::uint8_t index;
    int distance;
};
match nearest(const matcher& m, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Every pixel of in into out (resized to in's size). With dither the error of
// each pixel goes on to its neighbours (Floyd-Steinberg, rows alternately
// left to right and right to left), except that a pixel whose colour is
// exactly in the palette keeps its colour and passes nothing on, and a
// transparent pixel takes no error.
void match_pixels(const matcher& m, const picture::rgba_image& in, picture::image& out,
                  bool dither);

// An indexed picture in the colours of its palette (8-bit levels, as a PCX's)
// and each entry's opacity, so that a fix can be dithered like true colour.
void expand(const picture::image& indexed, const std::uint8_t* alpha, picture::rgba_image& out);

// Pixels whose palette entry has an opacity below 128 become 255.
void clear_transparent(picture::image& im, const std::uint8_t* alpha);

} // namespace colour
