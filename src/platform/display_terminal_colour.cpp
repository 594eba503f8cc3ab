// The terminal display's colours: 24-bit where the terminal says it has it,
// else xterm's 256-colour palette, each colour sent as its nearest entry.
#include "platform/display_terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace platform::display::terminal {

namespace {

bool indexed = false; // xterm's 256 colours, not 24-bit

// Past the 16 system colours (which each terminal sets its own way) xterm's
// palette is a 6 x 6 x 6 cube of these levels, then 24 greys 8, 18, ... 238.
constexpr int cube_level[6] = {0, 95, 135, 175, 215, 255};

int square(int v) { return v * v; }

int nearest_level(int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::abs(v - cube_level[i]) < std::abs(v - cube_level[best])) best = i;
    return best;
}

// The nearest entry by squared distance in sRGB values (the values sent, as
// the palette is given), a tie going to the lower index. Distance adds up
// channel by channel, so the cube's nearest is each channel's nearest level;
// the distance to a grey g is 3(g - mean)^2 plus the same for every grey,
// so the nearest grey is the one nearest the mean (compared as 3g to the sum).
std::uint32_t palette_index(rgb_colour c) {
    const int r = nearest_level(c.r), g = nearest_level(c.g), b = nearest_level(c.b);
    const int cube =
        square(c.r - cube_level[r]) + square(c.g - cube_level[g]) + square(c.b - cube_level[b]);
    const int sum = c.r + c.g + c.b;
    int grey = std::clamp((sum - 24) / 30, 0, 23);
    if (grey < 23 && std::abs(3 * (18 + 10 * grey) - sum) < std::abs(3 * (8 + 10 * grey) - sum))
        ++grey;
    const int level = 8 + 10 * grey;
    const int grey_d = square(c.r - level) + square(c.g - level) + square(c.b - level);
    if (grey_d < cube) return static_cast<std::uint32_t>(232 + grey);
    return static_cast<std::uint32_t>(16 + 36 * r + 6 * g + b);
}

} // namespace

// Terminals that show 24-bit colour say so by COLORTERM; every other is
// given xterm's 256 colours, which nearly all show (tmux, screen and the rest).
void choose_colours() {
    const char* colorterm = std::getenv("COLORTERM");
    indexed = !colorterm ||
              (strcasecmp(colorterm, "truecolor") != 0 && strcasecmp(colorterm, "24bit") != 0);
}

std::uint32_t code_of(rgb_colour c) {
    if (indexed) return palette_index(c);
    return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

std::uint32_t black() { return indexed ? 16 : 0; }

void append_colour(std::string& out, int layer, std::uint32_t c) {
    char code[32];
    if (indexed)
        std::snprintf(code, sizeof code, "\033[%d;5;%um", layer, c);
    else
        std::snprintf(code, sizeof code, "\033[%d;2;%u;%u;%um", layer, c >> 16, c >> 8 & 255,
                      c & 255);
    out += code;
}

} // namespace platform::display::terminal
