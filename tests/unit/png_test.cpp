/*
 * Checks the PNG writer by reading its files back, and the PNG reader against files built chunk by
 * chunk with png_maker. Indexed pictures must keep their indices, palette and alpha, while the
 * other colour types must arrive as 8-bit RGBA, whatever their depth and whether interlaced or
 * not. The expected pixels are worked out here from the samples, apart from the reader. The last
 * tests change one small valid file in a single way each, and expect either an exact reason for
 * the refusal or an unharmed picture.
 */
#include "formats/png.h"
#include "in_memory.h"
#include "png_maker.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

using fixtures::bytes;
namespace pm = png_maker;

namespace {

// The reason is copied out of the failure record and means something only when ok is false.
struct reading {
    bool ok;
    picture::any_image im;
    std::string reason;
};

// The stream reads from memory, so f has to stay alive until read_png returns.
reading read(const bytes& f) {
    formats::in_stream s;
    formats::open_memory(s, f.data(), f.size());
    reading r;
    formats::png_failure failure;
    r.ok = formats::read_png(s, r.im, failure);
    r.reason = failure.reason;
    return r;
}

// The bytes are returned only after the commit; a refusal by the writer fails the calling test
// here.
bytes write(const picture::image& im, const bytes& palette, bool transparent) {
    bytes out;
    formats::out_stream s;
    formats::create_memory(s, out);
    EXPECT_TRUE(formats::write_png(s, im, palette.data(), transparent));
    formats::commit(s);
    return out;
}

picture::image every_index(int w, int h) {
    bytes pixels(static_cast<std::size_t>(w * h));
    // 7 shares no factor with 256, so any 256 pixels in a row hold each index once; the 1x1
    // picture holds just index 0.
    for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>(k * 7);
    return in_memory::image_of(w, h, pixels);
}

// The library's scaling of a 16-bit sample: the nearest 8-bit value.
std::uint8_t scaled(std::uint16_t v) { return static_cast<std::uint8_t>((v * 255 + 32895) >> 16); }

// A low-depth grey level stretched to 8 bits, as the format means it.
std::uint8_t widened(std::uint16_t v, int depth) {
    // Below 16 bits the top level maps to 255 and the steps are even: at depth 2 the levels are 0,
    // 85, 170 and 255, and at depth 8 the value stays as it is.
    return depth == 16 ? scaled(v) : static_cast<std::uint8_t>(v * 255 / ((1 << depth) - 1));
}

} // namespace

TEST(png_writer, indices_and_palette_come_back_exactly) {
    const bytes palette = fixtures::game_palette_8bit();
    for (auto [w, h] : {std::pair{1, 1}, {37, 23}, {320, 200}, {1, 300}})
        for (bool transparent : {false, true}) {
            const picture::image im = every_index(w, h);
            reading r = read(write(im, palette, transparent));
            ASSERT_TRUE(r.ok) << r.reason;
            EXPECT_FALSE(r.im.true_colour);
            EXPECT_EQ(r.im.indexed.width, w);
            EXPECT_EQ(r.im.indexed.height, h);
            EXPECT_EQ(r.im.indexed.pixels, im.pixels) << w << "x" << h;
            EXPECT_EQ(bytes(r.im.indexed.palette, r.im.indexed.palette + 768), palette);
            // The transparent flag touches index 255 alone; every other entry stays opaque.
            for (int i = 0; i < 256; ++i)
                EXPECT_EQ(r.im.alpha[i], transparent && i == 255 ? 0 : 255) << i;
        }
}

TEST(png_writer, refuses_what_a_png_cannot_hold) {
    const bytes palette(768, 0);
    bytes out;
    formats::out_stream s;
    formats::create_memory(s, out);
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 2}, {8193, 1}})
        EXPECT_FALSE(formats::write_png(s, in_memory::image_of(w, h, {}), palette.data(), false))
            << w << "x" << h;
}

TEST(png_reader, indexed_at_every_depth_keeps_indices_palette_and_alpha) {
    for (int depth : {1, 2, 4, 8})
        for (bool interlaced : {false, true}) {
            // A width of 13 makes rows end inside a byte at depths 1, 2 and 4: at depth 1 a row
            // takes two bytes and leaves three bits unused.
            pm::recipe s{13, 9, pm::indexed, depth, interlaced, {}, {}, {}, {}};
            const int entries = 1 << depth;
            // The k / 13 term shifts the pattern by one on each row, so that rows mixed up by the
            // interlacing would not match.
            for (int k = 0; k < s.width * s.height; ++k)
                s.samples.push_back(static_cast<std::uint16_t>((k * 5 + k / 13) % entries));
            for (int i = 0; i < entries; ++i)
                s.palette.insert(s.palette.end(), {static_cast<std::uint8_t>(i),
                                                   static_cast<std::uint8_t>(255 - i), 77});
            s.entry_alpha = {0, 127, 128};
            // A palette of two entries can carry only two alpha values, so depth 1 drops the 128.
            s.entry_alpha.resize(std::min<std::size_t>(3, static_cast<std::size_t>(entries)));
            reading r = read(pm::make(s));
            ASSERT_TRUE(r.ok) << r.reason;
            ASSERT_FALSE(r.im.true_colour);
            for (std::size_t k = 0; k < s.samples.size(); ++k)
                ASSERT_EQ(r.im.indexed.pixels[k], s.samples[k]) << depth << " " << k;
            // Entries the file doesn't have must come back as black and opaque, and so must the
            // alpha of entries past the short alpha list: at depth 8, entry 3 has its own colour
            // but alpha 255.
            for (int i = 0; i < 256; ++i) {
                const bool has = i < entries;
                EXPECT_EQ(r.im.indexed.palette[3 * i], has ? i : 0);
                EXPECT_EQ(r.im.indexed.palette[3 * i + 2], has ? 77 : 0);
                const auto at = static_cast<std::size_t>(i);
                EXPECT_EQ(r.im.alpha[i], at < s.entry_alpha.size() ? s.entry_alpha[at] : 255);
            }
        }
}

TEST(png_reader, every_other_kind_becomes_rgba) {
    struct kind {
        pm::colour_type type;
        std::vector<int> depths;
    } kinds[] = {{pm::grey, {1, 2, 4, 8, 16}},
                 {pm::rgb, {8, 16}},
                 {pm::grey_alpha, {8, 16}},
                 {pm::rgb_alpha, {8, 16}}};
    std::mt19937 random(14);
    for (const kind& k : kinds)
        for (int depth : k.depths)
            for (bool interlaced : {false, true})
                for (bool keyed : {false, true}) {
                    const bool alpha = k.type == pm::grey_alpha || k.type == pm::rgb_alpha;
                    if (keyed && alpha) continue; // a colour key only without alpha
                    pm::recipe s{11, 7, k.type, depth, interlaced, {}, {}, {}, {}};
                    // At depth 16 top is 65535, so samples cover the full range of their type.
                    const int n = pm::channels(k.type), top = (1 << depth) - 1;
                    for (int j = 0; j < s.width * s.height * n; ++j)
                        s.samples.push_back(static_cast<std::uint16_t>(random() % (top + 1)));
                    // The key is the first pixel's own colour, so at least one pixel has to turn
                    // transparent. Types with alpha were skipped above, leaving one channel or
                    // three.
                    if (keyed)
                        s.key.assign(s.samples.begin(), s.samples.begin() + (n == 1 ? 1 : 3));
                    reading r = read(pm::make(s));
                    ASSERT_TRUE(r.ok) << r.reason;
                    ASSERT_TRUE(r.im.true_colour);
                    ASSERT_EQ(r.im.rgba.width, 11);
                    ASSERT_EQ(r.im.rgba.height, 7);
                    for (int p = 0; p < s.width * s.height; ++p) {
                        const std::uint16_t* in = s.samples.data() + p * n;
                        const bool colour = n >= 3;
                        // The key is compared with the samples at their full depth: two 16-bit
                        // colours that become the same 8-bit colour are still different here.
                        const bool is_key = keyed && std::equal(s.key.begin(), s.key.end(), in);
                        // Grey repeats its one level in red, green and blue. Alpha is the last
                        // sample where the type has one; otherwise it is 0 for the key colour and
                        // 255 for the rest.
                        const std::uint8_t want[4] = {
                            widened(in[0], depth), widened(in[colour ? 1 : 0], depth),
                            widened(in[colour ? 2 : 0], depth),
                            alpha ? widened(in[n - 1], depth)
                                  : static_cast<std::uint8_t>(is_key ? 0 : 255)};
                        for (int c = 0; c < 4; ++c)
                            ASSERT_EQ(r.im.rgba.rgba[4 * static_cast<std::size_t>(p) + c], want[c])
                                << "type " << k.type << " depth " << depth << " interlaced "
                                << interlaced << " pixel " << p << " channel " << c;
                    }
                }
}

TEST(png_reader, scales_sixteen_bits_to_the_nearest_eight) {
    // Every 16-bit value once: the library's usual scaling, never a cut to the high byte.
    pm::recipe s{256, 256, pm::grey, 16, false, {}, {}, {}, {}};
    // The value 255 tells rounding from cutting: 255 * 255 / 65535 is about 0.99 and gives 1,
    // while its high byte is 0.
    for (int v = 0; v < 65536; ++v) s.samples.push_back(static_cast<std::uint16_t>(v));
    reading r = read(pm::make(s));
    ASSERT_TRUE(r.ok) << r.reason;
    for (int v = 0; v < 65536; ++v)
        ASSERT_EQ(r.im.rgba.rgba[4 * static_cast<std::size_t>(v)],
                  static_cast<int>(std::lround(v * 255.0 / 65535.0)))
            << v;
}

namespace {

// A small valid file, its chunks one after another.
bytes small_file(const bytes& idat_data, std::uint32_t w = 4, std::uint32_t h = 2) {
    // The size in IHDR and the image data are given separately, so a caller can make them disagree
    // while every CRC stays right.
    bytes f = pm::signature();
    for (const bytes& c : {pm::chunk("IHDR", pm::ihdr(w, h, 8, pm::grey)),
                           pm::chunk("IDAT", idat_data), pm::chunk("IEND", {})})
        f.insert(f.end(), c.begin(), c.end());
    return f;
}

// Each row is one filter byte, 0 for no filter, and then w grey bytes: a 4x2 picture takes 10
// bytes before compression.
bytes rows_of(std::uint32_t w, std::uint32_t h) { return bytes((w + 1) * h, 0); }

bytes with_chunk_after_ihdr(const bytes& c) {
    bytes f = small_file(pm::deflate(rows_of(4, 2)));
    // The signature is 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, CRC 4), so the
    // next chunk starts at 33.
    f.insert(f.begin() + 33, c.begin(), c.end());
    return f;
}

// Works on its own copy, so the good file can serve for case after case.
bytes flip(bytes f, std::size_t at) {
    f[at] ^= 1;
    return f;
}

bytes cut(bytes f, std::size_t n) {
    f.resize(n);
    return f;
}

} // namespace

TEST(png_reader, refuses_hostile_files_with_a_reason) {
    const bytes good = small_file(pm::deflate(rows_of(4, 2)));
    // The unchanged file has to read first, or the refusals below could come from something other
    // than their one change.
    ASSERT_TRUE(read(good).ok) << read(good).reason;
    // IEND has no data and is 12 bytes long, so iend - 1 is the last byte of the CRC of IDAT. In
    // the tEXt case the chunk's three data bytes are at 41 to 43 and its CRC starts at 44.
    const std::size_t idat = 33, iend = good.size() - 12;
    bytes extra = rows_of(4, 2);
    // 1010 bytes where the picture needs 10.
    extra.resize(extra.size() + 1000, 0);
    struct {
        const char* what;
        bytes file;
        const char* reason;
    } cases[] = {
        {"empty", {}, "not a PNG file"},
        {"a PCX", fixtures::pcx_file(fixtures::sprite(), fixtures::game_palette_8bit()),
         "not a PNG file"},
        {"cut in the signature", cut(good, 5), "not a PNG file"},
        {"cut after the signature", cut(good, 8), "the file is cut short"},
        {"cut in IHDR", cut(good, 20), "the file is cut short"},
        {"cut before IDAT", cut(good, idat), "the file is cut short"},
        {"cut in IDAT", cut(good, idat + 12), "the file is cut short"},
        {"cut before IEND", cut(good, iend), "the file is cut short"},
        {"cut in IEND's CRC", cut(good, good.size() - 2), "the file is cut short"},
        {"bad CRC in IHDR", flip(good, 30), "a damaged PNG (IHDR: CRC error)"},
        {"bad CRC in IDAT", flip(good, iend - 1), "a damaged PNG (IDAT: CRC error)"},
        {"bad CRC in IEND", flip(good, good.size() - 1), "a damaged PNG (IEND: CRC error)"},
        {"bad CRC in a skipped chunk",
         flip(with_chunk_after_ihdr(pm::chunk("tEXt", {'a', 0, 'b'})), 44),
         "a damaged PNG (tEXt: CRC error)"},
        {"too wide", small_file(pm::deflate(rows_of(8193, 1)), 8193, 1),
         "a picture of 8193 x 1 is too large to convert (the limit is 8192 x 8192)"},
        {"huge", small_file(pm::deflate(rows_of(4, 2)), 100000, 100000),
         "a picture of 100000 x 100000 is too large to convert (the limit is 8192 x 8192)"},
        {"too little data", small_file(pm::deflate(rows_of(4, 1))),
         "a damaged PNG (Not enough image data)"},
        {"extra data after the picture", small_file(pm::deflate(extra)),
         "a damaged PNG (IDAT: Too much image data)"},
        {"a zlib bomb", small_file(pm::deflate_zeros(std::size_t{1} << 24)),
         "a damaged PNG (IDAT: Too much image data)"},
        {"zero width", small_file(pm::deflate(rows_of(4, 2)), 0, 2),
         "a damaged PNG (Image width is zero in IHDR)"},
    };
    for (auto& c : cases) {
        reading r = read(c.file);
        EXPECT_FALSE(r.ok) << c.what;
        // The whole text is compared, so a file refused for another reason than its own fails too,
        // and a change of wording in the reader has to be made here as well.
        EXPECT_EQ(r.reason, c.reason) << c.what;
    }
}

TEST(png_reader, skips_ancillary_chunks_unread) {
    // A compressed text chunk that inflates to 16 MB: never inflated.
    bytes text{'b', 'o', 'm', 'b', 0, 0};
    const bytes bomb = pm::deflate_zeros(std::size_t{1} << 24);
    // The chunk is well formed: the keyword "bomb" and its closing zero, a zero for the
    // compression method, then the compressed text. The picture behind it must therefore still be
    // read.
    text.insert(text.end(), bomb.begin(), bomb.end());
    reading r = read(with_chunk_after_ihdr(pm::chunk("zTXt", text)));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.im.rgba.width, 4);
}
