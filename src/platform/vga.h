// The emulated VGA: display memory, the mode set and the palette registers.
// The picture store draws into `memory`; only the display backends see colours.
#pragma once
#include <cstdint>

namespace platform::vga {

constexpr int width = 320;
constexpr int height = 200;
constexpr int memory_size = 65536;

extern std::uint8_t memory[memory_size];

// 0x13: 320x200 in 256 colours, display memory cleared. 0x03: the text screen, cleared.
void set_mode(int mode);
bool graphics_mode();

// Port writes: 0x3C6 pixel mask, 0x3C8 palette write index, 0x3C9 palette data.
void out(std::uint16_t port, std::uint8_t value);

// Tests watch the port traffic through this hook.
extern void (*port_trace)(std::uint16_t port, std::uint8_t value);

// The 6-bit level of one palette register (channel 0 red, 1 green, 2 blue).
std::uint8_t dac_level(int index, int channel);

// The visible screen as 8-bit RGB (320 * 200 * 3 bytes), as the monitor would show it.
void screen_rgb(std::uint8_t* rgb);

// Puts the screen in front of the user (and into LUMPIX_DUMP_DIR when set).
void present();

} // namespace platform::vga
