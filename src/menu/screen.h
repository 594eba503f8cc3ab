// The menu's one picture and the screen it is drawn on: the emulated display
// memory, the palettes of the channel tables and the remap table. Only the
// menu keeps global state; the command line's pictures are its threads' own.
#pragma once
#include "picture/picture.h"
#include "platform/vga.h"

#include <cstdint>

namespace menu {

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
extern picture::image current;
inline std::int16_t& picture_width = current.width;
inline std::int16_t& picture_height = current.height;

// The graphics screen with the reference palette: levels as read, 768 bytes.
void set_graphics(const std::uint8_t* reference);
void leave_graphics();
void clear_frame_buffer();

} // namespace menu
