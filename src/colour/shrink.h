// A picture made smaller by a whole factor for an overview (the contact
// sheet): each pixel the average colour of its block, put back in the game's
// palette by the fix's rule, so that the result is indexed and the same on
// every machine.
#pragma once
#include "colour/fix.h"
#include "picture/picture.h"

#include <cstdint>

namespace colour {

// The fix's rule for one colour: of the reference colours 1 to limit - 1 the
// one with the smallest sum of level differences, the lowest index of equally
// near ones; 0 when there is no candidate.
std::uint8_t nearest_by_fix_rule(const std::uint8_t* rgb, const std::uint8_t* reference, int limit,
                                 levels compare);

struct shrink_rules {
    const std::uint8_t* reference = nullptr; // the game's palette, 768 bytes of levels
    int limit = 256;                         // candidates 1 to limit - 1, as the fix's
    levels compare = levels::unsigned_bytes;
    // 255 is the game's hole: a block at least half of 255 stays 255, and the
    // average of any other block is of its opaque pixels only.
    bool transparent = false;
};

// The smallest whole factor that brings both sides within side x side.
int factor_to_fit(int width, int height, int side);

// in, factor times smaller (its sides rounded up: a block at the right or
// bottom edge is the pixels there are). Each level of a block's average is
// its sum divided by its count, rounded to nearest with halves up; a block
// whose pixels are all one index keeps that index exactly.
void shrink(const picture::image& in, int factor, const shrink_rules& rules, picture::image& out);

} // namespace colour
