#include "formats/lmp.h"
#include "picture/window.h"

#include <algorithm>

namespace formats {

namespace {

// A picture too large to keep still shows: its rows go straight to the
// screen, and once the file ends the rest is 255 without walking every row.
void draw_unkept(in_stream& s, const picture::image& im, std::uint8_t* screen) {
    const int w = im.width, h = im.height;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(std::max(w, 0)));
    for (int y = 0; y < h && w > 0; ++y) {
        auto got = static_cast<std::uint32_t>(read_bytes(s, row.data(), row.size()));
        picture::store_bytes(screen, picture::offset_of(y, 0), row.data(), got);
        if (got < static_cast<std::uint32_t>(w)) {
            picture::fill_bytes(screen, picture::offset_of(y, got),
                                static_cast<std::uint32_t>(w) - got, 255);
            picture::fill_rows(screen, y + 1, h - y - 1, static_cast<std::uint32_t>(w), 255);
            return;
        }
    }
}

} // namespace

void read_lmp(in_stream& s, picture::image& im, std::uint8_t* screen) {
    const std::int16_t width = read_word(s);
    read_word(s);
    const std::int16_t height = read_word(s);
    read_word(s);
    picture::resize(im, width, height);
    im.has_palette = false;
    if (!picture::kept(im)) {
        if (screen) draw_unkept(s, im, screen);
        return;
    }
    read_padded(s, im.pixels.data(), im.pixels.size());
    if (screen) picture::draw(screen, im);
}

bool write_lmp(out_stream& s, const picture::image& im) {
    // As every writer: a side of 0 or less is no picture to write.
    if (!picture::kept(im) || im.width < 1 || im.height < 1) return false;
    put_word(s, im.width);
    put_word(s, 0);
    put_word(s, im.height);
    put_word(s, 0);
    put_bytes(s, im.pixels.data(), im.pixels.size());
    return true;
}

} // namespace formats
