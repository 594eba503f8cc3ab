#include "formats/pcx.h"
#include "picture/picture.h"
#include "scratch.h"

#include <cstring>
#include <random>

using namespace picture;
using fixtures::bytes;

namespace {

class pcx_writer : public in_scratch_folder {
  protected:
    void SetUp() override {
        in_scratch_folder::SetUp();
        put("header.dat", fixtures::header_template());
        put("quakepal.pal", fixtures::game_palette());
        std::memset(frame_buffer, 0, sizeof frame_buffer);
    }
    // The coded pixels of a picture of one row, between the header and the byte 12.
    static bytes coded_row(const bytes& row) {
        std::memcpy(frame_buffer, row.data(), row.size());
        picture_width = static_cast<std::int16_t>(row.size());
        picture_height = 1;
        EXPECT_TRUE(formats::write_pcx("out.pcx"));
        bytes f = get("out.pcx");
        return bytes(f.begin() + 128, f.end() - 769);
    }
    static int word(const bytes& f, int at) { return f[at] | f[at + 1] << 8; }
};

} // namespace

TEST_F(pcx_writer, codes_runs_of_up_to_63_within_a_row) {
    struct {
        bytes row, codes;
    } cases[] = {
        {{5, 5, 5, 200}, {0xC3, 5, 0xC1, 200}}, {bytes(70, 9), {0xFF, 9, 0xC7, 9}},
        {{200, 201}, {0xC1, 200, 0xC1, 201}},   {{191, 192, 0}, {191, 0xC1, 192, 0}},
        {bytes(63, 250), {0xFF, 250}},
    };
    for (auto& c : cases) EXPECT_EQ(coded_row(c.row), c.codes);
}

TEST_F(pcx_writer, runs_stop_at_the_row_end) {
    std::memset(frame_buffer, 4, 2 * 320);
    picture_width = 3;
    picture_height = 2;
    ASSERT_TRUE(formats::write_pcx("out.pcx"));
    bytes f = get("out.pcx");
    EXPECT_EQ(bytes(f.begin() + 128, f.end() - 769), (bytes{0xC3, 4, 0xC3, 4}));
}

TEST_F(pcx_writer, the_whole_file_of_a_1x1_picture) {
    frame_buffer[0] = 7;
    picture_width = 1;
    picture_height = 1;
    ASSERT_TRUE(formats::write_pcx("out.pcx"));
    bytes f = get("out.pcx"), h = fixtures::header_template(), pal = fixtures::game_palette();
    ASSERT_EQ(f.size(), 898u);
    EXPECT_EQ(word(f, 8), 0);
    EXPECT_EQ(word(f, 10), 0);
    EXPECT_EQ(word(f, 66), 1);
    for (int i = 0; i < 128; ++i) {
        bool size_field = (i >= 8 && i < 12) || i == 66 || i == 67;
        if (!size_field) {
            EXPECT_EQ(f[i], h[i]) << i;
        }
    }
    EXPECT_EQ(f[128], 7);
    EXPECT_EQ(f[129], 12);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(f[130 + i], static_cast<std::uint8_t>(pal[i] << 2));
    EXPECT_EQ(names(), (std::vector<std::string>{"header.dat", "out.pcx", "quakepal.pal"}));
}

TEST_F(pcx_writer, sizes_of_zero_or_below_write_no_rows) {
    struct {
        std::int16_t w, h;
    } cases[] = {{0, 5}, {5, 0}, {-4, 3}, {3, -4}};
    for (auto c : cases) {
        picture_width = c.w;
        picture_height = c.h;
        ASSERT_TRUE(formats::write_pcx("out.pcx"));
        bytes f = get("out.pcx");
        ASSERT_EQ(f.size(), 897u) << c.w << "x" << c.h;
        EXPECT_EQ(word(f, 8), static_cast<std::uint16_t>(c.w - 1));
        EXPECT_EQ(word(f, 10), static_cast<std::uint16_t>(c.h - 1));
        EXPECT_EQ(word(f, 66), static_cast<std::uint16_t>(c.w));
        EXPECT_EQ(f[128], 12);
    }
}

TEST_F(pcx_writer, the_template_sizes_never_reach_the_file_and_short_templates_give_ffff) {
    bytes h(128, 0x55);
    put("header.dat", h);
    picture_width = 2;
    picture_height = 3;
    ASSERT_TRUE(formats::write_pcx("out.pcx"));
    bytes f = get("out.pcx");
    EXPECT_EQ(word(f, 8), 1);
    EXPECT_EQ(word(f, 10), 2);
    EXPECT_EQ(word(f, 66), 2);
    EXPECT_EQ(f[0], 0x55);
    EXPECT_EQ(f[127], 0x55);

    put("header.dat", bytes(5, 0x11)); // two whole words, then a cut one
    ASSERT_TRUE(formats::write_pcx("out.pcx"));
    f = get("out.pcx");
    EXPECT_EQ(word(f, 0), 0x1111);
    EXPECT_EQ(word(f, 2), 0x1111);
    EXPECT_EQ(word(f, 4), 0xFFFF);
    EXPECT_EQ(word(f, 126), 0xFFFF);
    EXPECT_EQ(word(f, 8), 1);
}

TEST_F(pcx_writer, the_palette_is_the_first_768_bytes_shifted_left) {
    bytes pal(800);
    for (int i = 0; i < 800; ++i) pal[i] = static_cast<std::uint8_t>(i);
    put("quakepal.pal", pal);
    picture_width = picture_height = 1;
    ASSERT_TRUE(formats::write_pcx("out.pcx"));
    bytes f = get("out.pcx");
    for (int i = 0; i < 768; ++i) ASSERT_EQ(f[130 + i], static_cast<std::uint8_t>(i << 2)) << i;

    put("quakepal.pal", bytes(10, 63)); // short: the missing levels come out as 252
    ASSERT_TRUE(formats::write_pcx("out.pcx"));
    f = get("out.pcx");
    EXPECT_EQ(f[130], 252);
    EXPECT_EQ(f[130 + 767], 252);
}

TEST_F(pcx_writer, a_missing_template_writes_nothing) {
    put("out.pcx", {1, 2, 3});
    for (const char* missing : {"header.dat", "quakepal.pal"}) {
        put("header.dat", fixtures::header_template());
        put("quakepal.pal", fixtures::game_palette());
        std::filesystem::remove(missing);
        picture_width = picture_height = 1;
        EXPECT_FALSE(formats::write_pcx("out.pcx"));
        EXPECT_FALSE(formats::write_pcx("new.pcx"));
        EXPECT_EQ(get("out.pcx"), (bytes{1, 2, 3}));
        EXPECT_FALSE(std::filesystem::exists("new.pcx"));
    }
}

TEST_F(pcx_writer, wider_than_the_screen_is_written_320_wide) {
    for (int o = 0; o < 65536; ++o) frame_buffer[o] = static_cast<std::uint8_t>(o % 251);
    picture_width = 400;
    picture_height = 2;
    ASSERT_TRUE(formats::write_pcx("out.pcx"));
    EXPECT_EQ(picture_width, 320);
    bytes f = get("out.pcx");
    EXPECT_EQ(word(f, 8), 319);
    EXPECT_EQ(word(f, 66), 320);
    std::memset(frame_buffer, 0, sizeof frame_buffer);
    ASSERT_TRUE(formats::read_pcx("out.pcx"));
    EXPECT_EQ(picture_width, 320);
    for (int o = 0; o < 640; ++o) ASSERT_EQ(frame_buffer[o], o % 251);
    EXPECT_EQ(frame_buffer[640], 0);
}

TEST_F(pcx_writer, reads_back_to_the_same_picture) {
    std::mt19937 rng(99);
    for (int round = 0; round < 50; ++round) {
        int w = 1 + static_cast<int>(rng() % 320), h = 1 + static_cast<int>(rng() % 260);
        bytes window(65536);
        for (auto& b : window) b = static_cast<std::uint8_t>(rng() % 4 ? rng() % 3 + 190 : rng());
        std::memcpy(frame_buffer, window.data(), window.size());
        picture_width = static_cast<std::int16_t>(w);
        picture_height = static_cast<std::int16_t>(h);
        ASSERT_TRUE(formats::write_pcx("rt.pcx"));
        std::memset(frame_buffer, 0, sizeof frame_buffer);
        ASSERT_TRUE(formats::read_pcx("rt.pcx"));
        ASSERT_EQ(picture_width, w);
        ASSERT_EQ(picture_height, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(pixel(y, x), window[(y * 320 + x) & 0xFFFF]) << w << "x" << h;
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(red_table[256 + i], fixtures::game_palette()[3 * i]);
    }
}

TEST_F(pcx_writer, keeping_a_backup_moves_the_old_file_once_the_new_one_is_done) {
    put("a.pcx", {1, 1, 1});
    put("backup.pcx", {2, 2});
    picture_width = picture_height = 1;
    ASSERT_TRUE(formats::write_pcx("a.pcx", "backup.pcx"));
    EXPECT_EQ(get("backup.pcx"), (bytes{1, 1, 1}));
    EXPECT_EQ(get("a.pcx").size(), 898u);

    // A backup that can't be replaced: the old file stays where it is.
    std::filesystem::remove("backup.pcx");
    std::filesystem::create_directory("backup.pcx");
    std::filesystem::create_directory("backup.pcx/x");
    put("b.pcx", {3});
    EXPECT_FALSE(formats::write_pcx("b.pcx", "backup.pcx"));
    EXPECT_EQ(get("b.pcx"), (bytes{3}));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.pcx", "b.pcx", "backup.pcx", "header.dat",
                                                 "quakepal.pal"}));
}
