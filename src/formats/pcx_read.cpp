#include "formats/pcx.h"

#include "formats/stream.h"
#include "picture/picture.h"

#include <algorithm>
#include <cstring>

namespace formats {

using picture::picture_height;
using picture::picture_width;

namespace {

// Where the next decoded byte goes. A row is `step` decoded bytes, of which the
// first `stored` are pixels; runs go on across row ends.
struct cursor {
    std::int64_t row = 0;
    std::uint32_t col = 0;
    std::uint32_t step = 1;
    std::uint32_t stored = 1;
};

void emit(cursor& c, std::uint8_t v, std::uint32_t n) {
    while (n > 0) {
        std::uint32_t k = std::min(n, c.step - c.col);
        if (c.col < c.stored) {
            std::uint32_t m = std::min(k, c.stored - c.col);
            if (m == 1)
                picture::pixel(c.row, c.col) = v;
            else
                picture::fill_bytes(picture::offset_of(c.row, c.col), m, v);
        }
        c.col += k;
        n -= k;
        if (c.col == c.step) {
            ++c.row;
            c.col = 0;
        }
    }
}

// Past the end every code byte is 255, a run of 63 pixels of 255, until the
// rows are used up; the last run may write on past the last row.
void fill_to_end(cursor& c) {
    std::int64_t steps = (picture_height - c.row) * c.step - c.col;
    if (c.col < c.stored)
        picture::fill_bytes(picture::offset_of(c.row, c.col), c.stored - c.col, 255);
    picture::fill_rows(c.row + 1, picture_height - c.row - 1, c.stored, 255);
    c.row = picture_height;
    c.col = 0;
    emit(c, 255, static_cast<std::uint32_t>((63 - steps % 63) % 63));
}

// Codes well inside a row, straight from the block: a run writes a whole 16 or
// 64 bytes of its value at once, and the bytes past it are written again by the
// codes that follow, as every pixel of the row still is. Stops short of the
// row's end and the window's; answers how many code bytes it used.
std::size_t decode_inside_row(cursor& c, const std::uint8_t* p, std::size_t len) {
    const std::uint32_t base = picture::offset_of(c.row, 0);
    const std::uint32_t room = std::min<std::uint32_t>(c.stored, platform::vga::memory_size - base);
    std::uint8_t* row = picture::frame_buffer + base;
    std::uint32_t col = c.col;
    std::size_t i = 0;
    // Branches, not arithmetic, move on to the next code: predicted, they let
    // the next code's load start before this one's value is known.
    while (i + 1 < len && col + 17 <= room) {
        const std::uint8_t b = p[i];
        if (b < 192) {
            row[col++] = b;
            i += 1;
            continue;
        }
        const std::uint32_t n = b - 192u;
        const std::uint8_t v = p[i + 1];
        if (n == 1)
            row[col] = v; // a lone pixel of 192 or above: common in noisy pictures
        else if (n <= 16)
            std::memset(row + col, v, 16);
        else if (col + 64 <= room)
            std::memset(row + col, v, 64);
        else
            break;
        col += n;
        i += 2;
    }
    c.col = col;
    return i;
}

void decode(in_stream& s, std::int16_t bytes_per_line) {
    // A negative width would end a row only after 2^32 pixels: decode nothing.
    if (picture_width < 0) return;
    cursor c;
    if (picture_width > 0) {
        // Rows padded to BytesPerLine keep their padding out of the picture.
        c.stored = static_cast<std::uint32_t>(picture_width);
        c.step = std::max<std::uint32_t>(c.stored, std::max<std::int16_t>(bytes_per_line, 0));
    }
    // The code bytes are taken straight from the stream's buffer.
    const std::uint8_t* p = nullptr;
    std::size_t len = 0, i = 0;
    auto more = [&] {
        if (i < len) return true;
        skip(s, len);
        i = 0;
        len = buffered_bytes(s, p);
        return len > 0;
    };
    while (c.row < picture_height) {
        i += decode_inside_row(c, p + i, len - i);
        if (!more()) {
            fill_to_end(c);
            return;
        }
        std::uint8_t b = p[i++];
        if (b < 192) {
            emit(c, b, 1);
            continue;
        }
        // A count as the file's last byte takes 255 from past the end.
        std::uint8_t v = more() ? p[i++] : 255;
        emit(c, v, b - 192u);
    }
}

void read_palette(in_stream& s) {
    seek_from_end(s, 768);
    std::uint8_t pal[768];
    std::size_t got = read_bytes(s, pal, sizeof pal);
    std::uint8_t* tables[3] = {picture::red_table, picture::green_table, picture::blue_table};
    for (std::size_t k = 0; k < 768; ++k) tables[k % 3][256 + k / 3] = k < got ? pal[k] >> 2 : 255;
}

} // namespace

bool read_pcx(const char* name, platform::files::identity* read_from) {
    in_stream s;
    if (!open(s, name)) return false;
    if (read_from) *read_from = s.file.id;
    seek(s, 0);
    std::int16_t header[64];
    for (auto& w : header) w = read_word(s);
    picture_width = static_cast<std::int16_t>(header[4] + 1);
    picture_height = static_cast<std::int16_t>(header[5] + 1);
    decode(s, header[33]);
    read_palette(s);
    close(s);
    return true;
}

} // namespace formats
