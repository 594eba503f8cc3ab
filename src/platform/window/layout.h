// Where the window puts what it shows: the picture in the area above the
// status line's margin, fitted by a whole factor or zoomed and clipped, and
// the status line at a whole factor of its own. Plain arithmetic on window
// pixels, apart from SDL, so that draw() and area() can't disagree.
#pragma once

namespace platform::window {

struct box {
    int x, y, w, h;
};

// The whole factor the status line is drawn at in a window `width` pixels
// wide: the nearest to width / 640, from 1 to 4, so that it reads the same
// on any window and keeps its height while the window keeps its width.
int status_scale(int width);
// The margin under the picture that a status line of `height` takes.
int status_margin(int status_height, int width);

// A picture pw x ph (its rows already as tall as they show) in an area aw x
// ah: the largest whole factor that fits, centred; shrunk in its shape when
// even one doesn't.
box fitted(int pw, int ph, int aw, int ah);

// A picture pw x ph at k window pixels a side to each of its own, picture
// pixel (left, top) at the area's top left; centred along a side it doesn't
// fill. In up to four pieces, each a part of the picture and where it goes:
// the whole pixels, and those the area's right and bottom edges cut, so that
// nothing is drawn past the area and no renderer has to clip a stretch.
struct zoomed_view {
    struct piece {
        box from, to;
    } pieces[4];
    int count;
};
zoomed_view zoomed(int pw, int ph, int k, int left, int top, int aw, int ah);

} // namespace platform::window
