// What the viewer makes of a picture besides showing it: its colours on the
// screen (a fence's holes over the squares), a sky's two layers as the game
// lays them, the frames of an animation among the pictures looked through.
#pragma once
#include "cli/game.h"
#include "cli/inputs.h"
#include "picture/picture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cli::viewing {

// The picture in RGB as the screen shows it, and again with its Full Brights
// magenta and its 255 cyan (from its true indices) for Tab. holes_squared:
// each 255 shown as the squares under holes (picture/checker.h), a fence's.
struct painted {
    std::vector<std::uint8_t> rgb, marked;
};
void paint(const picture::image& im, const game& g, bool holes_squared, painted& out);

// A sky's two halves as the game lays them: the left half over the right,
// the left's colour 0 clear. w/2 x h; the picture itself when narrower than 2.
picture::image sky_layers(const picture::image& sky);

// The pictures of at's animation (by their names: +0 to +9, or with
// alternate +a to +j, any case), in the order the game plays them; empty
// when at's name is no frame of one.
std::vector<std::size_t> animation_of(const std::vector<input>& pictures, std::size_t at,
                                      bool alternate);

// A picture of width x height on a view of view_width x view_height screen
// pixels (0 x 0: no screen), zoomed (0 fitted, k >= 1 k screen pixels a side
// to a picture pixel) and moved (left, top: the picture pixel at the view's
// top left).
struct zoomed {
    int width, height, view_width, view_height;
    int zoom = 0, left = 0, top = 0;
};
// One whole factor up (step 1) or down (-1) from the zoom, fitted counting
// as the largest factor that fits; down to one screen pixel a pixel, and for
// a picture larger than the view from there to fitted.
void zoom_by(zoomed& z, int step);
// Whether the picture zoomed is larger than the view, so that it can be moved.
bool past_the_view(const zoomed& z);
// left and top kept where the view shows only the picture (0 unless past the view).
void clamp(zoomed& z);

} // namespace cli::viewing
