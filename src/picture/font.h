// The small pixel font lumpix draws its own labels with (the contact sheet's
// names and sizes): printable ASCII, 5 x 7 pixels a glyph, drawn on a row of
// palette indices so that the label is exactly the same on every system.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace picture {

constexpr int glyph_width = 5;
constexpr int glyph_height = 7;
constexpr int glyph_advance = glyph_width + 1; // one clear column between glyphs

// Whether the glyph of byte c has a pixel at (x, y); a byte outside 32-126
// has none (callers escape such bytes first).
bool glyph_pixel(unsigned char c, int x, int y);

// The pixels glyph_advance * text.size() - 1 wide that text takes.
inline int text_width(std::size_t chars) {
    return chars ? static_cast<int>(chars) * glyph_advance - 1 : 0;
}

// Text as the font draws it: every byte it has no glyph for as \xNN, so
// that any name can be drawn.
std::string glyph_text(std::string_view text);

// What a label of at most `width` pixels shows of text: its glyph_text, cut
// with "..." to the glyphs that fit. The sheet's labels and the viewer's grid's.
std::string label_text(std::string_view text, int width);

// Draws text with its top left at (x, y) on rows `stride` bytes apart of
// `height` rows, the glyphs' pixels in colour and the rest left as it is;
// what falls outside the rows isn't drawn.
void draw_text(std::uint8_t* rows, int stride, int height, int x, int y, std::string_view text,
               std::uint8_t colour);

} // namespace picture
