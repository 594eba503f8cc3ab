/*
 * Checks the reading of PCX files whose pixels are spread over planes or packed several to a byte.
 * make builds a random picture twice over, as a coded file and as the values its pixels should
 * read as; read decodes the file from memory, and the tests compare the two. Files written out by
 * hand cover what random ones can't: runs that cross from plane to plane, kinds and sizes that are
 * refused, and files that end too soon.
 */
#include "formats/pcx_planes.h"
#include "in_memory.h"

#include <gtest/gtest.h>
#include <random>

using fixtures::bytes;

namespace {

bytes header(int bits, int planes, int width, int height, int bytes_per_line) {
    bytes h = fixtures::header_template();
    h[3] = static_cast<std::uint8_t>(bits);
    h[65] = static_cast<std::uint8_t>(planes);
    // The words hold the last column and row, not the size: a width of 70 is stored as 69.
    fixtures::put_word(h, 8, width - 1);
    fixtures::put_word(h, 10, height - 1);
    fixtures::put_word(h, 66, bytes_per_line);
    // Each byte differs from the others (1, 6, 11 up to 236), so a colour read from the wrong
    // place shows.
    for (int k = 0; k < 48; ++k)
        h[16 + k] = static_cast<std::uint8_t>(k * 5 + 1); // the 16-colour map
    return h;
}

// A picture of the kind: per pixel its index (or its RGBA), and the file.
struct made {
    bytes file;
    std::vector<std::uint32_t> want; // index, or r | g << 8 | b << 16 | a << 24
};

// padding is the number of spare bytes after each plane's row; they stay 0 and have no entry in
// want.
made make(int bits, int planes, int width, int height, int padding, std::mt19937& random) {
    // Bytes to a plane's row: 13 pixels of 1 bit need 2, and with a padding of 1 the step is 3.
    const int step = (width * bits + 7) / 8 + padding;
    made m{header(bits, planes, width, height, step), {}};
    for (int y = 0; y < height; ++y) {
        // Starts as zeros for every row, since the packed kinds below only set bits.
        std::vector<bytes> rows(static_cast<std::size_t>(planes),
                                bytes(static_cast<std::size_t>(step), 0));
        for (int x = 0; x < width; ++x) {
            // Runs as well as changes, so both kinds of code are read.
            const std::uint32_t v = x % 7 < 3 ? 0x80402010u : static_cast<std::uint32_t>(random());
            if (bits == 8) {
                std::uint32_t px = 0;
                for (int p = 0; p < planes; ++p) {
                    // Plane p takes byte p of v. The repeated value has four different bytes, so
                    // planes read in the wrong order show even in a run.
                    const auto c = static_cast<std::uint8_t>(v >> (8 * p));
                    rows[static_cast<std::size_t>(p)][static_cast<std::size_t>(x)] = c;
                    px |= static_cast<std::uint32_t>(c) << (8 * p);
                }
                // Three planes carry no alpha, and the pixel is expected opaque.
                m.want.push_back(planes == 3 ? px | 0xFF000000u : px);
                continue;
            }
            const std::uint32_t index = v % (1u << (bits * planes));
            // Two pixels to a byte, the left one in the high half.
            if (bits == 4) {
                rows[0][static_cast<std::size_t>(x / 2)] |=
                    static_cast<std::uint8_t>(index << (x % 2 ? 0 : 4));
            } else {
                // Plane p holds bit p of the index, the leftmost pixel in the top bit: index 5 at
                // x = 2 sets bit 5 of the first byte in planes 0 and 2.
                for (int p = 0; p < planes; ++p)
                    rows[static_cast<std::size_t>(p)][static_cast<std::size_t>(x / 8)] |=
                        static_cast<std::uint8_t>((index >> p & 1) << (7 - x % 8));
            }
            m.want.push_back(index);
        }
        // Each plane's row coded on its own, as the writers of these kinds do.
        for (const bytes& r : rows)
            fixtures::code_row(m.file, r.data(), static_cast<int>(r.size()));
    }
    return m;
}

// Hands back the header and the cut-short flag only to a caller that gives a place for them.
picture::any_image read(const bytes& f, formats::pcx_header* h = nullptr,
                        bool* cut_short = nullptr) {
    formats::in_stream s;
    formats::open_memory(s, f.data(), f.size());
    picture::any_image im;
    bool cut = false;
    formats::pcx_header got = formats::read_any_pcx(s, im, cut);
    if (h) *h = got;
    if (cut_short) *cut_short = cut;
    return im;
}

// Packs a pixel as want does, red lowest. Alpha is widened before its shift because 255 << 24
// doesn't fit a signed int.
std::uint32_t rgba_at(const picture::rgba_image& im, std::size_t k) {
    const std::uint8_t* p = im.rgba.data() + 4 * k;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

TEST(pcx_planes, every_kind_read_pixel_for_pixel) {
    struct {
        int bits, planes;
    } kinds[] = {{8, 3}, {8, 4}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {4, 1}};
    std::mt19937 random(3);
    // Widths 13 and 70 end inside a byte in the 1-bit kinds (70 pixels fill 8 bytes and 6 bits),
    // so the bits left over must not turn into pixels, nor the padding after them.
    for (auto k : kinds)
        for (auto [w, h] : {std::pair{1, 1}, {13, 5}, {70, 3}})
            for (int padding : {0, 1, 3}) {
                const made m = make(k.bits, k.planes, w, h, padding, random);
                formats::pcx_header hd;
                const picture::any_image im = read(m.file, &hd);
                SCOPED_TRACE(::testing::Message() << "kind " << k.bits << "x" << k.planes << " "
                                                  << w << "x" << h << " padding " << padding);
                ASSERT_TRUE(formats::is_readable_kind(hd));
                ASSERT_EQ(im.true_colour, k.bits == 8);
                for (std::size_t p = 0; p < m.want.size(); ++p) {
                    const std::uint32_t got =
                        im.true_colour ? rgba_at(im.rgba, p) : im.indexed.pixels[p];
                    ASSERT_EQ(got, m.want[p]) << "pixel " << p;
                }
                if (!im.true_colour) {
                    ASSERT_EQ(im.indexed.width, w);
                    EXPECT_TRUE(im.indexed.has_palette);
                }
            }
}

TEST(pcx_planes, colours_of_the_header_or_black_and_white) {
    std::mt19937 random(4);
    picture::any_image im = read(make(1, 1, 8, 1, 0, random).file);
    // The header's map starts 1, 6, 11, yet a single plane of 1 bit has to come out black and
    // white.
    EXPECT_EQ(bytes(im.indexed.palette, im.indexed.palette + 6), (bytes{0, 0, 0, 255, 255, 255}));
    im = read(make(4, 1, 8, 1, 0, random).file);
    for (int k = 0; k < 48; ++k) EXPECT_EQ(im.indexed.palette[k], k * 5 + 1);
    // Byte 48 is the first level of colour 16, past the map's 16 colours.
    EXPECT_EQ(im.indexed.palette[48], 0);
}

TEST(pcx_planes, runs_cross_plane_rows_and_the_end_reads_as_255) {
    // 2 x 2, three planes: a run of 4 covers red and green of row 0, one of 3
    // the last blue of row 0 and the red of row 1; the file ends in green.
    bytes f = header(8, 3, 2, 2, 2);
    // Decodes to 10 10 10 10 20 30 30 30 40, which is 9 of the 12 bytes. Row 0 is red 10 10, green
    // 10 10, blue 20 30; row 1 is red 30 30, green 40, and the three bytes missing read as 255.
    f.insert(f.end(), {0xC4, 10, 20, 0xC3, 30, 40});
    picture::any_image im = read(f);
    ASSERT_TRUE(im.true_colour);
    EXPECT_EQ(rgba_at(im.rgba, 0), 10u | 10 << 8 | 20 << 16 | 0xFFu << 24);
    EXPECT_EQ(rgba_at(im.rgba, 1), 10u | 10 << 8 | 30 << 16 | 0xFFu << 24);
    EXPECT_EQ(rgba_at(im.rgba, 2), 30u | 40 << 8 | 255 << 16 | 0xFFu << 24);
    EXPECT_EQ(rgba_at(im.rgba, 3), 30u | 255 << 8 | 255 << 16 | 0xFFu << 24);
}

TEST(pcx_planes, other_kinds_and_sizes) {
    formats::pcx_header h;
    // 256 colours: read_pcx's reading.
    const fixtures::image sprite = fixtures::sprite();
    const bytes pcx = fixtures::pcx_file(sprite, fixtures::game_palette_8bit());
    picture::any_image im = read(pcx, &h);
    EXPECT_FALSE(im.true_colour);
    EXPECT_EQ(im.indexed.pixels, in_memory::read_pcx(pcx).pixels);
    // 2 bits, 8 bits in 2 planes: not read.
    for (auto [bits, planes] : {std::pair{2, 1}, {8, 2}, {4, 2}, {1, 5}}) {
        // The file is a header alone; the kind is refused from its two fields, and neither picture
        // gets pixels.
        im = read(header(bits, planes, 4, 4, 4), &h);
        EXPECT_FALSE(formats::is_readable_kind(h)) << bits << "x" << planes;
        EXPECT_TRUE(im.indexed.pixels.empty() && im.rgba.rgba.empty());
    }
    // Too large, zero and negative sizes keep no pixels.
    for (auto [w, hh] : {std::pair{8193, 2}, {0, 2}, {2, -5}}) {
        im = read(header(8, 3, w, hh, 4));
        EXPECT_TRUE(im.rgba.rgba.empty()) << w << "x" << hh;
        // The width is still reported, so it is the pixels, not the size, that tell whether a
        // picture was kept.
        EXPECT_EQ(im.rgba.width, static_cast<std::int16_t>(w));
    }
}

TEST(pcx_planes, a_file_that_ends_before_its_picture_is_cut_short) {
    struct {
        int bits, planes;
    } kinds[] = {{8, 3}, {8, 4}, {1, 1}, {1, 4}, {4, 1}};
    std::mt19937 random(5);
    for (auto k : kinds) {
        SCOPED_TRACE(::testing::Message() << "kind " << k.bits << "x" << k.planes);
        const bytes whole = make(k.bits, k.planes, 70, 3, 1, random).file;
        bool cut_short = true;
        read(whole, nullptr, &cut_short);
        EXPECT_FALSE(cut_short) << "whole";
        // The last code byte gone.
        read(bytes(whole.begin(), whole.end() - 1), nullptr, &cut_short);
        // Each row was coded with one byte of padding, so what is lost here takes in padding, and
        // that alone counts as cut short.
        EXPECT_TRUE(cut_short) << "the last byte gone";
        // 8 x 1: a run of every decoded byte but the last, then a count whose
        // value would be past the end.
        const int decoded = k.planes * ((8 * k.bits + 7) / 8);
        bytes f = header(k.bits, k.planes, 8, 1, (8 * k.bits + 7) / 8);
        // A count byte is 192 plus the count, so 191 + decoded covers all but one: 3 planes of 8
        // bits decode to 24 bytes, and 215 is a run of 23. A single decoded byte has nothing
        // before it, and 192 would be a run of none.
        if (decoded > 1) f.insert(f.end(), {static_cast<std::uint8_t>(191 + decoded), 5});
        // A count of 1 with no value after it.
        f.push_back(0xC1);
        read(f, nullptr, &cut_short);
        EXPECT_TRUE(cut_short) << "a count as the last byte";
        // A header alone of the largest picture: nothing kept for it.
        const picture::any_image im = read(
            header(k.bits, k.planes, 8192, 8192, (8192 * k.bits + 7) / 8), nullptr, &cut_short);
        // At 4 bytes a pixel this size would take 268435456 bytes, all for a file of one header.
        EXPECT_TRUE(cut_short);
        EXPECT_TRUE(im.rgba.rgba.empty() && im.indexed.pixels.empty());
    }
    // 256 colours keep the menu's rule: the rest of the picture is 255.
    bool cut_short = true;
    // One plane of 8 bits goes by another rule than the kinds above: with no codes at all, its 8
    // pixels are filled and the file isn't called cut short.
    const picture::any_image im = read(header(8, 1, 4, 2, 4), nullptr, &cut_short);
    EXPECT_FALSE(cut_short);
    EXPECT_EQ(im.indexed.pixels, bytes(8, 255));
}
