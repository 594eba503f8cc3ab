// read_png on any bytes: no crash, no undefined behaviour, memory bounded by
// the picture's own size, and either a reason or a whole picture; an indexed
// one written back by write_png and read again keeps its indices and palette.
// Each input is read as it is and with every chunk's CRC made right, so that
// the search gets past the checks to the library's decoding.
#include "compare.h"
#include "formats/png.h"

#include <vector>
#include <zlib.h>

namespace {

std::uint32_t big_endian(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::vector<std::uint8_t> with_right_crcs(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> f(data, data + size);
    for (std::size_t at = 8; at + 12 <= size;) {
        const std::size_t length = big_endian(&f[at]);
        if (length > size - at - 12) break;
        const uLong crc = crc32(0, &f[at + 4], static_cast<uInt>(length + 4));
        for (std::size_t k = 0; k < 4; ++k)
            f[at + 8 + length + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
        at += length + 12;
    }
    return f;
}

void read_back(const picture::any_image& im) {
    std::vector<std::uint8_t> out;
    formats::out_stream o;
    formats::create_memory(o, out);
    if (!formats::write_png(o, im.indexed, im.indexed.palette, false))
        fuzz::fail("write_png", 0, 1);
    formats::commit(o);
    formats::in_stream s;
    formats::open_memory(s, out.data(), out.size());
    picture::any_image again;
    formats::png_failure failure;
    if (!formats::read_png(s, again, failure)) {
        std::fprintf(stderr, "our own PNG refused: %s\n", failure.reason);
        std::abort();
    }
    if (again.indexed.pixels != im.indexed.pixels) fuzz::fail("indices read back", 0, 1);
    if (std::memcmp(again.indexed.palette, im.indexed.palette, 768) != 0)
        fuzz::fail("palette read back", 0, 1);
}

void check(const std::uint8_t* data, std::size_t size) {
    formats::in_stream s;
    fuzz::open_input(s, data, size);
    picture::any_image im;
    formats::png_failure failure;
    if (!formats::read_png(s, im, failure)) {
        if (!failure.reason[0]) fuzz::fail("a failure without a reason", 0, 1);
        return;
    }
    const int w = im.true_colour ? im.rgba.width : im.indexed.width;
    const int h = im.true_colour ? im.rgba.height : im.indexed.height;
    if (w < 1 || h < 1 || w > picture::max_side || h > picture::max_side) fuzz::fail("size", w, h);
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const std::size_t held = im.true_colour ? im.rgba.rgba.size() / 4 : im.indexed.pixels.size();
    if (held != pixels)
        fuzz::fail("pixels held", static_cast<long>(held), static_cast<long>(pixels));
    if (!im.true_colour) read_back(im);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A picture declaring more pixels than this is passed over: reading one is
    // bounded (by its own size), but would slow the search down.
    if (size >= 24 && static_cast<std::uint64_t>(big_endian(data + 16)) * big_endian(data + 20) >
                          fuzz::largest_kept)
        return 0;
    check(data, size);
    const std::vector<std::uint8_t> fixed = with_right_crcs(data, size);
    check(fixed.data(), fixed.size());
    return 0;
}
