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
// The view's size in pixels (half cells), as display::area says it.
void view_area(int cols, int rows, bool status, int& width, int& height);

void write_all(const char* data, std::size_t n);

} // namespace platform::display::terminal
