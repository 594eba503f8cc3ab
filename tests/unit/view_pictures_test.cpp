// What the viewer's status line says of a picture: its kind, by its name and
// format as the game tells them, and the counts info gives.
#include "cli/view_modes.h"
#include "cli/view_pictures.h"

#include <gtest/gtest.h>

namespace {

// The marks at the start of the name's last path part are tried before the format: '{' gives a
// fence, "sky" in either case a sky, '*' or '#' a liquid, '+' an animation frame. The format
// decides only when none of these fits, so "edit/{grate.png" is a fence though a plain png is a
// picture.
TEST(view_pictures, the_kind_by_name_then_by_format) {
    struct {
        const char* name;
        const formats::format* k;
        const char* kind;
    } cases[] = {
        {"gfx/conback.lmp", &formats::lmp_format, "picture"},
        {"paint/wall.png", &formats::png_format, "picture"},
        {"brick", &formats::miptex_format, "texture"},
        {"brick", &formats::map_miptex_format, "texture"},
        {"brick", &formats::miptex_palette_format, "texture"},
        {"e1u1/floor1_2", &formats::wal_format, "texture"},
        {"skin0", &formats::mdl_skin_format, "skin"},
        {"frame1_0", &formats::spr_frame_format, "frame"},
        {"{grate", &formats::miptex_format, "fence"},
        {"edit/{grate.png", &formats::png_format, "fence"},
        {"sky4", &formats::miptex_format, "sky"},
        {"SKYBOX.pcx", &formats::pcx_format, "sky"},
        {"*water", &formats::map_miptex_format, "liquid"},
        {"gfx/#water.lmp", &formats::lmp_format, "liquid"},
        {"+0lava", &formats::miptex_format, "animation frame"},
        {"+Alava.lmp", &formats::lmp_format, "animation frame"},
        // only the name's start counts, and its last part
        {"brick{", &formats::miptex_format, "texture"},
        {"sky/brick.lmp", &formats::lmp_format, "picture"},
        {"asky", &formats::miptex_format, "texture"},
    };
    for (const auto& c : cases) {
        const cli::input in{c.name, nullptr, nullptr, {}, {}};
        EXPECT_EQ(cli::viewing::kind_of(in, c.k), c.kind) << c.name;
    }
}

TEST(view_pictures, the_status_line_in_infos_words) {
    picture::image im;
    picture::resize(im, 3, 2);
    // Full Bright counts 224 and up but leaves out 255, which has a count of its own: 224 and 254
    // make the first 2, the two 255s the second.
    im.pixels = {1, 224, 254, 255, 7, 255};
    const cli::input in{"gfx.wad:+0slime", nullptr, nullptr, {}, {}};
    EXPECT_EQ(cli::viewing::status_text(in, 3, 12, im, "animation frame", ""),
              "gfx.wad:+0slime  3/12  3 x 2  animation frame  2 Full Bright pixels, 2 pixels of "
              "colour 255");
    // One pixel of each sort now, so both nouns must turn singular. The note given last stands
    // between the kind and the counts, and an empty one, as above, leaves no gap.
    im.pixels = {1, 224, 2, 255, 7, 8};
    EXPECT_EQ(cli::viewing::status_text(in, 1, 2, im, "texture", "mip level 1"),
              "gfx.wad:+0slime  1/2  3 x 2  texture  mip level 1  1 Full Bright pixel, 1 pixel "
              "of colour 255");
    // A byte the font has no glyph for, as \xNN.
    const cli::input odd{"a\x01\xe9.lmp", nullptr, nullptr, {}, {}};
    // Fourteen characters are the whole name and one space: 1 for the a, 4 for each escape, 4 for
    // .lmp and 1 more.
    EXPECT_EQ(cli::viewing::status_text(odd, 1, 2, im, "picture", "").substr(0, 14),
              "a\\x01\\xE9.lmp ");
}

TEST(view_pictures, the_status_line_drawn_light_on_black) {
    const cli::viewing::status_pixels p = cli::viewing::status_drawn("1/2");
    // Each glyph takes 6 pixels with its gap; the last gap is dropped and a clear pixel added on
    // both sides, so three characters are 19 wide.
    EXPECT_EQ(p.width, 3 * 6 - 1 + 2);
    EXPECT_EQ(p.height, 7 + 2);
    ASSERT_EQ(p.rgb.size(), static_cast<std::size_t>(p.width * p.height * 3));
    std::size_t lit = 0;
    for (std::size_t k = 0; k < p.rgb.size(); k += 3) {
        const bool on = p.rgb[k] != 0;
        lit += on;
        EXPECT_EQ(p.rgb[k + 1], p.rgb[k]);
        EXPECT_EQ(p.rgb[k + 2], p.rgb[k]);
        // Three bytes make a pixel, rows from the top: k = 60 is pixel 20, which on a width of 19
        // is x 1, y 1.
        const std::size_t x = k / 3 % static_cast<std::size_t>(p.width);
        const std::size_t y = k / 3 / static_cast<std::size_t>(p.width);
        // a pixel clear all round
        if (x == 0 || y == 0 || y == 8 || x == static_cast<std::size_t>(p.width - 1)) {
            EXPECT_FALSE(on) << x << "," << y;
        }
    }
    EXPECT_GT(lit, 10u);
}

} // namespace
