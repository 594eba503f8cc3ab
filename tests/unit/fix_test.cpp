/*
 * Checks the palette fix on hand-made colours with known answers, on a palette matched with
 * itself, on random palettes against a plain search, and on the screen's pixels. A test fills the
 * global level tables, sets the match limit, calls fix_palette and then reads remap_table or
 * frame_buffer. The tables and the limit are shared by all tests, so each test fills the tables
 * itself and the fixture restores the limit.
 */
#include "colour/fix.h"
#include "menu/operations.h"
#include "menu/screen.h"
#include "reference.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace menu;

namespace {

struct rgb {
    std::uint8_t r, g, b;
};

void set_reference(int i, rgb c) { red_table[i] = c.r, green_table[i] = c.g, blue_table[i] = c.b; }
// The loaded palette is the upper half of the same tables: loaded colour 3 is entry 259.
void set_loaded(int i, rgb c) { set_reference(256 + i, c); }

// A reference palette of all-different colours: colour i is (i/4, i%64, (i*5)%64)
// as 6-bit levels.
void distinct_reference() {
    // Blue also gains i / 64, so colour 70 is (17, 6, 31). Red and green alone already tell the
    // colours apart: the four that share i / 4 differ in i % 64.
    for (int i = 0; i < 256; ++i)
        set_reference(i, {static_cast<std::uint8_t>(i / 4), static_cast<std::uint8_t>(i % 64),
                          static_cast<std::uint8_t>((i * 5 + i / 64) % 64)});
}

void with_limit(int limit) { menu::match_limit = static_cast<std::int16_t>(limit); }

class palette_fix : public ::testing::Test {
  protected:
    // TearDown runs even when an ASSERT has ended the test early, so a limit of 224 cannot leak
    // into the next one.
    void TearDown() override { with_limit(256); }
};

} // namespace

TEST_F(palette_fix, matches_by_the_smallest_sum_of_differences_lowest_index_first) {
    distinct_reference();
    struct {
        const char* what;
        std::function<void()> arrange;
        int limit, loaded_colour, want;
    } cases[] = {
        {"colour 0 is never chosen",
         [] {
             // Colour 0 matches exactly but may not be chosen; colour 7 is next, 2 away in blue.
             set_reference(0, {1, 2, 3}), set_reference(7, {1, 2, 5}), set_loaded(0, {1, 2, 3});
         },
         256, 0, 7},
        {"a duplicate goes to its lowest index",
         [] {
             set_reference(5, {40, 41, 42}), set_reference(9, {40, 41, 42}),
                 set_loaded(3, {40, 41, 42});
         },
         256, 3, 5},
        {"equal distance: the lower index",
         [] {
             set_reference(20, {10, 10, 10}), set_reference(30, {12, 10, 10}),
                 set_loaded(1, {11, 10, 10});
         },
         256, 1, 20},
        {"levels of 128 and above are negative",
         // 200 is -56: nearer to a level of 0 than to 63.
         [] {
             // As signed levels the sums are 3 * 56 = 168 to colour 40 and 3 * 119 = 357 to colour
             // 41; unsigned levels would pick 41.
             set_reference(40, {0, 0, 0}), set_reference(41, {63, 63, 63}),
                 set_loaded(2, {200, 200, 200});
         },
         256, 2, 40},
        {"the Full Brights are kept off",
         [] {
             // Colour 230 is exact but not below 224, so colour 100 wins with a sum of 9.
             set_reference(230, {63, 0, 63}), set_reference(100, {60, 3, 60}),
                 set_loaded(4, {63, 0, 63});
         },
         224, 4, 100},
        {"without the limit a Full Bright is fine",
         [] {
             set_reference(230, {63, 0, 63}), set_loaded(4, {63, 0, 63});
         },
         256, 4, 230},
    };
    for (auto& c : cases) {
        // Every case starts from a fresh reference, since arrange overwrites some of its entries.
        distinct_reference();
        c.arrange();
        with_limit(c.limit);
        menu::fix_palette();
        EXPECT_EQ(remap_table[c.loaded_colour], c.want) << c.what;
    }
}

TEST_F(palette_fix, the_reference_itself_maps_to_itself_but_for_colour_0_and_the_limit) {
    distinct_reference();
    for (int i = 0; i < 256; ++i) set_loaded(i, {red_table[i], green_table[i], blue_table[i]});
    for (int limit : {256, 224}) {
        with_limit(limit);
        menu::fix_palette();
        for (int i = 1; i < limit; ++i) EXPECT_EQ(remap_table[i], i);
        // Loaded colour 0 has its exact twin at index 0, which is never chosen, so it must go
        // elsewhere.
        EXPECT_NE(remap_table[0], 0);
        for (int i = 0; i < 256; ++i) {
            EXPECT_GE(remap_table[i], 1);
            EXPECT_LT(remap_table[i], limit);
        }
    }
}

TEST_F(palette_fix, agrees_with_the_plain_search_on_random_palettes) {
    std::srand(7);
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 512; ++i)
            set_reference(i, {static_cast<std::uint8_t>(std::rand()),
                              static_cast<std::uint8_t>(std::rand() % 64),
                              static_cast<std::uint8_t>(std::rand() % (round % 2 ? 256 : 8))});
        // Rounds 0, 3, 6 and so on keep to indices below 224.
        int limit = round % 3 ? 256 : 224;
        with_limit(limit);
        menu::fix_palette();
        for (int i = 0; i < 256; ++i) {
            int chosen = reference::nearest(red_table, green_table, blue_table, i, limit);
            ASSERT_EQ(remap_table[i], chosen) << "round " << round << " colour " << i;
        }
    }
}

TEST_F(palette_fix, rewrites_the_whole_visible_screen_and_nothing_past_it) {
    distinct_reference();
    // The loaded palette is the reference reversed, so loaded colour 10 finds its exact match at
    // 245.
    for (int i = 0; i < 256; ++i)
        set_loaded(i, {red_table[255 - i], green_table[255 - i], blue_table[255 - i]});
    std::memset(frame_buffer, 0, sizeof frame_buffer);
    frame_buffer[0] = 10; // a 1x1 picture; the rest is background
    // 77 would become 178 if it were mapped, so a write past the visible part shows.
    std::memset(frame_buffer + visible_size, 77, 65536 - visible_size);
    menu::fix_palette();
    EXPECT_EQ(frame_buffer[0], 245);
    for (int o = 1; o < visible_size; ++o) ASSERT_EQ(frame_buffer[o], remap_table[0]) << o;
    for (int o = visible_size; o < 65536; ++o) ASSERT_EQ(frame_buffer[o], 77) << o;
}
