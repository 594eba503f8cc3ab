#include "in_memory.h"
#include "reference.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <random>

using fixtures::bytes;
using in_memory::window;

namespace {

bytes header(int xmax, int ymax, int bytes_per_line = -1) {
    bytes h = fixtures::header_template();
    fixtures::put_word(h, 8, xmax);
    fixtures::put_word(h, 10, ymax);
    fixtures::put_word(h, 66, bytes_per_line < 0 ? xmax + 1 : bytes_per_line);
    return h;
}

bytes file(bytes head, const bytes& codes, const bytes& palette = bytes(768, 0)) {
    head.insert(head.end(), codes.begin(), codes.end());
    head.push_back(12);
    head.insert(head.end(), palette.begin(), palette.end());
    return head;
}

// The decoder as plainly as it can be said, one pixel at a time: the screen.
bytes reference_decode(const bytes& f) {
    static reference::picture want;
    reference::read_pcx({f.data(), f.size()}, true, want);
    return bytes(want.screen, want.screen + sizeof want.screen);
}

// The screen a read leaves, and the whole picture it keeps beside it.
struct read_result {
    window screen;
    picture::image im;
};

read_result read(const bytes& f, formats::pcx_code code = formats::fastest_pcx_code()) {
    read_result r;
    r.im = in_memory::read_pcx(f, &r.screen, nullptr, code);
    return r;
}

bytes screen_of(const read_result& r) { return bytes(r.screen.bytes, r.screen.bytes + 65536); }

} // namespace

TEST(pcx_reader, worked_examples) {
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
        {"the codes after the last row are not drawn, however the row ended",
         64,
         0,
         bytes(65, 5),
         {{0, 5}, {64, 5}, {65, 0}, {320, 0}}},
        {"the last run writes past the last row",
         1,
         0,
         {0xC5, 3},
         {{0, 3}, {1, 3}, {320, 3}, {321, 3}, {640, 3}, {641, 0}}},
    };
    for (auto& c : cases) {
        auto r = read(file(header(c.xmax, c.ymax), c.codes));
        EXPECT_EQ(r.im.width, static_cast<std::int16_t>(c.xmax + 1)) << c.what;
        for (auto [o, v] : c.offset_value) EXPECT_EQ(r.screen.bytes[o], v) << c.what << " @" << o;
    }
}

TEST(pcx_reader, padded_rows_drop_their_padding) {
    // Width 3 padded to 4: the fourth byte of each row is not a pixel.
    auto r = read(file(header(2, 1, 4), {1, 2, 3, 0xC1, 99, 4, 5, 6, 0}));
    const std::uint8_t* fb = r.screen.bytes;
    EXPECT_EQ(bytes(fb, fb + 4), (bytes{1, 2, 3, 0}));
    EXPECT_EQ(bytes(fb + 320, fb + 324), (bytes{4, 5, 6, 0}));
    EXPECT_EQ(r.im.pixels, (bytes{1, 2, 3, 4, 5, 6}));
    // Not larger than the width: rows are the width long, the extra byte goes on.
    r = read(file(header(2, 1, 2), {1, 2, 3, 9, 4, 5}));
    EXPECT_EQ(bytes(r.screen.bytes + 320, r.screen.bytes + 323), (bytes{9, 4, 5}));
    EXPECT_EQ(r.im.pixels, (bytes{1, 2, 3, 9, 4, 5}));
}

TEST(pcx_reader, the_palette_is_the_last_768_bytes_as_stored) {
    bytes pal(768, 0);
    pal[0] = 255, pal[1] = 128, pal[2] = 3;
    pal[765] = 4;
    auto r = read(file(header(0, 0), {1}, pal));
    EXPECT_TRUE(r.im.has_palette);
    EXPECT_EQ(bytes(r.im.palette, r.im.palette + 768), pal);
    // Shorter than 768 bytes: no palette, and the picture still decodes.
    r = read(bytes{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0});
    EXPECT_FALSE(r.im.has_palette);
    EXPECT_EQ(r.im.width, 1);
    EXPECT_EQ(r.screen.bytes[0], 255);
}

TEST(pcx_reader, short_headers) {
    auto r = read(bytes(11, 0)); // word 5 is cut: height 0
    EXPECT_EQ(r.im.height, 0);
    EXPECT_EQ(r.im.width, 1);
    EXPECT_EQ(read(bytes(9, 0)).im.width, 0); // word 4 too: width 0
}

TEST(pcx_reader, header_fields_by_name_and_the_kind_of_picture) {
    bytes h = header(9, 4, 10);
    h[3] = 8, h[65] = 3;
    formats::pcx_header got;
    window w;
    in_memory::read_pcx(h, &w, &got);
    EXPECT_EQ(got.xmax, 9);
    EXPECT_EQ(got.ymax, 4);
    EXPECT_EQ(got.bytes_per_line, 10);
    EXPECT_EQ(got.planes, 3);
    EXPECT_FALSE(formats::is_256_colour(got));
    char kind[80];
    formats::describe_kind(got, kind, sizeof kind);
    EXPECT_STREQ(kind, "a 24-bit PCX (3 planes of 8 bits)");
    struct {
        int bits, planes;
        const char* kind;
    } kinds[] = {{1, 1, "a 1-bit PCX (1 plane of 1 bit)"},
                 {1, 4, "a 4-bit PCX (4 planes of 1 bit)"},
                 {4, 1, "a 4-bit PCX (1 plane of 4 bits)"},
                 {8, 4, "a 32-bit PCX (4 planes of 8 bits)"}};
    for (auto k : kinds) {
        h[3] = static_cast<std::uint8_t>(k.bits), h[65] = static_cast<std::uint8_t>(k.planes);
        in_memory::read_pcx(h, nullptr, &got);
        formats::describe_kind(got, kind, sizeof kind);
        EXPECT_STREQ(kind, k.kind);
        EXPECT_FALSE(formats::is_256_colour(got));
    }
    // A file too short to hold a field says nothing against the picture.
    h[3] = 8, h[65] = 1;
    in_memory::read_pcx(h, nullptr, &got);
    EXPECT_TRUE(formats::is_256_colour(got));
    for (std::size_t len : {0, 3, 4, 65}) {
        bytes cut(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(len));
        if (len > 3) cut[3] = 8;
        in_memory::read_pcx(cut, nullptr, &got);
        EXPECT_TRUE(formats::is_256_colour(got)) << len;
    }
}

TEST(pcx_reader, a_truncated_file_fills_with_255_and_the_last_run_goes_on) {
    // 10x2 with two real pixels: the 18 others are 255, then the run of 63
    // that finished them writes 45 more into rows 2 to 6 of the screen.
    bytes f = header(9, 1);
    f.push_back(0xC2);
    f.push_back(8);
    auto r = read(f);
    EXPECT_EQ(screen_of(r), reference_decode(f));
    EXPECT_EQ(r.screen.bytes[0], 8);
    EXPECT_EQ(r.screen.bytes[2], 255);
    EXPECT_EQ(r.screen.at(6, 4), 255);
    EXPECT_EQ(r.screen.at(6, 5), 0);
    bytes want(20, 255);
    want[0] = want[1] = 8;
    EXPECT_EQ(r.im.pixels, want); // the picture is its own 20 pixels
}

using pcx_reader_code = in_memory::each_pcx_code;
INSTANTIATE_FOR_EACH_PCX_CODE(pcx_reader_code);

TEST_P(pcx_reader_code, agrees_with_the_plain_decoder_on_random_files) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 400; ++round) {
        int w = static_cast<int>(rng() % 40) - 2, h = static_cast<int>(rng() % 30) - 2;
        int bpl = static_cast<int>(rng() % 50) - 2;
        bytes f = header(w - 1, h - 1, bpl);
        int n = static_cast<int>(rng() % 600);
        for (int i = 0; i < n; ++i)
            f.push_back(static_cast<std::uint8_t>(rng() % 3 ? rng() : 192 + rng() % 64));
        if (rng() % 2) f.insert(f.end(), 769, static_cast<std::uint8_t>(rng()));
        auto r = read(f, code());
        ASSERT_EQ(screen_of(r), reference_decode(f))
            << "round " << round << ": " << w << "x" << h << " bpl " << bpl << " " << f.size()
            << " bytes";
        ASSERT_EQ(r.im.pixels, reference::read_pcx_whole({f.data(), f.size()}).pixels)
            << "round " << round;
    }
}

TEST(pcx_reader, a_huge_header_over_a_short_file_fills_the_window_at_once) {
    auto r = read(header(32766, 32766));
    EXPECT_FALSE(picture::kept(r.im));
    EXPECT_TRUE(r.im.pixels.empty()); // nothing allocated for a picture not kept
    for (int o = 0; o < 65536; ++o) ASSERT_EQ(r.screen.bytes[o], 255) << o;
}

TEST_P(pcx_reader_code, large_pictures_are_kept_whole) {
    std::mt19937 rng(77);
    for (auto [w, h] : {std::pair{640, 512}, {64, 1100}, {8192, 3}, {3, 8192}, {400, 100}}) {
        bytes f = header(w - 1, h - 1, w + (w % 2));
        for (int i = 0; i < w * h / 2; ++i)
            f.push_back(static_cast<std::uint8_t>(rng() % 4 ? rng() % 192 : 192 + rng() % 64));
        auto r = read(f, code());
        auto want = reference::read_pcx_whole({f.data(), f.size()});
        ASSERT_EQ(r.im.pixels.size(), static_cast<std::size_t>(w) * h);
        ASSERT_EQ(r.im.pixels, want.pixels) << w << "x" << h;
        ASSERT_EQ(screen_of(r), reference_decode(f)) << w << "x" << h;
    }
}

namespace {

// Codes as pictures are made of, in proportions that change from file to file:
// literals, runs of one (193 and a value, which may itself be 193 or 194),
// runs of two, longer runs of any count from 192 to 255, so that counts fall
// on every byte of a block of 64 and runs end anywhere in it.
bytes random_codes(std::mt19937& rng, std::size_t count) {
    auto below = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
    const unsigned literal = below(8), lone = below(8), pair = below(4), longer = 1 + below(4);
    bytes codes;
    while (codes.size() < count) {
        const unsigned pick = below(literal + lone + pair + longer);
        const auto value = static_cast<std::uint8_t>(rng() % 3 ? rng() : 193 + below(2));
        if (pick < literal) {
            codes.push_back(static_cast<std::uint8_t>(rng() % 192));
            continue;
        }
        const unsigned run = pick < literal + lone          ? 1
                             : pick < literal + lone + pair ? 2
                                                            : below(64);
        codes.push_back(static_cast<std::uint8_t>(192 + run));
        codes.push_back(value);
    }
    return codes;
}

} // namespace

TEST_P(pcx_reader_code, agrees_with_the_plain_decoder_on_long_files) {
    std::mt19937 rng(2024);
    // Rows one after another, padded rows, rows wider than the screen, a row
    // of one pixel; the codes end early (the rest is 255), in time, or late.
    struct {
        int w, h, bpl;
    } shapes[] = {{320, 200, 320}, {317, 61, 320}, {700, 40, 700}, {1, 3000, 1},
                  {64, 64, 72},    {3, 900, 80},   {1000, 9, 1000}};
    for (auto shape : shapes)
        for (int round = 0; round < 12; ++round) {
            const std::size_t pixels = static_cast<std::size_t>(shape.bpl) * shape.h;
            bytes f = file(header(shape.w - 1, shape.h - 1, shape.bpl),
                           random_codes(rng, pixels * (1 + round % 3) / 3));
            if (round % 4 == 3) f.resize(f.size() - 769); // no palette: the codes end the file
            auto r = read(f, code());
            ASSERT_EQ(r.im.pixels, reference::read_pcx_whole({f.data(), f.size()}).pixels)
                << shape.w << "x" << shape.h << " round " << round;
            ASSERT_EQ(screen_of(r), reference_decode(f))
                << shape.w << "x" << shape.h << " round " << round;
        }
}

// A file is read through the stream's buffer a piece at a time: codes cross
// from one piece to the next.
class pcx_reader_file : public in_scratch_folder,
                        public ::testing::WithParamInterface<formats::pcx_code> {};
INSTANTIATE_FOR_EACH_PCX_CODE(pcx_reader_file);

TEST_P(pcx_reader_file, agrees_with_the_plain_decoder_across_the_stream_buffer) {
    if (GetParam() == formats::pcx_code::vector && !formats::has_vector_pcx_code())
        GTEST_SKIP() << "this processor has no AVX2";
    std::mt19937 rng(5);
    for (int round = 0; round < 6; ++round) {
        const int w = 200 + round * 37, h = 150;
        bytes f = file(header(w - 1, h - 1), random_codes(rng, static_cast<std::size_t>(w) * h));
        put("big.pcx", f);
        formats::in_stream s;
        ASSERT_TRUE(formats::open(s, "big.pcx"));
        picture::image im;
        formats::read_pcx(s, im, nullptr, GetParam());
        formats::close(s);
        ASSERT_EQ(im.pixels, reference::read_pcx_whole({f.data(), f.size()}).pixels) << w;
    }
}
