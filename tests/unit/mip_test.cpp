/*
 * Holds colour::make_mips to a slow reading of its rule: random textures are reduced over several
 * palettes, and every pixel of the three levels is compared with an answer worked out here from
 * its block of the full texture. make draws a texture and has its levels built; check_levels walks
 * them and asks expect for each block's answer. Fixed cases then cover equal results in several
 * threads, blocks of known make-up, a picture with no pixels, and the options a name gives. The
 * palette has to be built before any levels are made from it, and the generators have fixed seeds,
 * so a failure comes back on the next run.
 */
#include "colour/mip.h"
#include "fixtures.h"
#include "test_palettes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using fixtures::bytes;

namespace {

std::vector<palette_case> palettes() {
    std::mt19937 random(7);
    return common_palettes(random);
}

// A texture of regions 8 pixels a side, each with its own mix of holes (255),
// Full Brights and other colours, so that blocks of every level come all
// holes, all bright, none of either and every mix between.
picture::image random_texture(std::mt19937& random, int w, int h) {
    picture::image im;
    picture::resize(im, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
    // Regions to a row, rounded up so that a part region at the edge would have its own mix.
    const int across = (w + 7) / 8;
    std::vector<std::pair<unsigned, unsigned>> mix; // percent of holes, of Full Brights
    for (int k = 0; k < across * ((h + 7) / 8); ++k) {
        // 0 stands twice, so plain regions are commoner; 40, 50 and 60 keep blocks near one half,
        // where the rule changes sides.
        const unsigned kinds[] = {0, 0, 10, 40, 50, 60, 100};
        mix.emplace_back(kinds[random() % 7], kinds[random() % 7]);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // In a texture 24 wide there are 3 regions to a row, so pixel (17, 9) takes mix 1 * 3
            // + 2 = 5.
            const auto& [holes, bright] = mix[static_cast<std::size_t>(y / 8 * across + x / 8)];
            const auto roll = static_cast<unsigned>(random() % 100);
            std::uint8_t i;
            // At 0 percent no roll passes and at 100 each one does. The share of Full Brights is
            // then of the pixels that aren't holes.
            if (roll < holes)
                i = 255;
            else if (random() % 100 < bright)
                i = static_cast<std::uint8_t>(224 + random() % 31);
            else
                i = static_cast<std::uint8_t>(random() % 224); // colour 0 included
            im.pixels[static_cast<std::size_t>(y * w + x)] = i;
        }
    return im;
}

// ---- the rule, worked out here pixel by pixel ------------------------------

struct expected_block {
    // Every pixel counted is a hole, bright, or neither; the last kind is pixels - holes - bright.
    int pixels = 0, holes = 0, bright = 0;
    bool hole = false;
    std::uint8_t index = 0; // without dither
};

// One level (c is 0 to 2) of colour i. A six-bit palette counts by the low six bits, so a stored
// 70 is 6.
int level(const palette_case& p, int i, int c) {
    const int v = p.levels[static_cast<std::size_t>(3 * i + c)];
    return p.six_bit ? v % 64 : v;
}

// The first of the nearest among colours lo..hi, by the sum of the three
// level differences.
std::uint8_t plain_nearest(const palette_case& p, const double* avg, int lo, int hi) {
    // The start is above any possible sum (3 * 255 = 765), and the strict comparison below keeps
    // the lower index on a tie.
    int best = lo, best_d = 1 << 30;
    for (int j = lo; j <= hi; ++j) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += std::abs(static_cast<int>(avg[c]) - level(p, j, c));
        if (d < best_d) best = j, best_d = d;
    }
    return static_cast<std::uint8_t>(best);
}

// Works out one output pixel from the side x side block at x0, y0 of the full texture. Holes are
// left out of both sums, so they never tint the average.
expected_block expect(const palette_case& p, const picture::image& im, int x0, int y0, int side,
                      bool fence) {
    expected_block e;
    double bright_sum[3] = {}, other_sum[3] = {};
    int other = 0;
    for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x) {
            const int i = im.pixels[static_cast<std::size_t>(y * im.width + x)];
            ++e.pixels;
            // Without a fence a 255 falls through to the next branch and counts as a Full Bright,
            // its colour included in their sum.
            if (fence && i == 255) {
                ++e.holes;
            } else if (i >= 224) {
                ++e.bright;
                for (int c = 0; c < 3; ++c) bright_sum[c] += level(p, i, c);
            } else {
                ++other;
                for (int c = 0; c < 3; ++c) other_sum[c] += level(p, i, c);
            }
        }
    // Half is enough for a hole: 2 of 4 pixels make one, 1 of 4 doesn't.
    e.hole = e.holes * 2 >= e.pixels;
    if (e.hole) {
        e.index = 255;
        return e;
    }
    // Full Brights need more than half of the pixels that aren't holes; a tie goes to the others.
    // Neither division below can be by zero: a block that isn't a hole has a pixel left, and the
    // side chosen has at least one.
    const bool bright = e.bright * 2 > e.bright + other;
    double avg[3];
    for (int c = 0; c < 3; ++c) // rounded half up
        avg[c] = std::floor((bright ? bright_sum[c] / e.bright : other_sum[c] / other) + 0.5);
    // Only the winning side is averaged, and only its own range is searched. Colours 0 and 255 are
    // in neither range, though both can be among the pixels averaged.
    e.index = bright ? plain_nearest(p, avg, 224, 254) : plain_nearest(p, avg, 1, 223);
    return e;
}

// levels[0] is level 1, half the size each way, and levels[2] is level 3, an eighth.
struct made {
    picture::image level0;
    picture::image levels[3];
};

// Returns nothing because the ASSERT macros need it so; a failed one ends this call, and the
// caller goes on to its next texture.
void check_levels(const palette_case& p, const made& m, bool fence, bool dither,
                  const std::string& what) {
    for (int l = 1; l <= 3; ++l) {
        const picture::image& out = m.levels[l - 1];
        SCOPED_TRACE(what + ", level " + std::to_string(l));
        ASSERT_EQ(out.width, m.level0.width >> l);
        ASSERT_EQ(out.height, m.level0.height >> l);
        ASSERT_EQ(out.pixels.size(), static_cast<std::size_t>(out.width * out.height));
        // Blocks are taken from level 0 and not from the level before, so rounding can't pile up:
        // at level 3 pixel (1, 2) answers for columns 8 to 15 and rows 16 to 23.
        const int side = 1 << l;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const std::uint8_t got = out.pixels[static_cast<std::size_t>(y * out.width + x)];
                const expected_block e = expect(p, m.level0, x * side, y * side, side, fence);
                SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
                ASSERT_NE(got, 0);
                if (!fence) {
                    ASSERT_NE(got, 255);
                } else {
                    ASSERT_EQ(got == 255, e.hole) << e.holes << " holes of " << e.pixels;
                }
                // Holds with dither too: it may not bring a Full Bright into a block that has
                // none.
                if (e.bright == 0 && !e.hole) { // a fence's 255 is a hole, not a Full Bright
                    ASSERT_LT(got, 224);
                }
                // Dither may pick another index than the nearest, so there only the side of 224 is
                // compared.
                if (!dither) {
                    ASSERT_EQ(got, e.index);
                } else if (!e.hole) {
                    ASSERT_EQ(got >= 224, e.index >= 224);
                }
            }
    }
}

// Draws on the caller's generator, so each call in a row gets a new texture.
made make(const colour::mip_palette& mp, std::mt19937& random, int w, int h,
          const colour::mip_options& o) {
    made m;
    m.level0 = random_texture(random, w, h);
    colour::make_mips(mp, m.level0, o, m.levels);
    return m;
}

TEST(Mips, EachPixelIsTheAllowedColourNearestItsBlocksAverage) {
    const std::pair<int, int> sizes[] = {{16, 16}, {64, 32}, {48, 80}, {8, 8}, {24, 16}};
    for (const palette_case& p : palettes()) {
        colour::mip_palette mp;
        colour::build_mip_palette(mp, p.levels.data(), p.six_bit);
        // Seeded again for each palette, so all of them meet the same 20 textures: 4 pairs of
        // options by 5 sizes.
        std::mt19937 random(42);
        for (const bool fence : {false, true})
            for (const bool dither : {false, true})
                for (const auto& [w, h] : sizes) {
                    const made m = make(mp, random, w, h, {fence, dither});
                    check_levels(p, m, fence, dither,
                                 std::string(p.what) + (fence ? ", fence" : "") +
                                     (dither ? ", dithered" : "") + ", " + std::to_string(w) +
                                     " x " + std::to_string(h));
                }
    }
}

TEST(Mips, TheSameOnEveryRunAndInEveryThread) {
    const bytes pal = fixtures::game_palette_8bit();
    colour::mip_palette mp;
    colour::build_mip_palette(mp, pal.data(), false);
    std::mt19937 random(3);
    const picture::image level0 = random_texture(random, 128, 64);
    for (const bool dither : {false, true}) {
        picture::image first[3], plain[3];
        colour::make_mips(mp, level0, {false, dither}, first);
        colour::make_mips(mp, level0, {false, false}, plain);
        // Were dithered and plain output alike, the comparison between threads would say nothing
        // about dither.
        if (dither) {
            EXPECT_NE(first[0].pixels, plain[0].pixels) << "the dither moved no pixel";
        }
        struct levels {
            picture::image l[3];
        };
        // Sized before a thread starts: each thread keeps a reference to its own element, which a
        // growing vector would move. The palette and the texture are shared by all four.
        std::vector<levels> got(4);
        std::vector<std::thread> threads;
        for (auto& g : got)
            threads.emplace_back([&] { colour::make_mips(mp, level0, {false, dither}, g.l); });
        // The results may be read only after every thread has ended.
        for (auto& th : threads) th.join();
        for (int t = 0; t < 4; ++t)
            for (int l = 0; l < 3; ++l)
                EXPECT_EQ(got[static_cast<std::size_t>(t)].l[l].pixels, first[l].pixels)
                    << "thread " << t << ", level " << l + 1 << (dither ? ", dithered" : "");
    }
}

// Blocks that must come out one way whatever the palette: the smallest
// fixtures of each rule, a 16 x 16 texture of four 8 x 8 blocks.
TEST(Mips, HolesAndFullBrightsOfWholeBlocks) {
    const bytes pal = fixtures::game_palette();
    colour::mip_palette mp;
    colour::build_mip_palette(mp, pal.data(), true);
    picture::image t;
    picture::resize(t, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint8_t& v = t.pixels[static_cast<std::size_t>(y * 16 + x)];
            if (x < 8 && y < 8)
                v = 255; // all holes
            else if (y < 8)
                v = (x + y) % 2 ? 255 : 40; // half holes
            else if (x < 8)
                v = (x + y) % 4 == 0 ? 255 : 240; // a quarter holes, the rest bright
            else
                v = 40; // one colour
        }
    picture::image lv[3];
    colour::make_mips(mp, t, {true, false}, lv);
    // Level 3 has one pixel to each 8 x 8 block. The second has 32 holes of 64, just enough for a
    // hole; the third has 16, so its other 48 pixels decide.
    EXPECT_EQ(lv[2].pixels, (bytes{255, 255, 240, 40}));
    // Outside a fence the 255s are Full Brights like the others: nothing is a hole.
    colour::make_mips(mp, t, {false, false}, lv);
    EXPECT_LT(lv[2].pixels[1], 224) << "half of 255 and half of 40 is no majority of Full Brights";
    // A block of nothing but 255 still gets one of 224 to 254, since 255 is kept for holes.
    EXPECT_GE(lv[2].pixels[0], 224);
    EXPECT_LT(lv[2].pixels[0], 255);
}

TEST(Mips, APictureNotHeldWholeGivesEmptyLevels) {
    const bytes pal = fixtures::game_palette();
    colour::mip_palette mp;
    colour::build_mip_palette(mp, pal.data(), true);
    picture::image t;
    // Set by hand and not through resize, so the size promises 4096 pixels that aren't there.
    t.width = 64;
    t.height = 64; // no pixels
    picture::image lv[3];
    colour::make_mips(mp, t, {}, lv);
    for (const auto& l : lv) EXPECT_TRUE(l.pixels.empty());
}

// The mark counts only as the first character, and a frame needs 0 to 9 or a letter up to j, in
// either case, after its plus: k and a lone plus are refused.
TEST(Mips, WhatANameSays) {
    struct {
        const char* name;
        bool fence, animation;
    } cases[] = {
        {"{grate", true, false},    {"grate{", false, false},  {"+0lava", false, true},
        {"+9slime", false, true},   {"+aswitch", false, true}, {"+Jswitch", false, true},
        {"+kswitch", false, false}, {"+", false, false},       {"*water", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colour::is_fence(c.name), c.fence) << c.name;
        EXPECT_EQ(colour::is_animation_frame(c.name), c.animation) << c.name;
        // The second argument asks for dither; a frame's name overrules a yes, and no name
        // overrules a no.
        const colour::mip_options o = colour::mip_options_for(c.name, true);
        EXPECT_EQ(o.fence, c.fence) << c.name;
        EXPECT_EQ(o.dither, !c.animation) << c.name << ": animation frames are never dithered";
        EXPECT_FALSE(colour::mip_options_for(c.name, false).dither) << c.name;
    }
}

} // namespace
