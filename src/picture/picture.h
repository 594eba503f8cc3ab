// Pictures and the screen. An `image` is one picture at its own size, what the
// readers fill, the fix remaps and the writers write; any number of them can be
// worked on at once. The menu's one picture lives here too, with the screen it
// is drawn on: the emulated display memory, the palettes and the remap table.
#pragma once
#include "platform/vga.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace picture {

// Whole pictures of at most this many pixels a side are kept.
constexpr int max_side = 8192;

struct image {
    // The size the file declares: 16-bit signed, as the formats store it.
    std::int16_t width = 0;
    std::int16_t height = 0;
    // Row after row of palette indices, when the picture is kept (see kept()).
    std::vector<std::uint8_t> pixels;
    // The file's own palette as stored (8-bit levels in a PCX), when it has one.
    std::uint8_t palette[768] = {};
    bool has_palette = false;
};

// Whether the picture's pixels are held whole: neither side above max_side.
// A zero or negative side holds no pixels, but is kept all the same.
inline bool kept(const image& im) { return im.width <= max_side && im.height <= max_side; }
inline int kept_width(const image& im) { return im.width > 0 ? im.width : 0; }
inline int kept_height(const image& im) { return im.height > 0 ? im.height : 0; }
inline std::size_t pixel_count(const image& im) {
    return kept(im) ? static_cast<std::size_t>(kept_width(im)) *
                          static_cast<std::size_t>(kept_height(im))
                    : 0;
}
// Why a picture of that size isn't worked on: "a picture of W x H is too large
// to DOING (the limit is 8192 x 8192)".
std::string too_large(long long width, long long height, const char* doing);
// Sets the size and makes room for the pixels (none when not kept).
void resize(image& im, std::int16_t width, std::int16_t height);

// ---- the menu's picture and screen -----------------------------------------

constexpr int screen_width = platform::vga::width;
constexpr int screen_height = platform::vga::height;
constexpr int visible_size = screen_width * screen_height; // 64,000

// The display memory itself: 16-bit offsets that wrap, the first 64,000 shown.
inline std::uint8_t (&frame_buffer)[platform::vga::memory_size] = platform::vga::memory;

// Entries 0-255 the reference (game) palette, 256-511 the palette of the last .pcx read.
extern std::uint8_t red_table[512];
extern std::uint8_t green_table[512];
extern std::uint8_t blue_table[512];
// Loaded colour to reference colour, filled by the palette fix.
extern std::uint8_t remap_table[256];

// The picture itself, whole, and its size, which the screen shows.
extern image current;
inline std::int16_t& picture_width = current.width;
inline std::int16_t& picture_height = current.height;

// The graphics screen with the reference palette: levels as read, 768 bytes.
void enter_graphics(const std::uint8_t* reference);
void leave_graphics();
void clear_frame_buffer();

// Offset of pixel (x, y) in the display window, wrapped to 16 bits.
inline std::uint16_t offset_of(std::int64_t y, std::int64_t x) {
    return static_cast<std::uint16_t>(y * screen_width + x);
}

// Bulk access along a wrapping 64 KiB window (the screen), for the readers.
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
