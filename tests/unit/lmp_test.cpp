/*
 * Checks reading and writing of LMP pictures on bytes built in memory: four header words followed
 * by the pixels. A read is judged twice, by the picture it returns and by the 64 KiB window it
 * draws on, where rows lie 320 bytes apart and offsets wrap at 65,536. Odd sizes, cut files and
 * pictures larger than the window are covered, with the reference reader as judge where the
 * expected screen is too large to write out. Random data comes from fixed seeds, so a failure
 * repeats.
 */
#include "in_memory.h"
#include "reference.h"

#include <gtest/gtest.h>
#include <random>

using fixtures::bytes;
using in_memory::window;

namespace {
// Each word is stored low byte first, the low word of a size before its high word: lmp_header(330,
// 0, 1, 0) gives 74, 1, 0, 0, 1, 0, 0, 0, as 330 is 256 + 74.
bytes lmp_header(int w_lo, int w_hi, int h_lo, int h_hi) {
    auto b = [](int v) { return static_cast<std::uint8_t>(v); };
    return {b(w_lo), b(w_lo >> 8), b(w_hi), b(w_hi >> 8),
            b(h_lo), b(h_lo >> 8), b(h_hi), b(h_hi >> 8)};
}
bytes with_pixels(bytes head, const bytes& px) {
    head.insert(head.end(), px.begin(), px.end());
    return head;
}
} // namespace

TEST(lmp, rows_land_320_bytes_apart_on_the_screen_and_whole_in_the_picture) {
    window w;
    auto im = in_memory::read_lmp(with_pixels(lmp_header(2, 0, 2, 0), {1, 2, 3, 4}), &w);
    EXPECT_EQ(im.width, 2);
    EXPECT_EQ(im.height, 2);
    EXPECT_EQ(im.pixels, (bytes{1, 2, 3, 4}));
    EXPECT_EQ(w.bytes[0], 1);
    EXPECT_EQ(w.bytes[1], 2);
    EXPECT_EQ(w.bytes[320], 3);
    EXPECT_EQ(w.bytes[321], 4);
    // The byte just right of the first row must stay untouched.
    EXPECT_EQ(w.bytes[2], 0);
}

// Were the high words 1 and 7 counted, the size would be 65,600 by 458,753.
TEST(lmp, only_the_low_word_of_a_size_counts) {
    auto im = in_memory::read_lmp(with_pixels(lmp_header(64, 1, 1, 7), bytes(64, 9)));
    EXPECT_EQ(im.width, 64);
    EXPECT_EQ(im.height, 1);
    EXPECT_EQ(im.pixels, bytes(64, 9));
}

TEST(lmp, sizes_that_read_no_pixels) {
    // Sizes are signed 16-bit words: 32768 reads as -32768, 40000 as -25536 and 65535 as -1. The
    // window's fill of 7 differs from both the data's 1 and the padding's 255, so drawing either
    // would show.
    struct {
        int w, h;
    } cases[] = {{0, 5}, {5, 0}, {32768, 5}, {5, 40000}, {65535, 65535}};
    for (auto c : cases) {
        window w(7);
        auto im = in_memory::read_lmp(with_pixels(lmp_header(c.w, 0, c.h, 0), bytes(100, 1)), &w);
        EXPECT_EQ(im.width, static_cast<std::int16_t>(c.w));
        EXPECT_EQ(im.height, static_cast<std::int16_t>(c.h));
        EXPECT_TRUE(im.pixels.empty());
        for (int o = 0; o < 65536; ++o) ASSERT_EQ(w.bytes[o], 7) << c.w << "x" << c.h;
    }
}

TEST(lmp, short_files_fill_with_255) {
    window w;
    auto im = in_memory::read_lmp(with_pixels(lmp_header(4, 0, 4, 0), bytes(10, 3)), &w);
    // Ten bytes fill rows 0 and 1 and half of row 2; the first padded pixel is number 10, at row
    // 2, column 2.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(w.at(i / 4, i % 4), i < 10 ? 3 : 255) << i;
        EXPECT_EQ(im.pixels[static_cast<std::size_t>(i)], i < 10 ? 3 : 255) << i;
    }
    EXPECT_EQ(w.bytes[4], 0);

    // Six bytes: the height is there, its high word and every pixel are not.
    im = in_memory::read_lmp({2, 0, 0, 0, 2, 0});
    EXPECT_EQ(im.height, 2);
    EXPECT_EQ(im.pixels, bytes(4, 255));

    // Under six bytes the height word is cut: -1, no pixels.
    window w2;
    im = in_memory::read_lmp({2, 0, 0, 0, 2}, &w2);
    EXPECT_EQ(im.height, -1);
    EXPECT_EQ(w2.bytes[0], 0);
    // A single byte cuts the width word in the same way.
    EXPECT_EQ(in_memory::read_lmp({2}).width, -1);
}

TEST(lmp, a_huge_declared_size_over_little_data_wraps_and_fills_the_window) {
    window w;
    auto im = in_memory::read_lmp(with_pixels(lmp_header(32767, 0, 32767, 0), {1, 2, 3}), &w);
    EXPECT_FALSE(picture::kept(im));
    EXPECT_TRUE(im.pixels.empty()); // far past the size kept: nothing allocated for it
    // Rows overlap and wrap: every offset of the window ends up 255.
    for (int o = 0; o < 65536; ++o) ASSERT_EQ(w.bytes[o], 255) << o;
}

TEST(lmp, the_screen_is_the_same_whether_the_picture_is_kept_or_not) {
    // Around the limit the screen comes from the kept picture or from the file
    // straight; both must draw the same window.
    std::mt19937 rng(5);
    for (int round = 0; round < 12; ++round) {
        int w = 1 + static_cast<int>(rng() % 900), h = 8190 + static_cast<int>(rng() % 5);
        // About two rounds in three have all their pixels. The others have under 5,000 bytes,
        // fewer than even the smallest picture here needs (1 x 8190), so padding is drawn too.
        bytes px(rng() % 3 ? static_cast<std::size_t>(w) * h : rng() % 5000);
        for (auto& b : px) b = static_cast<std::uint8_t>(rng());
        bytes f = with_pixels(lmp_header(w, 0, h, 0), px);
        window got;
        in_memory::read_lmp(f, &got);
        // One object serves all the rounds, so the comparison counts on the reference reader
        // leaving nothing of the round before on its screen.
        static reference::picture want;
        reference::read_lmp({f.data(), f.size()}, true, want);
        ASSERT_EQ(0, std::memcmp(got.bytes, want.screen, 65536)) << w << "x" << h;
    }
}

TEST(lmp, a_narrow_tall_picture_over_no_data_covers_what_its_rows_reach) {
    window w;
    in_memory::read_lmp(lmp_header(100, 0, 1100, 0), &w);
    bytes expected(65536, 0);
    for (int y = 0; y < 1100; ++y)
        for (int x = 0; x < 100; ++x) expected[(y * 320 + x) & 0xFFFF] = 255;
    for (int o = 0; o < 65536; ++o) ASSERT_EQ(w.bytes[o], expected[o]) << o;
}

TEST(lmp, wide_and_tall_pictures_wrap_on_the_screen_but_are_kept_whole) {
    window w;
    bytes px(330, 0);
    px[325] = 42;
    auto im = in_memory::read_lmp(with_pixels(lmp_header(330, 0, 1, 0), px), &w);
    EXPECT_EQ(w.at(1, 5), 42); // (325, 0) is (5, 1) of the screen
    EXPECT_EQ(im.pixels, px);

    window w2;
    // Row 204 is the last to start inside the window; one more would wrap to offset 64.
    bytes tall(205, 0);
    tall[204] = 9; // row 204 starts at 65,280
    im = in_memory::read_lmp(with_pixels(lmp_header(1, 0, 205, 0), tall), &w2);
    EXPECT_EQ(w2.bytes[65280], 9);
    EXPECT_EQ(im.pixels, tall);
}

TEST(lmp, writing_a_3x1_picture) {
    EXPECT_EQ(in_memory::write_lmp(in_memory::image_of(3, 1, {1, 200, 3})),
              (bytes{3, 0, 0, 0, 1, 0, 0, 0, 1, 200, 3}));
}

TEST(lmp, pictures_of_any_kept_size_write_back_as_they_were_read) {
    std::mt19937 rng(8);
    // The sizes include one wider than a screen row, two taller than the window's rows and one of
    // 327,680 pixels, five times the window. The high words are 0, as the writer gives them, so
    // whole files can be compared.
    for (auto [w, h] : {std::pair{330, 3}, {2, 210}, {320, 200}, {640, 512}, {64, 1100}}) {
        bytes px(static_cast<std::size_t>(w) * h);
        for (auto& b : px) b = static_cast<std::uint8_t>(rng());
        bytes f = with_pixels(lmp_header(w, 0, h, 0), px);
        EXPECT_EQ(in_memory::write_lmp(in_memory::read_lmp(f)), f) << w << "x" << h;
    }
}
