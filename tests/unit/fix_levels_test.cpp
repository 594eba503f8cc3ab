// The palette fix takes a shortcut when every level is 6-bit (as palettes read
// from files are) and the general search otherwise; both must give what the
// plain search gives, ties and limits included.
#include "colour/fix.h"
#include "picture/picture.h"
#include "reference.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

using namespace picture;

namespace {

// Levels below top; few distinct ones make many ties. With one_big, a single
// level of 64 or more somewhere, which leaves the 6-bit shortcut.
void random_tables(std::mt19937& rng, int top, bool one_big) {
    for (auto* t : {red_table, green_table, blue_table})
        for (int k = 0; k < 512; ++k) t[k] = static_cast<std::uint8_t>(rng() % top);
    if (one_big) blue_table[rng() % 512] = static_cast<std::uint8_t>(64 + rng() % 192);
}

} // namespace

TEST(palette_fix_levels, six_bit_and_wider_levels_agree_with_the_plain_search) {
    std::mt19937 rng(11);
    struct {
        int top;
        bool one_big;
    } kinds[] = {{64, false}, {4, false}, {2, false}, {64, true}, {4, true}, {256, false}};
    for (auto kind : kinds)
        for (int limit : {256, 224, 2, 1, 0, -3, 300})
            for (int round = 0; round < 4; ++round) {
                random_tables(rng, kind.top, kind.one_big);
                colour::match_limit = static_cast<std::int16_t>(limit);
                colour::build_remap_table();
                int clamped = limit < 1 ? 1 : limit > 256 ? 256 : limit;
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ(remap_table[i],
                              reference::nearest(red_table, green_table, blue_table, i, clamped))
                        << "levels below " << kind.top << (kind.one_big ? " and one above" : "")
                        << ", limit " << limit << ", colour " << i;
            }
    colour::match_limit = 256;
}

TEST(palette_fix_levels, every_visible_pixel_goes_through_the_table) {
    std::mt19937 rng(5);
    random_tables(rng, 64, false);
    std::uint8_t before[65536];
    for (auto& b : frame_buffer) b = static_cast<std::uint8_t>(rng());
    std::copy(std::begin(frame_buffer), std::end(frame_buffer), before);
    colour::fix_palette();
    for (int o = 0; o < visible_size; ++o) ASSERT_EQ(frame_buffer[o], remap_table[before[o]]) << o;
    for (int o = visible_size; o < 65536; ++o) ASSERT_EQ(frame_buffer[o], before[o]) << o;
}
