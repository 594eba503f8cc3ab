#include "formats/pcx.h"
#include "picture/picture.h"
#include "reference.h"
#include "scratch.h"

#include <cstring>
#include <random>

using namespace picture;
using fixtures::bytes;
using pcx_reader = in_scratch_folder;

namespace {

bytes header(int xmax, int ymax, int bytes_per_line = -1) {
    bytes h = fixtures::header_template();
    auto set = [&](int at, int v) {
        h[at] = static_cast<std::uint8_t>(v);
        h[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    set(8, xmax);
    set(10, ymax);
    set(66, bytes_per_line < 0 ? xmax + 1 : bytes_per_line);
    return h;
}

bytes file(bytes head, const bytes& codes, const bytes& palette = bytes(768, 0)) {
    head.insert(head.end(), codes.begin(), codes.end());
    head.push_back(12);
    head.insert(head.end(), palette.begin(), palette.end());
    return head;
}

void clear_window() { std::memset(frame_buffer, 0, sizeof frame_buffer); }

// The decoder as plainly as it can be said, one pixel at a time.
bytes reference_decode(const bytes& f) {
    static reference::picture want;
    reference::read_pcx({f.data(), f.size()}, true, want);
    return bytes(want.screen, want.screen + sizeof want.screen);
}

} // namespace

TEST_F(pcx_reader, the_spec_examples) {
    struct {
        const char* what;
        int xmax, ymax;
        bytes codes;
        std::vector<std::pair<int, int>> offset_value;
    } cases[] = {
        {"runs cross the row end",
         3,
         1,
         {0xC4, 7, 0xC3, 9, 1},
         {{0, 7}, {1, 7}, {2, 7}, {3, 7}, {320, 9}, {321, 9}, {322, 9}, {323, 1}}},
        {"a run of 5 at width 3, then the byte 12 as a pixel",
         2,
         1,
         {0xC5, 2},
         {{0, 2}, {1, 2}, {2, 2}, {320, 2}, {321, 2}, {322, 12}}},
        {"C0h stores nothing", 1, 0, {0xC0, 5, 0xC2, 6}, {{0, 6}, {1, 6}, {2, 0}}},
        {"191 is a pixel, 193 a count", 1, 0, {191, 0xC1, 192}, {{0, 191}, {1, 192}}},
        {"width 0 goes down column 0", 65535, 2, {4, 5, 6}, {{0, 4}, {320, 5}, {640, 6}, {1, 0}}},
        {"height 0 decodes nothing", 3, 65535, {0xC4, 7}, {{0, 0}}},
        {"negative height decodes nothing", 3, 40000, {0xC4, 7}, {{0, 0}}},
        {"negative width decodes nothing", 40000, 2, {0xC4, 7}, {{0, 0}}},
        {"the last run writes past the last row",
         1,
         0,
         {0xC5, 3},
         {{0, 3}, {1, 3}, {320, 3}, {321, 3}, {640, 3}, {641, 0}}},
    };
    for (auto& c : cases) {
        clear_window();
        put("a.pcx", file(header(c.xmax, c.ymax), c.codes));
        ASSERT_TRUE(formats::read_pcx("a.pcx")) << c.what;
        EXPECT_EQ(picture_width, static_cast<std::int16_t>(c.xmax + 1)) << c.what;
        for (auto [o, v] : c.offset_value) EXPECT_EQ(frame_buffer[o], v) << c.what << " @" << o;
    }
}

TEST_F(pcx_reader, padded_rows_drop_their_padding) {
    clear_window();
    // Width 3 padded to 4: the fourth byte of each row is not a pixel.
    put("a.pcx", file(header(2, 1, 4), {1, 2, 3, 0xC1, 99, 4, 5, 6, 0}));
    ASSERT_TRUE(formats::read_pcx("a.pcx"));
    bytes row0(frame_buffer, frame_buffer + 4), row1(frame_buffer + 320, frame_buffer + 324);
    EXPECT_EQ(row0, (bytes{1, 2, 3, 0}));
    EXPECT_EQ(row1, (bytes{4, 5, 6, 0}));
    // Not larger than the width: rows are the width long, the extra byte goes on.
    clear_window();
    put("b.pcx", file(header(2, 1, 2), {1, 2, 3, 9, 4, 5}));
    ASSERT_TRUE(formats::read_pcx("b.pcx"));
    EXPECT_EQ(bytes(frame_buffer + 320, frame_buffer + 323), (bytes{9, 4, 5}));
}

TEST_F(pcx_reader, the_palette_comes_from_the_last_768_bytes_shifted) {
    bytes pal(768, 0);
    pal[0] = 255, pal[1] = 128, pal[2] = 3;
    pal[765] = 4;
    put("a.pcx", file(header(0, 0), {1}, pal));
    ASSERT_TRUE(formats::read_pcx("a.pcx"));
    EXPECT_EQ(red_table[256], 63);
    EXPECT_EQ(green_table[256], 32);
    EXPECT_EQ(blue_table[256], 0);
    EXPECT_EQ(red_table[511], 1);
    // Shorter than 768 bytes: every loaded level is 255, and the picture still decodes.
    clear_window();
    put("b.pcx", bytes{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0});
    ASSERT_TRUE(formats::read_pcx("b.pcx"));
    for (int i = 256; i < 512; ++i) ASSERT_EQ(red_table[i] & green_table[i] & blue_table[i], 255);
    EXPECT_EQ(picture_width, 1);
    EXPECT_EQ(frame_buffer[0], 255);
}

TEST_F(pcx_reader, short_headers) {
    put("a.pcx", bytes(11, 0)); // word 5 is cut: height 0
    ASSERT_TRUE(formats::read_pcx("a.pcx"));
    EXPECT_EQ(picture_height, 0);
    EXPECT_EQ(picture_width, 1);
    put("b.pcx", bytes(9, 0)); // word 4 too: width 0
    ASSERT_TRUE(formats::read_pcx("b.pcx"));
    EXPECT_EQ(picture_width, 0);
}

TEST_F(pcx_reader, a_truncated_file_fills_with_255_and_the_last_run_goes_on) {
    clear_window();
    // 10x2 with two real pixels: the 18 others are 255, then the run of 63
    // that finished them writes 45 more into rows 2 to 6.
    put("a.pcx", file(header(9, 1), {}, {}));
    bytes f = get("a.pcx");
    f.resize(128);
    f.push_back(0xC2);
    f.push_back(8);
    put("a.pcx", f);
    ASSERT_TRUE(formats::read_pcx("a.pcx"));
    EXPECT_EQ(bytes(frame_buffer, frame_buffer + 65536), reference_decode(f));
    EXPECT_EQ(frame_buffer[0], 8);
    EXPECT_EQ(frame_buffer[2], 255);
    EXPECT_EQ(pixel(6, 4), 255);
    EXPECT_EQ(pixel(6, 5), 0);
}

TEST_F(pcx_reader, agrees_with_the_plain_decoder_on_random_files) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 400; ++round) {
        int w = static_cast<int>(rng() % 40) - 2, h = static_cast<int>(rng() % 30) - 2;
        int bpl = static_cast<int>(rng() % 50) - 2;
        bytes f = header(w - 1, h - 1, bpl);
        int n = static_cast<int>(rng() % 600);
        for (int i = 0; i < n; ++i)
            f.push_back(static_cast<std::uint8_t>(rng() % 3 ? rng() : 192 + rng() % 64));
        if (rng() % 2) f.insert(f.end(), 769, static_cast<std::uint8_t>(rng()));
        put("r.pcx", f);
        clear_window();
        ASSERT_TRUE(formats::read_pcx("r.pcx"));
        bytes want = reference_decode(f);
        ASSERT_EQ(bytes(frame_buffer, frame_buffer + 65536), want)
            << "round " << round << ": " << w << "x" << h << " bpl " << bpl << " " << f.size()
            << " bytes";
    }
}

TEST_F(pcx_reader, a_huge_header_over_a_short_file_fills_the_window_at_once) {
    clear_window();
    put("a.pcx", header(32766, 32766));
    ASSERT_TRUE(formats::read_pcx("a.pcx"));
    for (int o = 0; o < 65536; ++o) ASSERT_EQ(frame_buffer[o], 255) << o;
}

TEST_F(pcx_reader, a_missing_file_changes_nothing) {
    picture_width = 5;
    red_table[300] = 17;
    EXPECT_FALSE(formats::read_pcx("none.pcx"));
    EXPECT_EQ(picture_width, 5);
    EXPECT_EQ(red_table[300], 17);
}
