// The viewer's state: the pictures looked through, the one up (read when it
// is shown, alone in memory), how it is shown (a mip level, a sky's layers,
// zoomed and moved, its marks) and the grid of them all.
#pragma once
#include "cli/view_grid.h"
#include "cli/view_modes.h"
#include "cli/view_pictures.h"

#include <string>
#include <vector>

namespace cli::viewing {

struct viewer {
    const game& g;
    own_colours rule;
    std::vector<input> pictures;
    std::vector<char> bad;  // said once, passed over after
    std::vector<char> seen; // read before: its notes said, not again

    std::size_t at = 0;
    shown_picture up;       // the picture up, at its full size
    int level = 0;          // the mip level shown in its place (0 none)
    bool layers = false;    // a sky's layers shown in its place
    picture::image variant; // that level or those layers
    bool marks = false;     // the marks shown (the terminal's Tab; a window blinks its own)
    int zoom = 0, left = 0, top = 0;

    bool in_grid = false;
    std::vector<shown_picture> thumbs; // the grid page's pictures, freed when they leave it
    std::vector<grid::thumb> cells;
    std::size_t chosen = 0;
    grid::page page;

    viewer(const game& game_colours, own_colours r, std::vector<input> all);
    bool many() const { return pictures.size() > 1; }

    // Picture target read and made the one up, else the next that can be in
    // direction dir (+1, -1); false, the one up kept, when none can.
    bool go(std::size_t target, int dir);
    // The one up on the screen: dumped (a picture shown) or only redrawn.
    void present(bool dump);

    // The mode keys; false for a key that is none of them.
    bool mode_key(int key);
    // Whether the view is zoomed past the screen, so that the arrows pan.
    bool pans() const;
    void pan(int key);

    void open_grid();
    // A key while the grid is up.
    void grid_key(int key);

  private:
    // What the screen has now; kept while it is up.
    painted paint_;
    std::string status_;
    status_pixels status_px_;

    // Picture k read (its notes said the first time only); false, said once, when it can't be.
    bool read_again(std::size_t k, shown_picture& p);
    // The picture up shown whole: no level or layers in its place, not moved.
    void show_whole();
    // Picture k, read as p, made the one up.
    void put_up(std::size_t k, shown_picture p);
    bool read_up(std::size_t k);
    void next_level();
    void play(bool alternate);
    zoomed zoom_now() const;
    void zoom_to(const zoomed& z);
    const picture::image& showing() const;
    void show(const picture::image& im, bool holes_squared, const std::string& status, bool dump);
    void read_page();
    void show_grid(bool dump);
    void close_grid();
};

} // namespace cli::viewing
