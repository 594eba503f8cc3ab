/*
 * Makes PNG data in two ways. A recipe goes through libpng, which calls back into append to
 * collect a whole file in a vector; the separate pieces (signature, chunk, IHDR data, zlib
 * streams) are built by hand for a caller to join, and their values are not checked against each
 * other. A libpng error on the first way ends the program.
 */
#include "png_maker.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace png_maker {

namespace {

void put32(bytes& b, std::uint32_t v) {
    for (int k = 3; k >= 0; --k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// Samples packed as the format stores them: below 8 bits the first in the
// high bits, 16 bits most significant byte first.
bytes pack_row(const recipe& s, int y) {
    const int n = s.width * channels(s.type);
    // The samples must cover the whole picture: their number is not checked against width, height
    // and channels.
    const std::uint16_t* in =
        s.samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(n);
    bytes row;
    if (s.depth == 16) {
        for (int k = 0; k < n; ++k) {
            row.push_back(static_cast<std::uint8_t>(in[k] >> 8));
            row.push_back(static_cast<std::uint8_t>(in[k]));
        }
        return row;
    }
    row.assign(static_cast<std::size_t>((n * s.depth + 7) / 8), 0);
    for (int k = 0; k < n; ++k) {
        const int bit = k * s.depth;
        // The row starts zeroed because samples are ORed in. At depth 4, sample 1 starts at bit 4
        // and shifts by 8 - 4 - 4 = 0, into the low half. A sample of 2^depth or more would spill
        // into its neighbour's bits.
        row[static_cast<std::size_t>(bit / 8)] |=
            static_cast<std::uint8_t>(in[k] << (8 - s.depth - bit % 8));
    }
    return row;
}

// Test data that can't be made is a fault of the test itself.
[[noreturn]] void fail(png_structp, png_const_charp message) {
    std::fprintf(stderr, "png_maker: %s\n", message);
    // libpng's error handler must not return to it, and make sets no jump to land on.
    std::abort();
}
void append(png_structp png, png_bytep data, std::size_t n) {
    auto* out = static_cast<bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// With a null flush function libpng would use its own, which takes the io pointer for a FILE, and
// here it is a vector.
void no_flush(png_structp) {}

void set_transparency(png_structp png, png_infop info, const recipe& s) {
    if (!s.entry_alpha.empty())
        png_set_tRNS(png, info, s.entry_alpha.data(), static_cast<int>(s.entry_alpha.size()),
                     nullptr);
    // The key's length follows the type: one value for grey, while any other type reads three.
    if (s.key.empty()) return;
    png_color_16 key{};
    if (s.type == grey)
        key.gray = s.key[0];
    else
        key = {0, s.key[0], s.key[1], s.key[2], 0};
    png_set_tRNS(png, info, nullptr, 0, &key);
}

} // namespace

int channels(colour_type t) {
    switch (t) {
    case rgb:
        return 3;
    case grey_alpha:
        return 2;
    case rgb_alpha:
        return 4;
    default:
        return 1;
    }
}

bytes make(const recipe& s) {
    bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height),
                 s.depth, s.type, s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    // Testing i + 2 drops an incomplete last entry: 7 bytes give two colours.
    for (std::size_t i = 0; i + 2 < s.palette.size(); i += 3)
        entries.push_back({s.palette[i], s.palette[i + 1], s.palette[i + 2]});
    if (!entries.empty()) png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    set_transparency(png, info, s);
    // Size, palette and transparency have to be set by now, as this writes the chunks that precede
    // the pixels.
    png_write_info(png, info);
    std::vector<bytes> rows;
    std::vector<png_bytep> pointers;
    for (int y = 0; y < s.height; ++y) rows.push_back(pack_row(s, y));
    for (auto& r : rows) pointers.push_back(r.data());
    // libpng takes all the rows at once, since an interlaced picture goes over them in several
    // passes; `rows` has to stay alive until then.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bytes chunk(const std::string& type, const bytes& data) {
    bytes c;
    put32(c, static_cast<std::uint32_t>(data.size()));
    c.insert(c.end(), type.begin(), type.end());
    c.insert(c.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length. Four bytes of type are read here,
    // while all of it was written above, so it must be exactly four characters.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    // An empty vector may give a null pointer, for which crc32 returns its starting value and
    // would lose the type's part.
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    put32(c, static_cast<std::uint32_t>(crc));
    return c;
}

bytes signature() { return {137, 80, 78, 71, 13, 10, 26, 10}; }

bytes ihdr(std::uint32_t width, std::uint32_t height, int depth, colour_type type) {
    bytes d;
    put32(d, width);
    put32(d, height);
    d.insert(d.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(type), 0, 0, 0});
    return d;
}

bytes deflate(const bytes& data) {
    // `size` goes in as the room for the worst case and comes back as the length used, to which
    // out is then cut.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

bytes deflate_zeros(std::size_t n) {
    z_stream z{};
    deflateInit(&z, 1);
    const bytes zeros(1 << 16, 0);
    bytes out, buffer(1 << 16);
    int flush = Z_NO_FLUSH;
    while (true) {
        // The same block of zeros is handed over again and again: n = 100000 goes in as 65536 and
        // 34464. Z_FINISH is set along with the last part, or at once when n is 0, and from then
        // on the loop just drains the output until the stream ends.
        if (z.avail_in == 0 && flush == Z_NO_FLUSH) {
            const std::size_t k = std::min(n, zeros.size());
            z.next_in = const_cast<Bytef*>(zeros.data());
            z.avail_in = static_cast<uInt>(k);
            n -= k;
            if (n == 0) flush = Z_FINISH;
        }
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        const int ret = ::deflate(&z, flush);
        // next_out stands just past the last byte written, so this takes what the call produced
        // and not the whole buffer.
        out.insert(out.end(), buffer.data(), z.next_out);
        if (ret == Z_STREAM_END) break;
    }
    deflateEnd(&z);
    return out;
}

bytes one_colour(int width, int height, std::uint16_t level) {
    recipe r;
    r.width = width;
    r.height = height;
    // The recipe's default depth of 8 applies, so pack_row keeps the low byte of level: 300 would
    // come out as 44. The product is an int and must fit one.
    r.samples.assign(static_cast<std::size_t>(width * height * 3), level);
    return make(r);
}

} // namespace png_maker
