// True colour matched to the game's palette by the fix's rule: the candidate
// (1 to limit - 1) with the smallest sum of the three level differences, the
// lowest index of equally near ones, colour 0 never. Against 6-bit levels a
// pixel's 8-bit channels are shifted right by two first (as a PCX's palette is
// for the fix) and the levels compare as signed bytes; against 8-bit levels
// both are the numbers 0-255. A pixel with alpha below 128 becomes 255.
#pragma once
#include "picture/picture.h"
#include "picture/rgba.h"
#include "platform/dac.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace colour {

// A level as the screen shows it, 8 bits: 6-bit levels widened as the display
// widens them, 8-bit ones as they are.
inline std::uint8_t shown_level(std::uint8_t v, bool six_bit_levels) {
    return six_bit_levels ? platform::dac::shown(v) : v;
}

// The palette, ready. A colour is compared only with the few candidates that
// can be the nearest to some colour of the cell of the colour cube it is in,
// so that the answer is the plain search's. Cells are listed the first time a
// colour falls in them: a coarse grid (8 a side) from all the candidates, a
// fine one (32 a side) from its coarse cell's list.
//
// Against 6-bit levels (every candidate's within 0-63, as a display palette
// has them) a colour is only its channels' top six bits, 2^18 of them: a
// table holds the answer for each, filled a coarse cell (8 x 8 x 8 of them) at
// a time from its list the first time a colour falls in it, and a pixel is
// one look-up.
//
// Any number of threads may match with one matcher at once: a thread that
// finds a cell being listed or filled by another searches a wider list
// meanwhile.
struct matcher {
    int shift = 0;                   // 2 against 6-bit levels
    std::int16_t level[3][256] = {}; // red, green, blue as compared
    // Each colour as 8-bit channels, as it is shown (6-bit levels widened as
    // the display widens them): what a dithered pixel's error is measured from.
    std::uint8_t shown[3][256] = {};
    std::uint8_t all[255] = {}; // the candidates, 1 to limit - 1
    int all_count = 0;
    std::int16_t not_candidate[256] = {}; // 0x4000 for a colour that isn't one
    // Per cell: 0 not listed, 1 being listed, else the list (see match.cpp).
    // Lists go one after another as cells are listed, so that the few a
    // picture uses share their memory pages.
    std::unique_ptr<std::atomic<std::uint64_t>[]> coarse, fine;
    std::unique_ptr<std::uint8_t[]> lists; // room for 255 a cell
    mutable std::atomic<std::uint64_t> used{0};
    // The table, when the levels allow it: a channel's part of a colour's
    // place (its coarse cell above, its place in the cell below, so that a
    // cell's answers share memory pages), each coarse cell's state (0 empty,
    // 1 being filled, 2 filled) and the answers, 0 where not yet known (with
    // a candidate, 0 is never an answer).
    bool by_table = false;
    std::uint32_t place[3][256] = {};
    std::unique_ptr<std::atomic<std::uint8_t>[]> filled;
    struct freer {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t[], freer> table;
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

} // namespace colour
