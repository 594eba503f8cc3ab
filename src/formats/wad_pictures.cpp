/*
 * Reads the console font and a wall texture's first level as indices without a palette, each from
 * a stream that starts at its lump.
 */
#include "formats/wad_pictures.h"

#include <cstring>

namespace formats {

namespace {

std::uint32_t unsigned_at(const std::uint8_t* b) {
    // The top byte is widened first: shifted as an int, 128 or more would reach the sign bit.
    return static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | std::uint32_t{b[3]} << 24;
}

} // namespace

void read_font(in_stream& s, picture::image& im) {
    picture::resize(im, font_side, font_side);
    im.has_palette = false;
    seek(s, 0);
    read_padded(s, im.pixels.data(), im.pixels.size());
}

bool read_miptex(in_stream& s, picture::image& im, std::string& reason) {
    std::uint8_t h[miptex_header_size];
    seek(s, 0);
    // Header bytes that aren't there count as 0.
    std::memset(h, 0, sizeof h);
    read_bytes(s, h, sizeof h);
    const auto w = unsigned_at(h + 16);
    const auto ht = unsigned_at(h + 20);
    reason = texture_too_large(w, ht);
    if (!reason.empty()) return false;
    // The sides fit 16 bits only because larger ones were refused above.
    picture::resize(im, static_cast<std::int16_t>(w), static_cast<std::int16_t>(ht));
    im.has_palette = false;
    seek(s, unsigned_at(h + 24));
    read_padded(s, im.pixels.data(), im.pixels.size());
    return true;
}

} // namespace formats
