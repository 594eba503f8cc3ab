/*
 * Checks the bytes the PCX writer puts out: the run codes of the rows, the size words in the
 * header, the palette at the end, and that a written file reads back to the same pixels. The
 * TEST_P cases take their coder from code(), so each coder they run with is held to the same
 * expected bytes. The remaining cases leave the coder to the helper, compare the plain and the
 * vector coder directly, or offer sizes that the LMP, PCX and PNG writers must all refuse.
 */
#include "formats/png.h"
#include "in_memory.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>

using fixtures::bytes;

namespace {

// The low byte comes first, so the bytes 0x00 0x02 read as 512.
int word(const bytes& f, std::size_t at) { return f[at] | f[at + 1] << 8; }

// The coded pixels of a picture, between the header and the byte 12.
bytes coded(int w, int h, const bytes& pixels, formats::pcx_code code) {
    bytes f =
        in_memory::write_pcx(in_memory::image_of(w, h, pixels), in_memory::game_template(), code);
    // The header takes 128 bytes and the tail 769: the byte 12 and the 768 palette bytes after it.
    return bytes(f.begin() + 128, f.end() - 769);
}

} // namespace

using pcx_writer_code = in_memory::each_pcx_code;
INSTANTIATE_FOR_EACH_PCX_CODE(pcx_writer_code);

// A byte of 192 or more is a count, 192 plus the run's length, and its value follows, so one count
// holds at most 63 pixels. Seventy 9s become 0xFF 9 (63 of them) and 0xC7 9 (the other 7). A lone
// value below 192 stands for itself, but a lone 200 has to go as 0xC1 200, or it would be read as
// a count of 8.
TEST_P(pcx_writer_code, codes_runs_of_up_to_63_within_a_row) {
    struct {
        bytes row, codes;
    } cases[] = {
        {{5, 5, 5, 200}, {0xC3, 5, 0xC1, 200}}, {bytes(70, 9), {0xFF, 9, 0xC7, 9}},
        {{200, 201}, {0xC1, 200, 0xC1, 201}},   {{191, 192, 0}, {191, 0xC1, 192, 0}},
        {bytes(63, 250), {0xFF, 250}},
    };
    for (auto& c : cases)
        EXPECT_EQ(coded(static_cast<int>(c.row.size()), 1, c.row, code()), c.codes);
}

// Six equal pixels in rows of three give two runs of 3, not one of 6: each row starts its own run.
TEST_P(pcx_writer_code, runs_stop_at_the_row_end) {
    EXPECT_EQ(coded(3, 2, bytes(6, 4), code()), (bytes{0xC3, 4, 0xC3, 4}));
}

TEST(pcx_writer, the_whole_file_of_a_1x1_picture) {
    bytes f = in_memory::write_pcx(in_memory::image_of(1, 1, {7}));
    bytes h = fixtures::header_template(), pal = fixtures::game_palette();
    ASSERT_EQ(f.size(), 898u);
    // The words at 8 and 10 hold the last column and the last row, one less than the width and the
    // height; the word at 66 holds the width itself.
    EXPECT_EQ(word(f, 8), 0);
    EXPECT_EQ(word(f, 10), 0);
    EXPECT_EQ(word(f, 66), 1);
    for (std::size_t i = 0; i < 128; ++i) {
        bool size_field = (i >= 8 && i < 12) || i == 66 || i == 67;
        if (!size_field) {
            EXPECT_EQ(f[i], h[i]) << i;
        }
    }
    EXPECT_EQ(f[128], 7);
    EXPECT_EQ(f[129], 12);
    // The fixture's levels are stored times four, so 63 becomes 252.
    for (std::size_t i = 0; i < 768; ++i)
        ASSERT_EQ(f[130 + i], static_cast<std::uint8_t>(pal[i] << 2));
}

TEST(pcx_writer, the_template_sizes_never_reach_the_file) {
    formats::pcx_template t = in_memory::game_template();
    // With every header byte set, a size word kept from the template would show as 0x5555, while
    // the bytes at 0 and 127 show that the rest is carried over.
    std::memset(t.header, 0x55, sizeof t.header);
    bytes f = in_memory::write_pcx(in_memory::image_of(2, 3, bytes(6, 1)), t);
    EXPECT_EQ(word(f, 8), 1);
    EXPECT_EQ(word(f, 10), 2);
    EXPECT_EQ(word(f, 66), 2);
    EXPECT_EQ(f[0], 0x55);
    EXPECT_EQ(f[127], 0x55);
    EXPECT_EQ(bytes(f.end() - 768, f.end()), bytes(t.palette, t.palette + 768));
}

TEST_P(pcx_writer_code, pictures_of_any_kept_size_read_back_the_same) {
    std::mt19937 rng(99);
    for (int round = 0; round < 40; ++round) {
        int w = 1 + static_cast<int>(rng() % 700), h = 1 + static_cast<int>(rng() % 600);
        // The first three rounds pin the longest sides the writer takes: 8192x2, 2x8192 and
        // 3x8192.
        if (round < 3) {
            w = round == 0 ? 8192 : 1 + round;
            h = round == 0 ? 2 : 8192;
        }
        bytes px(static_cast<std::size_t>(w) * h);
        // Three pixels in four are 190, 191 or 192, on both sides of the value from which a lone
        // pixel needs a count; the rest can be any byte.
        for (auto& b : px) b = static_cast<std::uint8_t>(rng() % 4 ? rng() % 3 + 190 : rng());
        bytes f =
            in_memory::write_pcx(in_memory::image_of(w, h, px), in_memory::game_template(), code());
        EXPECT_EQ(word(f, 8), w - 1);
        EXPECT_EQ(word(f, 66), w);
        auto back = in_memory::read_pcx(f);
        ASSERT_EQ(back.width, w);
        ASSERT_EQ(back.height, h);
        ASSERT_EQ(back.pixels, px) << w << "x" << h;
        const formats::pcx_template t = in_memory::game_template();
        ASSERT_EQ(bytes(back.palette, back.palette + 768), bytes(t.palette, t.palette + 768));
    }
}

// No program reads a side of 0 or less (a PCX would say 65536), nor one above the limit.
TEST(writers, a_picture_of_no_pixels_or_too_large_to_keep_is_not_written) {
    const std::pair<int, int> sizes[] = {{8193, 2}, {2, 8193}, {0, 0}, {0, 4},
                                         {4, 0},    {-3, 4},   {2, -1}};
    for (auto [w, h] : sizes) {
        picture::image im;
        picture::resize(im, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
        // Whether the writer took it, and what reached the file.
        auto write = [](const std::function<bool(formats::out_stream&)>& writer) {
            bytes out;
            formats::out_stream s;
            formats::create_memory(s, out);
            const bool took = writer(s);
            // The commit happens after a refusal too, so bytes put into the stream before the
            // writer gave up would be seen.
            formats::commit(s);
            return std::pair{took, out};
        };
        const formats::pcx_template t = in_memory::game_template();
        const std::pair<bool, bytes> nothing{false, {}};
        EXPECT_EQ(write([&](auto& s) { return formats::write_lmp(s, im); }), nothing)
            << w << "x" << h;
        for (formats::pcx_code code : {formats::pcx_code::plain, formats::pcx_code::vector})
            EXPECT_EQ(write([&](auto& s) { return formats::write_pcx(s, im, t, code); }), nothing)
                << w << "x" << h;
        EXPECT_EQ(write([&](auto& s) { return formats::write_png(s, im, t.palette, false); }),
                  nothing)
            << w << "x" << h;
    }
}

TEST(pcx_writer, the_vector_coder_writes_the_plain_coders_bytes) {
    if (!formats::has_vector_pcx_code()) GTEST_SKIP() << "this processor has no AVX2";
    std::mt19937 rng(8);
    auto below = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
    for (int round = 0; round < 300; ++round) {
        // Runs of every length up to past two full ones, of values below and
        // above 192, ending anywhere in a row and at its end.
        const int w = 1 + static_cast<int>(below(round < 100 ? 40 : 400)),
                  h = 1 + static_cast<int>(below(6));
        // With values at 64 or less every pixel is 192 or above and needs a count even when alone;
        // with 256 the whole byte range can occur.
        const unsigned longest = 1 + below(140), values = 1 + below(256);
        bytes px;
        // Three runs in four are 1 to 3 pixels long, the others up to longest. They are laid down
        // without regard to w, so many cross a row end, where the coders have to split them.
        while (px.size() < static_cast<std::size_t>(w) * h)
            px.insert(px.end(), 1 + below(below(4) ? 3 : longest),
                      static_cast<std::uint8_t>(255 - below(values)));
        // The last run may overshoot the picture and is cut to fit.
        px.resize(static_cast<std::size_t>(w) * h);
        ASSERT_EQ(coded(w, h, px, formats::pcx_code::vector),
                  coded(w, h, px, formats::pcx_code::plain))
            << "round " << round << ": " << w << "x" << h;
    }
}
