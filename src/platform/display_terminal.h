// The terminal display's drawing, apart from its life as a backend (the
// alternate screen, signals, key waits) in display_terminal.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::display::terminal {

// The frame last shown, kept whole so that a resize can draw it again.
struct shown {
    std::vector<std::uint8_t> rgb;
    int width = 0, height = 0;
    bool has_status = false;
    std::string status;
    int zoom = 0, left = 0, top = 0;
};

// Reads COLORTERM (24-bit colour or xterm's 256) and makes the tables.
void start_drawing();
// Draws s on a terminal of cols x rows cells after prefix: only the cells
// that differ from those drawn last when the terminal's size and the status
// row are as they were, else the whole screen.
void draw(const shown& s, int cols, int rows, const char* prefix);
// What is on the screen is no longer known (left, or given to the shell):
// the next draw is whole.
void forget();
// The view's size in pixels (half cells), as display::area says it: the
// terminal less the status row, but on a terminal of more than a million
// cells the part of it a zoomed picture is drawn in (1000 columns at most).
void view_area(int cols, int rows, bool status, int& width, int& height);

void write_all(const char* data, std::size_t n);

// ---- colours (display_terminal_colour.cpp) ----

struct rgb_colour {
    std::uint8_t r, g, b;
};

// Reads COLORTERM: 24-bit colour, or xterm's 256.
void choose_colours();
// A colour as the terminal is sent it: 0xRRGGBB in 24-bit colour, else an
// index of the 256-colour palette; and the black around a picture.
std::uint32_t code_of(rgb_colour c);
std::uint32_t black();
// The escape sequence that sets it, as foreground (38) or background (48).
void append_colour(std::string& out, int layer, std::uint32_t code);

} // namespace platform::display::terminal
