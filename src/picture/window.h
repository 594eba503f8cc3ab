// The addressing of a 64 KiB window of 320-byte rows, as the menu's display
// memory holds a picture: 16-bit offsets that wrap, so a picture taller than
// the screen writes over its own top. The readers draw through these.
#pragma once
#include "picture/picture.h"

#include <cstdint>

namespace picture {

constexpr std::uint32_t window_size = 65536;
constexpr int window_row = 320;

// Offset of pixel (x, y) in the window, wrapped to 16 bits.
inline std::uint16_t offset_of(std::int64_t y, std::int64_t x) {
    return static_cast<std::uint16_t>(y * window_row + x);
}

// Bulk access along the wrapping window, for the readers.
void store_bytes(std::uint8_t* window, std::uint16_t offset, const std::uint8_t* src,
                 std::uint32_t count);
void fill_bytes(std::uint8_t* window, std::uint16_t offset, std::uint64_t count,
                std::uint8_t value);
// value at columns 0..width-1 of `rows` whole rows from first_row on. The rows'
// offsets repeat every 1,024 rows, so this costs at most one pass of the window.
void fill_rows(std::uint8_t* window, std::int64_t first_row, std::int64_t rows, std::uint32_t width,
               std::uint8_t value);
// A kept picture drawn at the top left by the addressing rule, row after row.
void draw(std::uint8_t* window, const image& im);

#ifdef LUMPIX_COUNT_STEPS
// Bytes the bulk helpers have stored, for the fuzz targets' work budget.
extern std::uint64_t bytes_stored;
#endif

} // namespace picture
