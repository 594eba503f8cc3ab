#include "formats/palette.h"
#include "formats/pcx.h"
#include "formats/pcx_vector.h"
#include "picture/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace formats {

namespace {

// Where the next decoded byte goes. A row is `step` decoded bytes, of which the
// first `stored` are pixels; runs go on across row ends.
struct cursor {
    std::int64_t row = 0;
    std::uint32_t col = 0;
    std::uint32_t step = 1;
    std::uint32_t stored = 1;
};

// The whole picture: rows of `width` pixels; what a run writes past the last
// row is not the picture's.
struct image_target {
    std::uint8_t* pixels;
    std::uint32_t width;
    std::int64_t height;

    std::uint8_t* row_at(std::int64_t row, std::uint32_t& room) const {
        room = row < height ? width : 0;
        return row < height ? pixels + row * width : pixels;
    }
    void store(std::int64_t row, std::uint32_t col, std::uint8_t v, std::uint32_t n) const {
        if (row < height) std::memset(pixels + row * width + col, v, n);
    }
    // Past the end every pixel is 255.
    void fill_to_end(cursor& c) const {
        if (c.row < height) {
            std::uint8_t* from = pixels + c.row * width + std::min(c.col, width);
            std::memset(from, 255, static_cast<std::size_t>(pixels + height * width - from));
        }
        c.row = height;
    }
};

// The screen: the 64 KiB window, each row at its offset by the addressing
// rule, wrapping; a run that fills the last row goes on below it.
struct screen_target {
    std::uint8_t* window;
    std::int64_t height;
    std::uint32_t stored;

    std::uint8_t* row_at(std::int64_t row, std::uint32_t& room) const {
        const std::uint32_t base = picture::offset_of(row, 0);
        room = std::min<std::uint32_t>(stored, picture::window_size - base);
        return window + base;
    }
    void store(std::int64_t row, std::uint32_t col, std::uint8_t v, std::uint32_t n) const {
        if (n == 1)
            window[picture::offset_of(row, col)] = v;
        else
            picture::fill_bytes(window, picture::offset_of(row, col), n, v);
    }
    void fill_to_end(cursor& c) const;
};

template <class target> void emit(const target& t, cursor& c, std::uint8_t v, std::uint32_t n) {
    while (n > 0) {
        std::uint32_t k = std::min(n, c.step - c.col);
        if (c.col < c.stored) t.store(c.row, c.col, v, std::min(k, c.stored - c.col));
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
void screen_target::fill_to_end(cursor& c) const {
    std::int64_t steps = (height - c.row) * c.step - c.col;
    if (c.col < c.stored)
        picture::fill_bytes(window, picture::offset_of(c.row, c.col), c.stored - c.col, 255);
    picture::fill_rows(window, c.row + 1, height - c.row - 1, c.stored, 255);
    c.row = height;
    c.col = 0;
    emit(*this, c, 255, static_cast<std::uint32_t>((63 - steps % 63) % 63));
}

// Codes well inside a row, straight from the block: a run writes a whole 16 or
// 64 bytes of its value at once, and the bytes past it are written again by the
// codes that follow, as every pixel of the row still is. Stops short of the
// row's end (and the window's); answers how many code bytes it used. The
// vector code, when asked for, goes first and leaves the last codes to these.
template <class target>
std::size_t decode_inside_row(const target& t, cursor& c, const std::uint8_t* p, std::size_t len,
                              bool vector) {
    std::uint32_t room;
    std::uint8_t* row = t.row_at(c.row, room);
    room = std::min(room, c.stored);
    std::uint32_t col = c.col;
    std::size_t i = vector ? pcx_vector::decode(p, len, row, col, room) : 0;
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

// The code bytes from the position on, taken straight from the stream's buffer.
template <class target>
void decode(in_stream& s, const target& t, cursor c, std::int64_t height, bool vector) {
    const std::uint8_t* p = nullptr;
    std::size_t len = 0, i = 0;
    auto more = [&] {
        if (i < len) return true;
        skip(s, len);
        i = 0;
        len = buffered_bytes(s, p);
        return len > 0;
    };
    while (c.row < height) {
        i += decode_inside_row(t, c, p + i, len - i, vector);
        if (!more()) {
            t.fill_to_end(c);
            return;
        }
        std::uint8_t b = p[i++];
        if (b < 192) {
            emit(t, c, b, 1);
            continue;
        }
        // A count as the stream's last byte takes 255 from past the end.
        std::uint8_t v = more() ? p[i++] : 255;
        emit(t, c, v, b - 192u);
    }
    skip(s, i);
}

// Rows padded to BytesPerLine keep their padding out of the picture. A width
// of 0 makes every pixel a row of its own (on the screen; the picture has none).
cursor first_cursor(const pcx_header& h, std::int16_t width) {
    cursor c;
    if (width > 0) {
        c.stored = static_cast<std::uint32_t>(width);
        c.step = std::max<std::uint32_t>(
            c.stored, static_cast<std::uint32_t>(std::max<std::int16_t>(h.bytes_per_line, 0)));
    }
    return c;
}

// A word the file doesn't hold whole is -1.
std::int16_t word_at(const std::uint8_t* b, std::size_t present, std::size_t at) {
    return at + 1 < present ? static_cast<std::int16_t>(b[at] | b[at + 1] << 8) : -1;
}

} // namespace

pcx_header parse_pcx_header(const std::uint8_t* b, std::size_t present) {
    pcx_header h;
    h.manufacturer = b[0];
    h.version = b[1];
    h.encoding = b[2];
    h.bits_per_pixel = b[3];
    h.xmin = word_at(b, present, 4);
    h.ymin = word_at(b, present, 6);
    h.xmax = word_at(b, present, 8);
    h.ymax = word_at(b, present, 10);
    h.hdpi = word_at(b, present, 12);
    h.vdpi = word_at(b, present, 14);
    std::memcpy(h.colormap, b + 16, sizeof h.colormap);
    h.reserved = b[64];
    h.planes = b[65];
    h.bytes_per_line = word_at(b, present, 66);
    h.palette_info = word_at(b, present, 68);
    h.hscreen_size = word_at(b, present, 70);
    h.vscreen_size = word_at(b, present, 72);
    h.present = present;
    return h;
}

pcx_header read_pcx_header(in_stream& s) {
    seek(s, 0);
    std::uint8_t bytes[128];
    return parse_pcx_header(bytes, read_padded(s, bytes, sizeof bytes));
}

int pcx_bits(const pcx_header& h) { return h.present > 3 ? h.bits_per_pixel : 8; }
int pcx_planes(const pcx_header& h) { return h.present > 65 ? h.planes : 1; }

bool is_256_colour(const pcx_header& h) { return pcx_bits(h) == 8 && pcx_planes(h) == 1; }

void describe_kind(const pcx_header& h, char* out, std::size_t size) {
    const int bits = pcx_bits(h), planes = pcx_planes(h);
    std::snprintf(out, size, "a %d-bit PCX (%d plane%s of %d bit%s)", bits * planes, planes,
                  planes == 1 ? "" : "s", bits, bits == 1 ? "" : "s");
}

bool has_vector_pcx_code() { return pcx_vector::available(); }

pcx_code fastest_pcx_code() { return has_vector_pcx_code() ? pcx_code::vector : pcx_code::plain; }

pcx_header read_pcx(in_stream& s, picture::image& im, std::uint8_t* screen) {
    return read_pcx(s, im, screen, fastest_pcx_code());
}

pcx_header read_pcx(in_stream& s, picture::image& im, std::uint8_t* screen, pcx_code code) {
    const bool vector = code == pcx_code::vector && has_vector_pcx_code();
    const pcx_header h = read_pcx_header(s);
    const auto width = static_cast<std::int16_t>(h.xmax + 1);
    const auto height = static_cast<std::int16_t>(h.ymax + 1);
    picture::resize(im, width, height);
    // A negative width would end a row only after 2^32 pixels: nothing is decoded.
    if (width >= 0 && !im.pixels.empty()) {
        cursor c = first_cursor(h, width);
        std::int64_t rows = height;
        if (c.step == c.stored) {
            // Rows without padding follow one another in the picture as in the
            // decoded bytes: one long row, so that no row's end stops the fast loop.
            c.step = c.stored = static_cast<std::uint32_t>(picture::pixel_count(im));
            rows = 1;
        }
        decode(s, image_target{im.pixels.data(), c.stored, rows}, c, rows, vector);
    }
    if (width >= 0 && screen) {
        const cursor c = first_cursor(h, width);
        seek(s, 128);
        decode(s, screen_target{screen, height, c.stored}, c, height, vector);
    }
    im.has_palette = read_palette_from_end(s, im.palette);
    return h;
}

} // namespace formats
