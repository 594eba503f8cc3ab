// Plain, slow versions of the formats and the palette fix, which walk every
// pixel and every candidate one at a time: the unit tests and the fuzz targets
// compare the real code, which skips the work that can't change the result,
// against these.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace reference {

struct file {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t byte(std::size_t at) const { return at < size ? data[at] : 255; }
    std::int16_t word(std::size_t at) const {
        return at + 1 < size ? static_cast<std::int16_t>(data[at] | data[at + 1] << 8) : -1;
    }
};

struct picture {
    std::int16_t width = 0, height = 0;
    std::uint8_t screen[65536];
    std::uint8_t palette[768]; // the loaded palette, .pcx only
};

inline void clear(picture& p) {
    p.width = p.height = 0;
    std::memset(p.screen, 0, sizeof p.screen);
    std::memset(p.palette, 0, sizeof p.palette);
}

// How many pixel steps a plain walk of this file takes; the fuzz targets walk
// only files up to some bound, to keep each run short.
inline std::uint64_t lmp_steps(const file& f) {
    std::int64_t w = f.word(0), h = f.word(4);
    return w > 0 && h > 0 ? static_cast<std::uint64_t>(w * h) : 0;
}

inline void read_lmp(const file& f, bool walk, picture& p) {
    clear(p);
    p.width = f.word(0);
    p.height = f.word(4);
    std::size_t at = 8;
    for (int y = 0; walk && y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.screen[static_cast<std::uint16_t>(y * 320 + x)] = f.byte(at++);
}

// A row is `step` decoded bytes, of which the first `stored` are pixels: the
// width, or BytesPerLine when that is larger (padded rows).
struct pcx_rows {
    std::uint32_t stored, step;
};

inline pcx_rows rows_of(const file& f) {
    std::int16_t w = static_cast<std::int16_t>(f.word(8) + 1), bpl = f.word(66);
    if (w <= 0) return {1, 1}; // width 0: each pixel a row of its own
    return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(bpl > w ? bpl : w)};
}

inline std::uint64_t pcx_steps(const file& f) {
    std::int16_t w = static_cast<std::int16_t>(f.word(8) + 1);
    std::int16_t h = static_cast<std::int16_t>(f.word(10) + 1);
    if (w < 0 || h <= 0) return 0;
    return static_cast<std::uint64_t>(h) * rows_of(f).step;
}

inline void read_pcx(const file& f, bool walk, picture& p) {
    clear(p);
    p.width = static_cast<std::int16_t>(f.word(8) + 1);
    p.height = static_cast<std::int16_t>(f.word(10) + 1);
    pcx_rows rows = rows_of(f);
    std::int64_t row = 0;
    std::uint32_t col = 0;
    auto put = [&](std::uint8_t v) {
        if (col < rows.stored) p.screen[static_cast<std::uint16_t>(row * 320 + col)] = v;
        if (++col == rows.step) {
            ++row;
            col = 0;
        }
    };
    std::size_t at = 128;
    // A negative width would end a row only after 2^32 pixels: no pixels for it.
    while (walk && p.width >= 0 && row < p.height) {
        std::uint8_t b = f.byte(at++);
        if (b < 192) {
            put(b);
            continue;
        }
        std::uint8_t v = f.byte(at++);
        for (int n = b - 192; n > 0; --n) put(v); // a run may go on past the last row
    }
    for (std::size_t k = 0; k < 768; ++k)
        p.palette[k] = f.size >= 768 ? f.data[f.size - 768 + k] >> 2 : 255;
}

// The whole picture a reader keeps: every pixel at its own place, rows of the
// picture's width; none when a side is zero or below, or above 8192.
struct whole {
    std::int16_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

inline bool kept_size(int w, int h) { return w > 0 && h > 0 && w <= 8192 && h <= 8192; }

inline whole read_lmp_whole(const file& f) {
    whole p{f.word(0), f.word(4), {}};
    if (!kept_size(p.width, p.height)) return p;
    for (std::size_t k = 0; k < static_cast<std::size_t>(p.width * p.height); ++k)
        p.pixels.push_back(f.byte(8 + k));
    return p;
}

// Pixel (x, y) is decoded byte y * step + x, where a row is BytesPerLine
// decoded bytes when that is more than the width.
inline whole read_pcx_whole(const file& f) {
    whole p{
        static_cast<std::int16_t>(f.word(8) + 1), static_cast<std::int16_t>(f.word(10) + 1), {}};
    if (!kept_size(p.width, p.height)) return p;
    const std::int64_t step = rows_of(f).step, end = step * p.height;
    p.pixels.assign(static_cast<std::size_t>(p.width * p.height), 0);
    std::size_t at = 128;
    for (std::int64_t k = 0; k < end;) {
        std::uint8_t b = f.byte(at++), v = b, n = 1;
        if (b >= 192) {
            v = f.byte(at++);
            n = static_cast<std::uint8_t>(b - 192);
        }
        for (; n > 0; --n, ++k)
            if (k < end && k % step < p.width)
                p.pixels[static_cast<std::size_t>(k / step * p.width + k % step)] = v;
    }
    return p;
}

// The reference colour (1 to limit - 1) nearest to loaded colour i, over two
// interleaved palettes (red, green, blue a colour): the sum of the three
// differences of the levels, as signed bytes or as the numbers 0-255, strictly
// nearer wins (so the lowest index of a tie); 0 without candidates.
inline int nearest_in(const std::uint8_t* loaded, const std::uint8_t* reference, int i, int limit,
                      bool signed_levels) {
    auto level = [&](std::uint8_t v) { return signed_levels ? static_cast<std::int8_t>(v) : v; };
    int best = 2000, chosen = 0;
    for (int j = 1; j < limit; ++j) {
        int d = 0;
        for (int c = 0; c < 3; ++c) {
            int g = level(loaded[3 * i + c]) - level(reference[3 * j + c]);
            d += g < 0 ? -g : g;
        }
        if (d < best) {
            best = d;
            chosen = j;
        }
    }
    return chosen;
}

// The same for loaded colour i of the channel tables (entries 256 and on),
// levels as signed 8-bit numbers.
inline int nearest(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                   int i, int limit) {
    std::uint8_t reference[768], loaded[3] = {red[256 + i], green[256 + i], blue[256 + i]};
    for (int j = 0; j < 256; ++j) {
        reference[3 * j] = red[j];
        reference[3 * j + 1] = green[j];
        reference[3 * j + 2] = blue[j];
    }
    return nearest_in(loaded, reference, 0, limit, true);
}

} // namespace reference
