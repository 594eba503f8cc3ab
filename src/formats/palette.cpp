/*
 * Reads raw 768-byte palettes, converts levels between 6 and 8 bits, and writes a palette in each
 * output form. write_any_palette first makes both widths of the levels, then hands the one the
 * form needs to the raw, text or PNG writer.
 */
#include "formats/palette.h"

#include "formats/png.h"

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
    // ORing the bytes is enough: the result passes 63 only if some level has bit 6 or 7 set.
    std::uint8_t all = 0;
    for (std::size_t k = 0; k < palette_size; ++k) all |= levels[k];
    return all > 63;
}

void widen_levels(const std::uint8_t* levels, std::uint8_t* out) {
    // Meant for levels of 0-63: 63 gives 252, but 64 would wrap to 0.
    for (std::size_t k = 0; k < palette_size; ++k)
        out[k] = static_cast<std::uint8_t>(levels[k] << 2);
}

void narrow_levels(const picture::image& im, std::uint8_t* out) {
    for (std::size_t k = 0; k < palette_size; ++k)
        out[k] = im.has_palette ? static_cast<std::uint8_t>(im.palette[k] >> 2) : 255;
}

} // namespace formats

namespace formats {

bool narrowing_loses(const std::uint8_t* levels8) {
    std::uint8_t low = 0;
    for (std::size_t k = 0; k < palette_size; ++k) low |= levels8[k];
    return (low & 3) != 0;
}

void settle_levels(any_palette& p) {
    if (!p.eight_bit || narrowing_loses(p.levels)) return;
    // 252 becomes 63. The flag changes with the levels, so a second call does nothing.
    for (std::uint8_t& v : p.levels) v = static_cast<std::uint8_t>(v >> 2);
    p.eight_bit = false;
}

namespace {

// The swatch: each colour a square of 16 x 16, sixteen to a row, in index order.
void write_swatch(out_stream& s, const std::uint8_t* levels8, bool& ok) {
    picture::image im;
    picture::resize(im, 256, 256);
    // The pixel at x 20, y 35 gets 35 / 16 * 16 + 20 / 16 = 33, the second square of the third
    // row.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            im.pixels[static_cast<std::size_t>(y * 256 + x)] =
                static_cast<std::uint8_t>(y / 16 * 16 + x / 16);
    ok = write_png(s, im, levels8, false);
}

} // namespace

bool write_any_palette(out_stream& s, palette_output form, const std::uint8_t* levels,
                       bool eight_bit, const std::string& name) {
    std::uint8_t six[768], eight[768];
    // Widening loses nothing; narrowing drops the two low bits, so 255 becomes 63.
    for (std::size_t k = 0; k < palette_size; ++k) {
        six[k] = eight_bit ? static_cast<std::uint8_t>(levels[k] >> 2) : levels[k];
        eight[k] = eight_bit ? levels[k] : static_cast<std::uint8_t>(levels[k] << 2);
    }
    bool ok = true;
    switch (form) {
    case palette_output::raw6:
        put_bytes(s, six, palette_size);
        break;
    case palette_output::raw8:
    // An Adobe table is written as the plain 768 bytes, without the 4-byte end that holds a count.
    case palette_output::act:
        put_bytes(s, eight, palette_size);
        break;
    case palette_output::gpl:
        write_gpl(s, eight, name);
        break;
    case palette_output::jasc:
        write_jasc(s, eight);
        break;
    case palette_output::png:
        write_swatch(s, eight, ok);
        break;
    }
    return ok;
}

} // namespace formats
