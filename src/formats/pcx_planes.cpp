#include "formats/pcx_planes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace formats {

namespace {

// The decoded bytes one after another, as the 256-colour decoder has them: a
// run goes on across the end of a plane's row and of a scanline. A code byte
// wanted past the end of the stream makes the file cut short; the bytes are
// then 255 (a run of 63 bytes of 255), as the 256-colour decoder has them.
struct run_decoder {
    in_stream& s;
    std::uint8_t value = 0;
    unsigned left = 0;
    bool cut_short = false;

    std::uint8_t code_byte() {
        if (at_end(s)) cut_short = true;
        return read_byte(s);
    }

    void next(std::uint8_t* out, std::size_t n) {
        for (std::size_t k = 0; k < n;) {
            if (left == 0) {
                const std::uint8_t b = code_byte();
                left = b < 192 ? 1 : b - 192u;
                value = b < 192 ? b : code_byte();
                continue;
            }
            const std::size_t take = std::min<std::size_t>(left, n - k);
            std::memset(out + k, value, take);
            k += take;
            left -= static_cast<unsigned>(take);
        }
    }
};

// The most decoded bytes that n code bytes can give: a run of two bytes gives
// at most 63, a lone byte one.
std::uint64_t most_decoded(std::int64_t n) {
    const auto bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
    return bytes / 2 * 63 + bytes % 2;
}

// One scanline of planes, each step bytes, into pixels of the picture.
void unpack_rgba(const std::uint8_t* line, std::size_t step, int planes, int width,
                 std::uint8_t* out) {
    for (int x = 0; x < width; ++x, out += 4) {
        for (std::size_t c = 0; c < 3; ++c) out[c] = line[c * step + static_cast<std::size_t>(x)];
        out[3] = planes == 4 ? line[3 * step + static_cast<std::size_t>(x)] : 255;
    }
}

// Planes of 1 bit, the first the lowest bit of the index; or one plane of 4
// bits, two pixels a byte, the first in the high half.
void unpack_indices(const std::uint8_t* line, std::size_t step, int bits, int planes, int width,
                    std::uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        int index = 0;
        if (bits == 4)
            index = line[x >> 1] >> (x & 1 ? 0 : 4) & 15;
        else
            for (int p = 0; p < planes; ++p)
                index |=
                    (line[static_cast<std::size_t>(p) * step + static_cast<std::size_t>(x >> 3)] >>
                         (7 - (x & 7)) &
                     1)
                    << p;
        out[x] = static_cast<std::uint8_t>(index);
    }
}

void header_colours(const pcx_header& h, picture::image& im) {
    std::memset(im.palette, 0, sizeof im.palette);
    if (h.bits_per_pixel == 1 && h.planes == 1)
        std::memset(im.palette + 3, 255, 3); // black and white
    else
        std::memcpy(im.palette, h.colormap, sizeof h.colormap);
    im.has_palette = true;
}

// Whether the picture is kept with pixels: both sides 1 to max_side.
bool has_pixels(std::int16_t width, std::int16_t height) {
    return width > 0 && height > 0 && width <= picture::max_side && height <= picture::max_side;
}

void make_room(const pcx_header& h, std::int16_t width, std::int16_t height, bool true_colour,
               picture::any_image& out) {
    out.true_colour = true_colour;
    if (true_colour) {
        picture::resize(out.rgba, width, height);
    } else {
        picture::resize(out.indexed, width, height);
        header_colours(h, out.indexed);
    }
}

// False when the file is cut short: it ends before the picture does.
bool read_planes(in_stream& s, const pcx_header& h, picture::any_image& out) {
    const auto width = static_cast<std::int16_t>(h.xmax + 1);
    const auto height = static_cast<std::int16_t>(h.ymax + 1);
    const int bits = h.bits_per_pixel, planes = h.planes;
    // No pixels kept (a side zero, negative or over the limit): nothing to decode.
    if (!has_pixels(width, height)) {
        make_room(h, width, height, bits == 8, out);
        return true;
    }
    // Rows padded to BytesPerLine keep their padding out of the picture.
    const std::size_t step = std::max<std::size_t>(
        static_cast<std::size_t>(std::max<std::int16_t>(h.bytes_per_line, 0)),
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 7) / 8);
    std::vector<std::uint8_t> line(step * static_cast<std::size_t>(planes));
    // A file too short to give every row is cut short before its picture is
    // made: so a header alone can't claim the memory of the picture it declares.
    if (most_decoded(s.size - 128) < line.size() * static_cast<std::uint64_t>(height)) {
        make_room(h, 0, 0, bits == 8, out);
        return false;
    }
    make_room(h, width, height, bits == 8, out);
    seek(s, 128);
    run_decoder d{s};
    for (int y = 0; y < height; ++y) {
        d.next(line.data(), line.size());
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        if (out.true_colour)
            unpack_rgba(line.data(), step, planes, width, out.rgba.rgba.data() + 4 * row);
        else
            unpack_indices(line.data(), step, bits, planes, width, out.indexed.pixels.data() + row);
    }
    return !d.cut_short;
}

} // namespace

bool is_readable_kind(const pcx_header& h) {
    if (is_256_colour(h)) return true;
    const int bits = h.bits_per_pixel, planes = h.planes;
    return (bits == 8 && (planes == 3 || planes == 4)) ||
           (bits == 1 && planes >= 1 && planes <= 4) || (bits == 4 && planes == 1);
}

pcx_header read_any_pcx(in_stream& s, picture::any_image& out, bool& cut_short) {
    out.true_colour = false;
    cut_short = false;
    std::memset(out.alpha, 255, sizeof out.alpha);
    const pcx_header h = read_pcx_header(s);
    if (is_256_colour(h)) return read_pcx(s, out.indexed);
    if (is_readable_kind(h)) cut_short = !read_planes(s, h, out);
    return h;
}

} // namespace formats
