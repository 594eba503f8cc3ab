// The squares shown under a picture's holes (its 255 pixels) wherever
// lumpix draws one for the eye, the sheet and the viewer alike: two of the
// game's greys, fixed indices, so they are the same whatever the palette.
#pragma once
#include <cstdint>

namespace picture {

constexpr std::uint8_t square_dark = 4, square_light = 8;
constexpr int square = 4; // pixels a side

// The square's index under pixel (x, y) of the picture.
inline std::uint8_t square_at(int x, int y) {
    return (x / square + y / square) % 2 ? square_light : square_dark;
}

} // namespace picture
