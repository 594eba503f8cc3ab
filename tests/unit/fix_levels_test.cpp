// The palette fix takes a shortcut when every level is 6-bit (as palettes read
// from files are) and the general search otherwise; both must give what the
// plain search gives, ties and limits included.
#include "colour/fix.h"
#include "menu/operations.h"
#include "menu/screen.h"
#include "reference.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

using namespace menu;

namespace {

// Levels below top; few distinct ones make many ties. With one_big, a single
// level of 64 or more somewhere, which leaves the 6-bit shortcut.
void random_tables(std::mt19937& rng, int top, bool one_big) {
    // Each table has 512 entries, the reference palette in 0 to 255 and the loaded one from 256
    // on, so both sides of the match draw on the same levels.
    for (auto* t : {red_table, green_table, blue_table})
        for (int k = 0; k < 512; ++k) t[k] = static_cast<std::uint8_t>(rng() % top);
    // The new level lies in 64 to 255 and may land in either palette, so a wide level on one side
    // alone has to be noticed.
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
                menu::match_limit = static_cast<std::int16_t>(limit);
                menu::fix_palette();
                // The plain search is handed a limit already brought into 1 to 256, while
                // fix_palette gets the raw one and must clamp it itself: 0 and -3 count as 1, 300
                // as 256.
                int clamped = limit < 1 ? 1 : limit > 256 ? 256 : limit;
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ(remap_table[i],
                              reference::nearest(red_table, green_table, blue_table, i, clamped))
                        << "levels below " << kind.top << (kind.one_big ? " and one above" : "")
                        << ", limit " << limit << ", colour " << i;
            }
    // The limit is a global that outlives the test, so the full range is put back for the tests
    // that follow.
    menu::match_limit = 256;
}

TEST(palette_fix_levels, every_visible_pixel_goes_through_the_table) {
    std::mt19937 rng(5);
    random_tables(rng, 64, false);
    std::uint8_t before[65536];
    for (auto& b : frame_buffer) b = static_cast<std::uint8_t>(rng());
    std::copy(std::begin(frame_buffer), std::end(frame_buffer), before);
    menu::fix_palette();
    // The buffer is rewritten in place, so the old values come from the copy; a pixel mapped twice
    // would differ from remap_table[before[o]].
    for (int o = 0; o < visible_size; ++o) ASSERT_EQ(frame_buffer[o], remap_table[before[o]]) << o;
    for (int o = visible_size; o < 65536; ++o) ASSERT_EQ(frame_buffer[o], before[o]) << o;
}

TEST(palette_fix_levels, eight_bit_levels_compare_as_numbers_or_as_signed_bytes) {
    std::mt19937 rng(21);
    for (int round = 0; round < 24; ++round) {
        std::uint8_t loaded[768], ref[768], remap[256];
        int top = round % 3 == 0 ? 4 : 256; // few levels: many ties
        for (auto& v : loaded) v = static_cast<std::uint8_t>(rng() % top);
        for (auto& v : ref) v = static_cast<std::uint8_t>(rng() % top);
        // Rounds 9 and 21 have few levels as well, so there a single wide level stands among many
        // ties.
        if (round % 4 == 1) ref[rng() % 768] = static_cast<std::uint8_t>(64 + rng() % 192);
        const int limit = round % 2 ? 256 : 224;
        // The same two palettes are matched both ways: a level of 200 counts as -56 when signed
        // and as 200 when not.
        for (bool signed_levels : {true, false}) {
            colour::build_remap(loaded, ref, limit,
                                signed_levels ? colour::levels::signed_bytes
                                              : colour::levels::unsigned_bytes,
                                remap);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(remap[i], reference::nearest_in(loaded, ref, i, limit, signed_levels))
                    << "round " << round << (signed_levels ? " signed" : " unsigned") << " colour "
                    << i;
        }
    }
}

TEST(palette_fix_levels, the_menu_fixes_the_whole_picture_with_the_screen) {
    std::mt19937 rng(6);
    random_tables(rng, 64, false);
    // This makes 327680 pixels, five times the 65536 bytes of the frame buffer, so a fix that
    // stopped at the screen's size would be caught.
    picture::resize(current, 640, 512);
    for (auto& b : current.pixels) b = static_cast<std::uint8_t>(rng());
    const std::vector<std::uint8_t> before = current.pixels;
    menu::fix_palette();
    for (std::size_t k = 0; k < before.size(); ++k)
        ASSERT_EQ(current.pixels[k], remap_table[before[k]]) << k;
    std::uint8_t px[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    colour::remap_pixels(remap_table, px, 13); // a tail shorter than eight
    // px[k] began as k + 1, hence the index; 13 pixels are one run of eight and five left over.
    for (int k = 0; k < 13; ++k) ASSERT_EQ(px[k], remap_table[k + 1]);
    picture::resize(current, 0, 0);
}
