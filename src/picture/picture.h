// The picture store: the one picture being worked on, kept in display memory,
// and the palettes that describe it.
#pragma once
#include "platform/vga.h"

#include <cstdint>

namespace picture {

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int visible_size = screen_width * screen_height; // 64,000

// The display memory itself: 16-bit offsets that wrap, the first 64,000 shown.
inline std::uint8_t (&frame_buffer)[platform::vga::memory_size] = platform::vga::memory;

// Entries 0-255 the reference (game) palette, 256-511 the palette of the last .pcx read.
extern std::uint8_t red_table[512];
extern std::uint8_t green_table[512];
extern std::uint8_t blue_table[512];
// Loaded colour to reference colour, filled by the palette fix.
extern std::uint8_t remap_table[256];

extern std::int16_t picture_width;
extern std::int16_t picture_height;

void start_up();
void enter_graphics();
void leave_graphics();
void clear_frame_buffer();

// Offset of pixel (x, y) in the frame buffer, wrapped to 16 bits.
inline std::uint16_t offset_of(std::int64_t y, std::int64_t x) {
    return static_cast<std::uint16_t>(y * screen_width + x);
}
inline std::uint8_t& pixel(std::int64_t y, std::int64_t x) { return frame_buffer[offset_of(y, x)]; }

// Bulk access along the wrapping window, for the formats' rows.
void store_bytes(std::uint16_t offset, const std::uint8_t* src, std::uint32_t count);
void load_bytes(std::uint16_t offset, std::uint8_t* dst, std::uint32_t count);
void fill_bytes(std::uint16_t offset, std::uint64_t count, std::uint8_t value);
// value at columns 0..width-1 of `rows` whole rows from first_row on. The rows'
// offsets repeat every 1,024 rows, so this costs at most one pass of the window.
void fill_rows(std::int64_t first_row, std::int64_t rows, std::uint32_t width, std::uint8_t value);

#ifdef LUMPIX_COUNT_STEPS
// Bytes the bulk helpers have stored, for the fuzz targets' work budget.
extern std::uint64_t bytes_stored;
#endif

} // namespace picture
