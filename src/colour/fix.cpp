#include "colour/fix.h"

#include "picture/picture.h"

#include <algorithm>
#include <cstdlib>

namespace colour {

std::int16_t match_limit = 256;

using picture::blue_table;
using picture::green_table;
using picture::red_table;

void build_remap_table() {
    // Levels count as signed 8-bit numbers, as the tables are read everywhere.
    std::int32_t red[256], green[256], blue[256];
    for (int j = 0; j < 256; ++j) {
        red[j] = static_cast<std::int8_t>(red_table[j]);
        green[j] = static_cast<std::int8_t>(green_table[j]);
        blue[j] = static_cast<std::int8_t>(blue_table[j]);
    }
    const int limit = std::clamp<int>(match_limit, 1, 256);
    for (int i = 0; i < 256; ++i) {
        const std::int32_t r = static_cast<std::int8_t>(red_table[256 + i]);
        const std::int32_t g = static_cast<std::int8_t>(green_table[256 + i]);
        const std::int32_t b = static_cast<std::int8_t>(blue_table[256 + i]);
        // Distance above the index: the smallest key is the nearest colour, and
        // of equally near ones the lowest index, as a strict less-than search gives.
        std::uint32_t best = ~0u;
        for (int j = 1; j < limit; ++j) {
            std::uint32_t d = static_cast<std::uint32_t>(std::abs(r - red[j]) +
                                                         std::abs(g - green[j]) +
                                                         std::abs(b - blue[j]));
            best = std::min(best, d << 8 | static_cast<std::uint32_t>(j));
        }
        picture::remap_table[i] = static_cast<std::uint8_t>(limit > 1 ? best & 0xFF : 0);
    }
}

void fix_palette() {
    build_remap_table();
    // The whole visible screen, background included; offsets 64,000 on are left.
    for (int o = 0; o < picture::visible_size; ++o)
        picture::frame_buffer[o] = picture::remap_table[picture::frame_buffer[o]];
}

} // namespace colour
