/*
 * Reduces an indexed picture by averaging square blocks of pixels and matching each average back
 * to a palette index. shrink gathers a block_sum for each output pixel, then takes the first rule
 * that applies: a single index, a hole, or the nearest colour. Matches are remembered for one call
 * only, as they depend on that call's rules.
 */
#include "colour/shrink.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace colour {

namespace {

// The reading changes distances: byte 200 is 200 unsigned but -56 under signed_bytes.
std::int32_t level(std::uint8_t v, levels compare) {
    return compare == levels::signed_bytes ? static_cast<std::int8_t>(v) : v;
}

struct block_sum {
    std::uint32_t sum[3] = {};
    std::uint32_t count = 0, holes = 0;
    int first = -1;
    bool one_index = true;
};

} // namespace

int factor_to_fit(int width, int height, int side) {
    side = std::max(side, 1); // a factor always exists
    // Sides round up as in shrink: 641 wide at side 320 needs 3, because 2 gives 321.
    int f = 1;
    while ((width + f - 1) / f > side || (height + f - 1) / f > side) ++f;
    return f;
}

std::uint8_t nearest_by_fix_rule(const std::uint8_t* rgb, const std::uint8_t* reference, int limit,
                                 levels compare) {
    std::uint32_t best = ~0u;
    for (int j = 1; j < limit && j < 256; ++j) {
        std::uint32_t d = 0;
        for (int c = 0; c < 3; ++c)
            d += static_cast<std::uint32_t>(
                std::abs(level(rgb[c], compare) - level(reference[3 * j + c], compare)));
        // With the distance above the index, the minimum breaks ties by lowest index: distance 5
        // is 1289 at index 9, 1292 at index 12. Distances reach at most 765, so the shift can't
        // overflow.
        best = std::min(best, d << 8 | static_cast<std::uint32_t>(j));
    }
    return best == ~0u ? 0 : static_cast<std::uint8_t>(best & 0xFF);
}

void shrink(const picture::image& in, int factor, const shrink_rules& rules, picture::image& out) {
    const int w = picture::kept_width(in), h = picture::kept_height(in);
    const int ow = (w + factor - 1) / factor, oh = (h + factor - 1) / factor;
    picture::resize(out, static_cast<std::int16_t>(ow), static_cast<std::int16_t>(oh));
    // Many blocks of a picture average to the same colour: each is matched once.
    std::unordered_map<std::uint32_t, std::uint8_t> matched;
    for (int by = 0; by < oh; ++by)
        for (int bx = 0; bx < ow; ++bx) {
            block_sum b;
            for (int y = by * factor; y < h && y < (by + 1) * factor; ++y)
                for (int x = bx * factor; x < w && x < (bx + 1) * factor; ++x) {
                    const std::uint8_t v =
                        in.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                  static_cast<std::size_t>(x)];
                    if (b.first < 0) b.first = v;
                    b.one_index = b.one_index && v == b.first;
                    if (rules.transparent && v == 255) {
                        ++b.holes;
                        continue;
                    }
                    for (int c = 0; c < 3; ++c) b.sum[c] += rules.reference[3 * v + c];
                    ++b.count;
                }
            std::uint8_t& to =
                out.pixels[static_cast<std::size_t>(by) * static_cast<std::size_t>(ow) +
                           static_cast<std::size_t>(bx)];
            // Must precede the matching, which could pick another index of the same colour.
            if (b.one_index) {
                to = static_cast<std::uint8_t>(b.first);
                continue;
            }
            // Two holes of 4 pixels are enough (4 >= 4). A block that gets past here has a count
            // above 0, which the division below needs.
            if (rules.transparent && 2 * b.holes >= b.holes + b.count) {
                to = 255;
                continue;
            }
            std::uint8_t rgb[3];
            // Half the count added first rounds to nearest: sum 10 over 4 pixels gives 12 / 4 = 3.
            for (int c = 0; c < 3; ++c)
                rgb[c] = static_cast<std::uint8_t>((b.sum[c] + b.count / 2) / b.count);
            const std::uint32_t key =
                std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
            const auto found = matched.find(key);
            to = found != matched.end()
                     ? found->second
                     : matched[key] =
                           nearest_by_fix_rule(rgb, rules.reference, rules.limit, rules.compare);
        }
}

} // namespace colour
