// The viewer's grid: every picture looked through as a thumbnail in a cell
// of one size, its name under it, a page of cells at a time, one of them
// chosen. The grid is a picture in the game's palette like any other that
// the viewer shows (and dumps); the display fits it to the screen.
#pragma once
#include "colour/shrink.h"
#include "picture/font.h"
#include "picture/picture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cli::grid {

// A cell: a square of `cell` pixels for the thumbnail, the name's line under
// it; `gap` pixels around the page and between cells.
constexpr int cell = 64;
constexpr int gap = 4;
constexpr int label_gap = 2; // between the thumbnail's square and its name
constexpr int label_height = picture::glyph_height + 1; // the font's rows and a clear one
constexpr int pitch_x = cell + gap;
constexpr int pitch_y = cell + label_gap + label_height + gap;
// At most this many columns and rows when there is no screen to fit.
constexpr int most_unseen = 8;

// Fixed indices, the same whatever the palette, as the sheet's: the game's
// black behind, its near white for the names, and for the chosen cell's
// frame (2 pixels, in the gap around the cell) the same near white: never a
// Full Bright, which the marks would blink, and bright on the black.
constexpr std::uint8_t background = 0, text_colour = 15, frame_colour = 15;
constexpr int frame_width = 2;

// One picture of the grid, in the game's colours.
struct thumb {
    const picture::image* im = nullptr; // null: it couldn't be read, an empty cell
    std::string name;                   // as given; drawn as a line would show it
    // 255 is a hole (a fence's, a picture's): drawn over the squares, and kept
    // a hole when shrunk. False: 255 is a colour like the others.
    bool holes = true;
};

// The cells a page holds, for a view of width x height screen pixels: as many
// whole cells as fit at one screen pixel a picture pixel, no more columns than
// pictures nor rows than they fill; a view too small for 3 x 2 (a terminal)
// counts as the smallest whole multiple of it that holds them. 0 x 0 (no screen, only
// dumps): a page about as tall as it is wide, at most most_unseen a side.
struct page {
    int columns = 1, rows = 1;
    std::size_t first = 0; // the first picture on the page, at a row's start
    std::size_t size() const {
        return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    }
};
page page_for(std::size_t count, int width, int height);

// The page that shows picture `chosen`: p moved by as few whole rows as
// bring it on (first first put at its row's start).
void keep_in_view(page& p, std::size_t chosen);

// The key (a platform::read_key value) moves the choice: Left and Right by a
// cell, Up and Down by a row, Page Up and Page Down by a page, each stopping
// at the first or last picture; Home and End to them. False when the key is
// none of these (the choice unchanged).
bool move(std::size_t& chosen, int key, std::size_t count, const page& p);

// The page drawn, always the page's full size: (columns * pitch_x + gap) x
// (rows * pitch_y + gap). Each thumbnail is scaled by a whole factor to fit
// its square and centred in it: up by the largest factor that fits, or down
// by the smallest that does, averaged by colour::shrink with `rules` as the
// sheet shrinks, but with 255 a hole exactly when the thumb has holes (and
// then never a colour an average is matched to). Its name under it, the
// chosen cell framed; the cells past the last picture are background.
picture::image draw(const std::vector<thumb>& thumbs, const page& p, std::size_t chosen,
                    const colour::shrink_rules& rules);

} // namespace cli::grid
