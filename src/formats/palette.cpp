#include "formats/palette.h"

#include <cstring>

namespace formats {

bool read_palette_from_end(in_stream& s, std::uint8_t* levels) {
    seek_from_end(s, palette_size);
    return read_padded(s, levels, palette_size) == palette_size;
}

bool read_palette_from_start(in_stream& s, std::uint8_t* levels) {
    seek(s, 0);
    return read_bytes(s, levels, palette_size) == palette_size;
}

bool has_8bit_levels(const std::uint8_t* levels) {
    std::uint8_t all = 0;
    for (std::size_t k = 0; k < palette_size; ++k) all |= levels[k];
    return all > 63;
}

void widen_levels(const std::uint8_t* levels, std::uint8_t* out) {
    for (std::size_t k = 0; k < palette_size; ++k)
        out[k] = static_cast<std::uint8_t>(levels[k] << 2);
}

void narrow_levels(const picture::image& im, std::uint8_t* out) {
    for (std::size_t k = 0; k < palette_size; ++k)
        out[k] = im.has_palette ? static_cast<std::uint8_t>(im.palette[k] >> 2) : 255;
}

} // namespace formats
