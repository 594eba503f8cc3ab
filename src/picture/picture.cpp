/*
 * Sizes indexed pictures and words the refusal of those too large.
 */
#include "picture/picture.h"

namespace picture {

std::string too_large(long long width, long long height, const char* doing) {
    const std::string limit = std::to_string(max_side);
    return "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
           " is too large to " + doing + " (the limit is " + limit + " x " + limit + ")";
}

void resize(image& im, std::int16_t width, std::int16_t height) {
    im.width = width;
    im.height = height;
    // The sides must be set first, as pixel_count reads them; old pixels are lost, and 8193 x 1
    // gets none.
    im.pixels.assign(pixel_count(im), 0);
}

} // namespace picture
