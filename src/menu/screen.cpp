/*
 * Holds the menu's palettes and picture and switches the emulated display between graphics and
 * text. set_graphics fills the channel tables' first half, then loads the display's palette from
 * it.
 */
#include "menu/screen.h"

#include "picture/window.h"

#include <cstring>

namespace menu {

// The readers draw on the screen by the window's rule.
static_assert(picture::window_size == platform::vga::memory_size);
static_assert(picture::window_row == screen_width);

std::uint8_t red_table[512];
std::uint8_t green_table[512];
std::uint8_t blue_table[512];
std::uint8_t remap_table[256];
picture::image current;

void set_graphics(const std::uint8_t* reference) {
    platform::vga::set_mode(0x13);
    for (int i = 0; i < 256; ++i) {
        red_table[i] = reference[3 * i];
        green_table[i] = reference[3 * i + 1];
        blue_table[i] = reference[3 * i + 2];
    }
    for (int i = 0; i < 256; ++i) {
        // Mask 0xFF keeps all eight index bits; the index must precede its levels, which 0x3C9
        // takes as red, green, blue.
        platform::vga::out(0x3C6, 0xFF);
        platform::vga::out(0x3C8, static_cast<std::uint8_t>(i));
        platform::vga::out(0x3C9, red_table[i]);
        platform::vga::out(0x3C9, green_table[i]);
        platform::vga::out(0x3C9, blue_table[i]);
    }
}

void leave_graphics() { platform::vga::set_mode(0x03); }

// Offsets from 64,000 on keep their bytes.
void clear_frame_buffer() { std::memset(frame_buffer, 0, visible_size); }

} // namespace menu
