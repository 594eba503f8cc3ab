#include "formats/pcx.h"
#include "formats/pcx_vector.h"

#include <cstring>
#include <vector>

namespace formats {

namespace {

// Each row is coded on its own: runs stop at the row's end and hold at most 63.
// The row has one byte more, unlike its last pixel, so that a run stops there
// without a bounds test. Answers the length of the code in out, which has room
// for two bytes a pixel.
std::size_t code_row(const std::uint8_t* row, int width, std::uint8_t* out) {
    std::uint8_t* o = out;
    int x = 0;
    while (x < width) {
        const std::uint8_t v = row[x];
        if (row[x + 1] != v) {
            // A run of one, the commonest in noisy pictures: v, or 193 and v.
            const bool high = v >= 192;
            o[0] = 193;
            o[high] = v;
            o += 1 + high;
            ++x;
            continue;
        }
        int n = 2;
        while (row[x + n] == v && n < 63) ++n;
        *o++ = static_cast<std::uint8_t>(192 + n);
        *o++ = v;
        x += n;
    }
    return static_cast<std::size_t>(o - out);
}

void put_header(out_stream& s, const picture::image& im, const pcx_template& t) {
    std::uint8_t h[128];
    std::memcpy(h, t.header, sizeof h);
    auto set = [&h](int at, std::int16_t w) {
        h[at] = static_cast<std::uint8_t>(w & 0xFF);
        h[at + 1] = static_cast<std::uint8_t>((w >> 8) & 0xFF);
    };
    // Xmax, Ymax and BytesPerLine are the picture's, whatever the template holds.
    set(8, static_cast<std::int16_t>(im.width - 1));
    set(10, static_cast<std::int16_t>(im.height - 1));
    set(66, im.width);
    put_bytes(s, h, sizeof h);
}

} // namespace

bool read_header_template(in_stream& s, std::uint8_t* header) {
    seek(s, 0);
    return read_bytes(s, header, 128) == 128;
}

bool write_pcx(out_stream& s, const picture::image& im, const pcx_template& t) {
    return write_pcx(s, im, t, fastest_pcx_code());
}

bool write_pcx(out_stream& s, const picture::image& im, const pcx_template& t, pcx_code c) {
    // A side of 0 or less would be stored as 65536 or more, which no reader takes.
    if (!picture::kept(im) || im.width < 1 || im.height < 1) return false;
    put_header(s, im, t);
    const bool vector = c == pcx_code::vector && has_vector_pcx_code();
    const auto width = static_cast<std::size_t>(im.width);
    // Room for either coder: the vector one reads and writes a little past the row.
    std::vector<std::uint8_t> row(width + 1 + pcx_vector::row_slack),
        code(2 * width + pcx_vector::out_slack);
    for (int y = 0; y < im.height; ++y) {
        std::memcpy(row.data(), im.pixels.data() + static_cast<std::size_t>(y) * width, width);
        row[width] = static_cast<std::uint8_t>(~row[width - 1]);
        put_bytes(s, code.data(),
                  vector ? pcx_vector::code_row(row.data(), im.width, code.data())
                         : code_row(row.data(), im.width, code.data()));
    }
    put_byte(s, 12);
    put_bytes(s, t.palette, sizeof t.palette);
    return true;
}

} // namespace formats
