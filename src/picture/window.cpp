/*
 * Copies and fills runs of bytes in a 64 KiB window whose 16-bit offsets wrap to the start.
 * Picture drawing and row fills turn rows into offsets, then go through the two byte-run helpers,
 * which split a run at the window's end. The caller's buffer must hold all window_size bytes.
 */
#include "picture/window.h"

#include <algorithm>
#include <cstring>

namespace picture {

#ifdef LUMPIX_COUNT_STEPS
std::uint64_t bytes_stored = 0;
#define LUMPIX_COUNT(n) (bytes_stored += (n))
#else
#define LUMPIX_COUNT(n) ((void)0)
#endif

namespace {
// 1,024 rows of 320 bytes are exactly five windows.
constexpr std::int64_t row_period = 1024;
} // namespace

void store_bytes(std::uint8_t* window, std::uint16_t offset, const std::uint8_t* src,
                 std::uint32_t count) {
    LUMPIX_COUNT(count);
    while (count > 0) {
        std::uint32_t n = std::min<std::uint32_t>(count, window_size - offset);
        std::memcpy(window + offset, src, n);
        src += n;
        count -= n;
        // At the window's end the sum is 65536 and the cast makes it 0: 100 bytes at 65500 go as
        // 36, then 64 from the start.
        offset = static_cast<std::uint16_t>(offset + n);
    }
}

void fill_bytes(std::uint8_t* window, std::uint16_t offset, std::uint64_t count,
                std::uint8_t value) {
    LUMPIX_COUNT(count < window_size ? count : window_size);
    if (count >= window_size) {
        std::memset(window, value, window_size);
        return;
    }
    std::uint32_t first =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(count), window_size - offset);
    std::memset(window + offset, value, first);
    // Length zero when the run did not reach the end.
    std::memset(window, value, static_cast<std::uint32_t>(count) - first);
}

void fill_rows(std::uint8_t* window, std::int64_t first_row, std::int64_t rows, std::uint32_t width,
               std::uint8_t value) {
    if (rows <= 0 || width == 0) return;
    // Row 1024 starts where row 0 does, so further rows would only repeat the same writes.
    rows = std::min(rows, row_period);
    if (width >= static_cast<std::uint32_t>(window_row)) {
        // Each row overlaps the next, so together they are one run of bytes.
        std::uint64_t span = static_cast<std::uint64_t>(rows - 1) * window_row + width;
        fill_bytes(window, offset_of(first_row, 0), span, value);
        return;
    }
    // Narrow rows leave gaps that must keep their bytes, so each is filled separately.
    for (std::int64_t r = 0; r < rows; ++r)
        fill_bytes(window, offset_of(first_row + r, 0), width, value);
}

void draw(std::uint8_t* window, const image& im) {
    const int w = kept_width(im), h = kept_height(im);
    if (!kept(im) || w == 0) return;
    // Top to bottom matters, as later rows overwrite earlier ones: row 205 starts at 65600, which
    // wraps to 64.
    for (int y = 0; y < h; ++y)
        store_bytes(window, offset_of(y, 0),
                    im.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w),
                    static_cast<std::uint32_t>(w));
}

} // namespace picture
