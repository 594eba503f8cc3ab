#include "formats/lmp.h"
#include "picture/picture.h"
#include "scratch.h"

#include <cstring>

using namespace picture;
using fixtures::bytes;
using lmp = in_scratch_folder;

namespace {
bytes lmp_header(int w_lo, int w_hi, int h_lo, int h_hi) {
    auto b = [](int v) { return static_cast<std::uint8_t>(v); };
    return {b(w_lo), b(w_lo >> 8), b(w_hi), b(w_hi >> 8),
            b(h_lo), b(h_lo >> 8), b(h_hi), b(h_hi >> 8)};
}
bytes with_pixels(bytes head, const bytes& px) {
    head.insert(head.end(), px.begin(), px.end());
    return head;
}
void clear_window(std::uint8_t v = 0) { std::memset(frame_buffer, v, sizeof frame_buffer); }
} // namespace

TEST_F(lmp, rows_land_320_bytes_apart) {
    clear_window();
    put("a.lmp", with_pixels(lmp_header(2, 0, 2, 0), {1, 2, 3, 4}));
    ASSERT_TRUE(formats::read_lmp("a.lmp"));
    EXPECT_EQ(picture_width, 2);
    EXPECT_EQ(picture_height, 2);
    EXPECT_EQ(frame_buffer[0], 1);
    EXPECT_EQ(frame_buffer[1], 2);
    EXPECT_EQ(frame_buffer[320], 3);
    EXPECT_EQ(frame_buffer[321], 4);
    EXPECT_EQ(frame_buffer[2], 0);
}

TEST_F(lmp, only_the_low_word_of_a_size_counts) {
    put("a.lmp", with_pixels(lmp_header(64, 1, 1, 7), bytes(64, 9)));
    ASSERT_TRUE(formats::read_lmp("a.lmp"));
    EXPECT_EQ(picture_width, 64);
    EXPECT_EQ(picture_height, 1);
}

TEST_F(lmp, sizes_that_read_no_pixels) {
    struct {
        int w, h;
    } cases[] = {{0, 5}, {5, 0}, {32768, 5}, {5, 40000}, {65535, 65535}};
    for (auto c : cases) {
        clear_window(7);
        put("a.lmp", with_pixels(lmp_header(c.w, 0, c.h, 0), bytes(100, 1)));
        ASSERT_TRUE(formats::read_lmp("a.lmp"));
        EXPECT_EQ(picture_width, static_cast<std::int16_t>(c.w));
        EXPECT_EQ(picture_height, static_cast<std::int16_t>(c.h));
        for (int o = 0; o < 65536; ++o) ASSERT_EQ(frame_buffer[o], 7) << c.w << "x" << c.h;
    }
}

TEST_F(lmp, short_files_fill_with_255) {
    clear_window();
    put("a.lmp", with_pixels(lmp_header(4, 0, 4, 0), bytes(10, 3)));
    ASSERT_TRUE(formats::read_lmp("a.lmp"));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pixel(i / 4, i % 4), i < 10 ? 3 : 255) << i;
    EXPECT_EQ(frame_buffer[4], 0);

    // Six bytes: the height is there, its high word and every pixel are not.
    clear_window();
    put("b.lmp", {2, 0, 0, 0, 2, 0});
    ASSERT_TRUE(formats::read_lmp("b.lmp"));
    EXPECT_EQ(picture_height, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel(i / 2, i % 2), 255);

    // Under six bytes the height word is cut: -1, no pixels.
    clear_window();
    put("c.lmp", {2, 0, 0, 0, 2});
    ASSERT_TRUE(formats::read_lmp("c.lmp"));
    EXPECT_EQ(picture_height, -1);
    EXPECT_EQ(frame_buffer[0], 0);
    put("d.lmp", {2});
    ASSERT_TRUE(formats::read_lmp("d.lmp"));
    EXPECT_EQ(picture_width, -1);
}

TEST_F(lmp, a_huge_declared_size_over_little_data_wraps_and_fills_the_window) {
    clear_window();
    put("a.lmp", with_pixels(lmp_header(32767, 0, 32767, 0), {1, 2, 3}));
    ASSERT_TRUE(formats::read_lmp("a.lmp"));
    // Rows overlap and wrap: every offset of the window ends up 255.
    for (int o = 0; o < 65536; ++o) ASSERT_EQ(frame_buffer[o], 255) << o;
}

TEST_F(lmp, a_narrow_tall_picture_over_no_data_covers_what_its_rows_reach) {
    clear_window();
    put("a.lmp", lmp_header(100, 0, 1100, 0));
    ASSERT_TRUE(formats::read_lmp("a.lmp"));
    bytes expected(65536, 0);
    for (int y = 0; y < 1100; ++y)
        for (int x = 0; x < 100; ++x) expected[(y * 320 + x) & 0xFFFF] = 255;
    for (int o = 0; o < 65536; ++o) ASSERT_EQ(frame_buffer[o], expected[o]) << o;
}

TEST_F(lmp, wide_and_tall_pictures_wrap_in_the_window) {
    clear_window();
    bytes px(330, 0);
    px[325] = 42;
    put("a.lmp", with_pixels(lmp_header(330, 0, 1, 0), px));
    ASSERT_TRUE(formats::read_lmp("a.lmp"));
    EXPECT_EQ(pixel(1, 5), 42); // (325, 0) is (5, 1) of the screen

    clear_window();
    bytes tall(205, 0);
    tall[204] = 9; // row 204 starts at 65,280
    put("b.lmp", with_pixels(lmp_header(1, 0, 205, 0), tall));
    ASSERT_TRUE(formats::read_lmp("b.lmp"));
    EXPECT_EQ(frame_buffer[65280], 9);
}

TEST_F(lmp, a_missing_file_changes_nothing) {
    picture_width = 12;
    EXPECT_FALSE(formats::read_lmp("none.lmp"));
    EXPECT_EQ(picture_width, 12);
}

TEST_F(lmp, writing_a_3x1_picture) {
    clear_window();
    frame_buffer[0] = 1;
    frame_buffer[1] = 200;
    frame_buffer[2] = 3;
    picture_width = 3;
    picture_height = 1;
    ASSERT_TRUE(formats::write_lmp("out.lmp"));
    EXPECT_EQ(get("out.lmp"), (bytes{3, 0, 0, 0, 1, 0, 0, 0, 1, 200, 3}));
    EXPECT_EQ(names(), std::vector<std::string>{"out.lmp"}); // no temporary left
}

TEST_F(lmp, writing_reads_back_by_the_same_wrapping_rule) {
    for (int o = 0; o < 65536; ++o) frame_buffer[o] = static_cast<std::uint8_t>(o * 7);
    struct {
        int w, h;
    } sizes[] = {{330, 3}, {2, 210}, {320, 200}};
    for (auto s : sizes) {
        picture_width = static_cast<std::int16_t>(s.w);
        picture_height = static_cast<std::int16_t>(s.h);
        ASSERT_TRUE(formats::write_lmp("out.lmp"));
        bytes f = get("out.lmp");
        ASSERT_EQ(f.size(), 8u + s.w * s.h);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) ASSERT_EQ(f[8 + y * s.w + x], pixel(y, x));
    }
}

TEST_F(lmp, sizes_of_zero_or_below_write_only_the_header) {
    struct {
        std::int16_t w, h;
    } cases[] = {{0, 4}, {4, 0}, {-3, 4}, {4, -1}};
    for (auto c : cases) {
        picture_width = c.w;
        picture_height = c.h;
        ASSERT_TRUE(formats::write_lmp("out.lmp"));
        bytes f = get("out.lmp");
        ASSERT_EQ(f.size(), 8u);
        EXPECT_EQ(f[0] | f[1] << 8, static_cast<std::uint16_t>(c.w));
        EXPECT_EQ(f[4] | f[5] << 8, static_cast<std::uint16_t>(c.h));
    }
}

TEST_F(lmp, a_failed_write_leaves_the_old_file) {
    put("out.lmp", {1, 2, 3});
    std::filesystem::create_directory("dir.lmp");
    picture_width = 1;
    picture_height = 1;
    EXPECT_FALSE(formats::write_lmp("dir.lmp"));
    EXPECT_FALSE(formats::write_lmp("no/such/folder.lmp"));
    EXPECT_EQ(get("out.lmp"), (bytes{1, 2, 3}));
    EXPECT_EQ(names(), (std::vector<std::string>{"dir.lmp", "out.lmp"}));
}
