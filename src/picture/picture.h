// Pictures. An `image` is one picture at its own size, what the readers fill,
// the fix remaps and the writers write; any number of them can be worked on at
// once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace picture {

// Whole pictures of at most this many pixels a side are kept.
constexpr int max_side = 8192;

struct image {
    // The size the file declares: 16-bit signed, as the formats store it.
    std::int16_t width = 0;
    std::int16_t height = 0;
    // Row after row of palette indices, when the picture is kept (see kept()).
    std::vector<std::uint8_t> pixels;
    // The file's own palette as stored (8-bit levels in a PCX), when it has one.
    std::uint8_t palette[768] = {};
    bool has_palette = false;
};

// Whether the picture's pixels are held whole: neither side above max_side.
// A zero or negative side holds no pixels, but is kept all the same.
inline bool kept(const image& im) { return im.width <= max_side && im.height <= max_side; }
inline int kept_width(const image& im) { return im.width > 0 ? im.width : 0; }
inline int kept_height(const image& im) { return im.height > 0 ? im.height : 0; }
inline std::size_t pixel_count(const image& im) {
    return kept(im) ? static_cast<std::size_t>(kept_width(im)) *
                          static_cast<std::size_t>(kept_height(im))
                    : 0;
}
// Why a picture of that size isn't worked on: "a picture of W x H is too large
// to DOING (the limit is 8192 x 8192)".
std::string too_large(long long width, long long height, const char* doing);
// Sets the size and makes room for the pixels (none when not kept).
void resize(image& im, std::int16_t width, std::int16_t height);

} // namespace picture
