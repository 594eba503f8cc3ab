// True-colour pictures, as a PNG or a 24-bit PCX holds them, before their
// colours are matched to the game's palette; and a picture as any file holds
// it, indexed or true colour, as the readers of those files give it.
#pragma once
#include "picture/picture.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace picture {

struct rgba_image {
    // The size the file declares.
    int width = 0;
    int height = 0;
    // Row after row, four bytes a pixel: red, green, blue, alpha (255 opaque),
    // when the picture is kept (neither side above max_side).
    std::vector<std::uint8_t> rgba;
};

inline bool kept(const rgba_image& im) { return im.width <= max_side && im.height <= max_side; }
inline std::size_t pixel_count(const rgba_image& im) {
    return kept(im) && im.width > 0 && im.height > 0
               ? static_cast<std::size_t>(im.width) * static_cast<std::size_t>(im.height)
               : 0;
}
inline void resize(rgba_image& im, int width, int height) {
    im.width = width;
    im.height = height;
    im.rgba.assign(4 * pixel_count(im), 0);
}

// What a reader of a file that may hold either kind gives: palette indices
// with the file's palette (8-bit levels, as a PCX's) and each entry's
// opacity, or true colour.
struct any_image {
    bool true_colour = false;
    image indexed;
    std::uint8_t alpha[256];
    int entries = 256; // the entries its palette has; past them it is black
    rgba_image rgba;
    any_image() { std::memset(alpha, 255, sizeof alpha); }
};

// The sides the file declares, and whether the pixels are held, whichever the kind.
inline int width_of(const any_image& im) {
    return im.true_colour ? im.rgba.width : im.indexed.width;
}
inline int height_of(const any_image& im) {
    return im.true_colour ? im.rgba.height : im.indexed.height;
}
inline bool kept(const any_image& im) { return im.true_colour ? kept(im.rgba) : kept(im.indexed); }

} // namespace picture
