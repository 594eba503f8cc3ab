#include "platform/vga.h"

#include "platform/dac.h"
#include "platform/display.h"
#include "platform/report.h"
#include "platform/terminal.h"

#include <cstring>
#include <unistd.h>

namespace platform::vga {

std::uint8_t memory[memory_size];
void (*port_trace)(std::uint16_t, std::uint8_t) = nullptr;

namespace {
int mode = 0x03;
std::uint8_t dac[256][3];
std::uint8_t mask = 0xFF;
std::uint8_t write_index = 0;
int write_channel = 0;
} // namespace

void set_mode(int new_mode) {
    if (new_mode == 0x13) {
        std::memset(memory, 0, sizeof memory);
        mode = 0x13;
        display::enter();
    } else {
        mode = 0x03;
        display::leave();
        // The text screen comes back cleared; a pipe gets no control codes.
        if (isatty(STDOUT_FILENO)) print("\033[H\033[2J");
        // After the clear, which would take them with it.
        release_reports();
    }
}

bool graphics_mode() { return mode == 0x13; }

void out(std::uint16_t port, std::uint8_t value) {
    if (port_trace) port_trace(port, value);
    switch (port) {
    case 0x3C6:
        mask = value;
        break;
    case 0x3C8:
        write_index = value;
        write_channel = 0;
        break;
    case 0x3C9:
        // The DAC keeps six bits a level and steps to the next entry after blue.
        dac[write_index][write_channel] = value & 0x3F;
        if (++write_channel == 3) {
            write_channel = 0;
            ++write_index;
        }
        break;
    default:
        break;
    }
}

std::uint8_t dac_level(int index, int channel) { return dac[index & 0xFF][channel]; }

void screen_rgb(std::uint8_t* rgb) {
    std::uint8_t wide[256][3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) wide[i][c] = platform::dac::shown(dac[i & mask][c]);
    for (int i = 0; i < width * height; ++i) std::memcpy(rgb + 3 * i, wide[memory[i]], 3);
}

void present() {
    // Turning the screen into colours is the costliest step of a run without a display.
    if (!display::wants_screen()) return;
    static std::uint8_t rgb[width * height * 3];
    screen_rgb(rgb);
    display::show_frame({rgb, width, height});
}

} // namespace platform::vga
