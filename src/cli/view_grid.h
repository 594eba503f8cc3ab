// The viewer's grid: every picture looked through as a thumbnail in a cell
// of one size, its name under it, a page of cells at a time, one of them
// chosen. The grid is a picture in the game's palette like any other that
// the viewer shows (and dumps); the display fits it to the screen.
#pragma once
#include "colour/shrink.h"
#include "picture/picture.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cli::grid {

// One picture of the grid, in the game's colours (255 its holes).
struct thumb {
    const picture::image* im = nullptr; // null: it couldn't be read, an empty cell
    std::string name;
};

// The cells a page holds, for a view of width x height screen pixels (0 x 0:
// no screen, a page as wide as it is tall).
struct page {
    int columns = 1, rows = 1;
    std::size_t first = 0; // the first picture on the page
};
page page_for(std::size_t count, int width, int height);

// The page that shows picture `chosen`: p moved by whole rows when it is off it.
void keep_in_view(page& p, std::size_t chosen);

// The key moves the choice: the arrows by a cell and by a row, Home and End,
// Page Up and Page Down by a page. False when the key is none of these.
bool move(std::size_t& chosen, int key, std::size_t count, const page& p);

// The page drawn: each thumbnail scaled by a whole factor (up, or down by
// averaging) to fit its cell, its name under it, the chosen cell framed.
// rules: how a thumbnail is shrunk, as the sheet shrinks its pictures.
picture::image draw(const std::vector<thumb>& thumbs, const page& p, std::size_t chosen,
                    const colour::shrink_rules& rules);

} // namespace cli::grid
