/*
 * Checks the search for the nearest palette colour and the turning of RGBA pictures into palette
 * pictures that rests on it. Single colours are compared with a plain search from the reference
 * code, over several palettes and limits. Whole pictures are then compared with single searches,
 * with and without dithering, and with the same work done by threads that share a matcher.
 * Dithering has no one right answer for each pixel, so it is judged by averages over blocks and by
 * the pixels it must leave alone. The generators have fixed seeds, so a failure repeats.
 */
#include "colour/match.h"
#include "fixtures.h"
#include "reference.h"
#include "test_palettes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using fixtures::bytes;

namespace {

std::vector<palette_case> palettes() {
    std::mt19937 random(1);
    std::vector<palette_case> out = common_palettes(random);
    // Entries 100 to 139 become copies of 60 to 99. A colour equal to entry 100 is then just as
    // near to entry 60, so 100 must not be the answer.
    bytes twins = fixtures::game_palette_8bit(); // equally near colours: the lowest index
    for (int i = 100; i < 140; ++i)
        for (int c = 0; c < 3; ++c) twins[3 * i + c] = twins[3 * (i - 40) + c];
    out.push_back({"repeated colours", twins, false});
    // Levels past 63 said to be 6-bit: compared as signed bytes, as the fix does.
    out.push_back({"bytes past 63 as 6-bit levels", random_levels(random, 255), true});
    return out;
}

// The plain search of the fix over the colour, shifted as the rule says.
int plain_nearest(const palette_case& p, int limit, std::uint8_t r, std::uint8_t g,
                  std::uint8_t b) {
    // Six-bit palettes hold levels of 0 to 63, so the 8-bit colour is brought to that scale first:
    // 200 becomes 50. With 8-bit palettes it stays as it is.
    const int shift = p.six_bit ? 2 : 0;
    // The reference search takes its colour from a palette in memory, so the one colour is placed
    // in the first entry of an otherwise black one.
    std::uint8_t loaded[768] = {};
    loaded[0] = static_cast<std::uint8_t>(r >> shift);
    loaded[1] = static_cast<std::uint8_t>(g >> shift);
    loaded[2] = static_cast<std::uint8_t>(b >> shift);
    return reference::nearest_in(loaded, p.levels.data(), 0, limit, p.six_bit);
}

// Opacity is random too, so about half of the pixels fall below 128 and count as transparent.
picture::rgba_image random_picture(std::mt19937& random, int w, int h) {
    picture::rgba_image im;
    picture::resize(im, w, h);
    for (auto& v : im.rgba) v = static_cast<std::uint8_t>(random());
    return im;
}

// k counts pixels, not bytes; c is 0 to 2 for red, green and blue and 3 for opacity.
std::uint8_t at(const picture::rgba_image& im, std::size_t k, int c) { return im.rgba[4 * k + c]; }

} // namespace

TEST(colour_match, equals_the_plain_search_on_random_colours) {
    std::mt19937 random(13);
    for (const palette_case& p : palettes())
        for (int limit : {256, 255, 224, 2, 1}) {
            // A new matcher for each palette and limit, so no answer found under another pair can
            // be reused.
            colour::matcher m;
            colour::build_matcher(m, p.levels.data(), p.six_bit, limit);
            for (int k = 0; k < 8000; ++k) {
                const auto r = static_cast<std::uint8_t>(random()),
                           g = static_cast<std::uint8_t>(random()),
                           b = static_cast<std::uint8_t>(random());
                ASSERT_EQ(colour::nearest(m, r, g, b).index, plain_nearest(p, limit, r, g, b))
                    << p.what << ", limit " << limit << ", colour " << int(r) << " " << int(g)
                    << " " << int(b);
            }
        }
}

TEST(colour_match, palette_colours_are_found_at_distance_zero) {
    const bytes pal = fixtures::game_palette_8bit();
    colour::matcher m;
    colour::build_matcher(m, pal.data(), false, 256);
    for (int i = 1; i < 256; ++i) {
        const colour::match got = colour::nearest(m, pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]);
        EXPECT_EQ(got.distance, 0) << i;
        // The index itself isn't compared: a palette may hold a colour twice, and the search may
        // then rightly answer with the other entry.
        EXPECT_EQ(pal[3 * got.index], pal[3 * i]) << i;
    }
}

TEST(colour_match, pixels_below_half_opacity_become_255) {
    const bytes pal = fixtures::game_palette();
    colour::matcher m;
    // The limit of 255 keeps the last index out of the search, which leaves it free to mean
    // transparent.
    colour::build_matcher(m, pal.data(), true, 255);
    std::mt19937 random(5);
    picture::rgba_image in = random_picture(random, 40, 30);
    for (bool dither : {false, true}) {
        picture::image out;
        colour::match_pixels(m, in, out, dither);
        ASSERT_EQ(out.width, 40);
        ASSERT_EQ(out.height, 30);
        for (std::size_t k = 0; k < out.pixels.size(); ++k) {
            const bool opaque = at(in, k, 3) >= 128;
            // Opaque pixels are kept off 255 by the limit.
            EXPECT_EQ(out.pixels[k] == 255, !opaque) << k;
            const colour::match want = colour::nearest(m, at(in, k, 0), at(in, k, 1), at(in, k, 2));
            // Dithering shifts colours by their neighbours' errors, so a pixel may rightly differ
            // from its own nearest colour; with it on, the opacity rule alone is checked.
            if (!dither && opaque) {
                EXPECT_EQ(out.pixels[k], want.index) << k;
            }
        }
    }
}

TEST(colour_match, several_pictures_at_once_from_several_threads) {
    // The same pictures matched one at a time by a matcher of their own, and
    // all at once by one shared matcher whose cells they fill together: the
    // table of 6-bit colours and the lists of 8-bit ones.
    for (bool six_bit : {true, false}) {
        const bytes pal = six_bit ? fixtures::game_palette() : fixtures::game_palette_8bit();
        std::mt19937 random(8);
        std::vector<picture::rgba_image> in;
        // Both vectors get their full size before the threads start. Each thread then writes to
        // its own element, and nothing is moved under it.
        std::vector<picture::image> alone(8), together(8);
        for (int k = 0; k < 8; ++k) in.push_back(random_picture(random, 64, 48));
        for (int k = 0; k < 8; ++k) {
            // A matcher for each picture, so the expected result can't depend on what another
            // picture left in the cells.
            colour::matcher own;
            colour::build_matcher(own, pal.data(), six_bit, 224);
            colour::match_pixels(own, in[k], alone[k], k % 2 == 1);
        }
        colour::matcher m;
        colour::build_matcher(m, pal.data(), six_bit, 224);
        std::vector<std::thread> threads;
        for (int k = 0; k < 8; ++k)
            threads.emplace_back(
                [&, k] { colour::match_pixels(m, in[k], together[k], k % 2 == 1); });
        // All threads must have ended before their pictures are read below.
        for (auto& t : threads) t.join();
        for (int k = 0; k < 8; ++k) EXPECT_EQ(together[k].pixels, alone[k].pixels) << k;
    }
}

namespace {

// A smooth gradient from black to white, mostly between the palette's greys,
// slightly warmer down the picture.
picture::rgba_image gradient(int w, int h) {
    picture::rgba_image im;
    picture::resize(im, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = im.rgba.data() + 4 * (static_cast<std::size_t>(y) * w + x);
            // The grey runs from 0 in the first column to 240 in the last, so w must be at least
            // 2. The warmth adds at most 11 to red and 5 to green, so the largest level is 251 and
            // no byte wraps.
            const int v = x * 240 / (w - 1);
            p[0] = static_cast<std::uint8_t>(v + y * 12 / h);
            p[1] = static_cast<std::uint8_t>(v + y * 6 / h);
            p[2] = static_cast<std::uint8_t>(v);
            p[3] = 255;
        }
    return im;
}

// The colour's error averaged over 8x8 blocks: what the eye sees from afar.
double block_error(const picture::rgba_image& in, const picture::image& out, const bytes& pal) {
    // Differences keep their sign within a block, so errors of +4 and -4 cancel; the absolute
    // value is taken per block and channel. The result is the sum of the three channels' errors,
    // averaged over the blocks. Columns and rows beyond the last full block are left out, the
    // picture must be at least 8x8, and pal must have 8-bit levels like the input.
    double total = 0;
    int blocks = 0;
    for (int by = 0; by + 8 <= in.height; by += 8)
        for (int bx = 0; bx + 8 <= in.width; bx += 8, ++blocks)
            for (int c = 0; c < 3; ++c) {
                double diff = 0;
                for (int y = by; y < by + 8; ++y)
                    for (int x = bx; x < bx + 8; ++x) {
                        const std::size_t k = static_cast<std::size_t>(y) * in.width + x;
                        diff += at(in, k, c) - pal[3 * out.pixels[k] + c];
                    }
                total += std::abs(diff / 64);
            }
    return total / blocks;
}

} // namespace

TEST(colour_match, dithering_brings_the_average_colour_closer) {
    const bytes pal = fixtures::game_palette_8bit();
    colour::matcher m;
    colour::build_matcher(m, pal.data(), false, 256);
    const picture::rgba_image in = gradient(256, 192);
    picture::image plain, dithered;
    colour::match_pixels(m, in, plain, false);
    colour::match_pixels(m, in, dithered, true);
    const double before = block_error(in, plain, pal), after = block_error(in, dithered, pal);
    // Dithering has to halve the error at least, so a slight gain isn't enough to pass.
    EXPECT_LT(after, before / 2) << "block error " << before << " undithered, " << after
                                 << " dithered";
}

TEST(colour_match, dithering_leaves_exact_and_transparent_pixels_alone) {
    const bytes pal = fixtures::game_palette_8bit();
    colour::matcher m;
    colour::build_matcher(m, pal.data(), false, 256);
    std::mt19937 random(21);
    picture::rgba_image in = gradient(64, 48);
    // Every third pixel a palette colour exactly, every fifth transparent.
    for (std::size_t k = 0; k < 64 * 48; ++k) {
        std::uint8_t* p = in.rgba.data() + 4 * k;
        if (k % 3 == 0) {
            // Picks from entries 1 to 255, leaving out entry 0.
            const std::size_t i = 1 + random() % 255;
            p[0] = pal[3 * i], p[1] = pal[3 * i + 1], p[2] = pal[3 * i + 2];
        }
        if (k % 5 == 0) p[3] = 0;
    }
    picture::image out;
    colour::match_pixels(m, in, out, true);
    for (std::size_t k = 0; k < out.pixels.size(); ++k) {
        const colour::match want = colour::nearest(m, at(in, k, 0), at(in, k, 1), at(in, k, 2));
        // Transparency is tested first, as pixel 15 is both a palette colour and transparent and
        // must become 255. The -1 marks ordinary pixels, whose dithered value isn't predicted
        // here.
        const int expected = k % 5 == 0 ? 255 : k % 3 == 0 ? want.index : -1;
        if (expected >= 0) {
            EXPECT_EQ(out.pixels[k], expected) << k;
        }
    }
    // What reaches a transparent pixel goes no further: beyond one, a row
    // starts afresh, as if the picture began there.
    picture::rgba_image row;
    picture::resize(row, 3, 1);
    // An opaque pixel, a transparent one, and an opaque one close in colour to the first.
    const std::uint8_t pixels[12] = {100, 37, 201, 255, 0, 0, 0, 0, 101, 38, 200, 255};
    std::copy(pixels, pixels + 12, row.rgba.begin());
    colour::match_pixels(m, row, out, true);
    EXPECT_EQ(out.pixels[2], colour::nearest(m, 101, 38, 200).index);
    // Side by side, the first pixel's error does move the other.
    picture::resize(row, 2, 1);
    std::copy(pixels, pixels + 4, row.rgba.begin());
    std::copy(pixels + 8, pixels + 12, row.rgba.begin() + 4);
    colour::match_pixels(m, row, out, true);
    // This gives the check above its meaning: without the transparent pixel between them, the
    // first pixel's error is large enough to change the second's index.
    ASSERT_NE(out.pixels[1], colour::nearest(m, 101, 38, 200).index);
}
