/*
 * Lays out, steps through and draws the pages of thumbnails. page_for turns a picture count and a
 * view size into columns and rows, move changes the chosen index by a key, keep_in_view shifts the
 * page to that index, and draw paints the result as one indexed image. The caller holds the page
 * and the choice between calls. A page from page_for starts at picture 0, so keep_in_view has to
 * run before draw if the choice may lie further on.
 */
#include "cli/view_grid.h"

#include "cli/batch.h"
#include "picture/checker.h"
#include "picture/font.h"
#include "platform/display.h"
#include "platform/keys.h"

#include <algorithm>

namespace cli::grid {

namespace {

// The page's picture stays a picture lumpix keeps whole, whatever the screen.
constexpr int most_columns = (picture::max_side - gap) / pitch_x;
constexpr int most_rows = (picture::max_side - gap) / pitch_y;

// Rounds up: 10 pictures in 4 columns give (10 + 3) / 4 = 3 rows. The cap is applied before
// narrowing to int, so a huge count can't overflow it. No pictures give 0 rows, which page_for
// raises to 1; columns must be at least 1.
int rows_for(std::size_t count, int columns) {
    const auto c = static_cast<std::size_t>(columns);
    return static_cast<int>(std::min<std::size_t>((count + c - 1) / c, most_rows));
}

// The sheet's rule without a screen: the fewest columns that keep the page
// no taller than it is wide.
int unseen_columns(std::size_t count) {
    const int most =
        static_cast<int>(std::min<std::size_t>(std::max<std::size_t>(count, 1), most_unseen));
    // A cell is taller than it is wide, so equal rows and columns don't pass: 4 pictures in 2
    // columns make 2 rows, and the search goes on.
    for (int c = 1; c < most; ++c)
        if (rows_for(count, c) * pitch_y <= c * pitch_x) return c;
    return most;
}

// The fewest cells across and down a page on a screen shows.
constexpr int min_columns = 3, min_rows = 2;

// Each cell brings one gap with it and the page has one more, hence side - gap: (640 - 4) / 68
// gives 9 columns, 616 pixels wide.
int fitting(int side, int pitch, int most) { return std::clamp((side - gap) / pitch, 1, most); }

struct canvas {
    // set checks no bounds; whoever draws must stay inside the page.
    picture::image im;
    void set(int x, int y, std::uint8_t v) {
        im.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(im.width) +
                  static_cast<std::size_t>(x)] = v;
    }
};

// The thumbnail as drawn: `source` each pixel `scale` pixels a side.
struct scaled {
    const picture::image* source = nullptr;
    picture::image small; // the shrunk one, when it is shrunk
    int scale = 1;
};

// scaled_of divides by both sides and draw_thumb reads pixels by index, so empty or short images
// have to be turned away here.
bool drawable(const picture::image* im) {
    return im && kept_width(*im) > 0 && kept_height(*im) > 0 &&
           im->pixels.size() >= picture::pixel_count(*im);
}

scaled scaled_of(const thumb& t, const colour::shrink_rules& rules) {
    scaled s;
    const picture::image& im = *t.im;
    const int w = picture::kept_width(im), h = picture::kept_height(im);
    if (w <= cell && h <= cell) {
        s.source = &im;
        // The tighter side decides: 20 x 10 gets min(3, 6) = 3 and is drawn 60 x 30.
        s.scale = std::min(cell / w, cell / h);
        return s;
    }
    colour::shrink_rules r = rules;
    r.transparent = t.holes;
    // Keeps 255 out of the colours an average can be matched to; otherwise a solid patch could
    // come out as a hole.
    if (t.holes) r.limit = std::min(r.limit, 255);
    colour::shrink(im, colour::factor_to_fit(w, h, cell), r, s.small);
    s.source = &s.small;
    return s;
}

// The thumbnail centred in the square whose top left is (left, top).
void draw_thumb(canvas& c, const thumb& t, const colour::shrink_rules& rules, int left, int top) {
    const scaled s = scaled_of(t, rules);
    const int sw = picture::kept_width(*s.source), sh = picture::kept_height(*s.source);
    const int w = sw * s.scale, h = sh * s.scale;
    // An odd pixel left over goes to the right or the bottom.
    const int x0 = left + (cell - w) / 2, y0 = top + (cell - h) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v =
                s.source
                    ->pixels[static_cast<std::size_t>(y / s.scale) * static_cast<std::size_t>(sw) +
                             static_cast<std::size_t>(x / s.scale)];
            // The squares follow the drawn pixels, not the source's, so they aren't magnified with
            // a small picture.
            c.set(x0 + x, y0 + y, t.holes && v == 255 ? picture::square_at(x, y) : v);
        }
}

// A ring frame_width wide just outside the cell (its square and its name).
void draw_frame(canvas& c, int left, int top) {
    // The ring uses 2 of the gap's 4 pixels, so it stays on the page even at its edge and touches
    // no neighbouring cell.
    const int x0 = left - frame_width, x1 = left + cell + frame_width;
    const int y0 = top - frame_width, y1 = top + cell + label_gap + label_height + frame_width;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (x < left || x >= x1 - frame_width || y < top || y >= y1 - frame_width)
                c.set(x, y, frame_colour);
}

} // namespace

page page_for(std::size_t count, int width, int height) {
    page p;
    if (width == 0 && height == 0) {
        p.columns = unseen_columns(count);
        p.rows = std::clamp(rows_for(count, p.columns), 1, most_unseen);
        return p;
    }
    // A view too small for a grid (a terminal's few half cells) gets the page
    // of a view a whole factor larger, which the display then shrinks to it:
    // small thumbnails, but a grid to choose from.
    const int k = std::max({1, (min_columns * pitch_x + gap + width - 1) / std::max(width, 1),
                            (min_rows * pitch_y + gap + height - 1) / std::max(height, 1)});
    // k is rounded up: 3 columns need 208 pixels, so a width of 80 asks for (208 + 79) / 80 = 3.
    // Both sides grow by the larger of the two factors, which keeps the view's shape.
    width *= k;
    height *= k;
    p.columns = fitting(width, pitch_x, most_columns);
    p.columns = std::max(
        1, static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(p.columns), count)));
    // Rows come after columns because they depend on the final number of them.
    p.rows = std::clamp(rows_for(count, p.columns), 1, fitting(height, pitch_y, most_rows));
    return p;
}

void keep_in_view(page& p, std::size_t chosen) {
    const auto columns = static_cast<std::size_t>(p.columns);
    const std::size_t row = chosen / columns, first_row = p.first / columns;
    const auto rows = static_cast<std::size_t>(p.rows);
    // With 4 columns, 3 rows and first 0, choosing 17 (row 4) makes first (4 + 1 - 3) * 4 = 8, its
    // row the last one shown. The final branch puts first back on a row's start after the number
    // of columns has changed.
    if (row < first_row)
        p.first = row * columns;
    else if (row >= first_row + rows)
        p.first = (row + 1 - rows) * columns;
    else
        p.first = first_row * columns;
}

bool move(std::size_t& chosen, int key, std::size_t count, const page& p) {
    namespace keys = platform::keys;
    const auto on = platform::display::key_of;
    const std::size_t last = count ? count - 1 : 0;
    const auto columns = static_cast<std::size_t>(p.columns);
    const auto back = [&](std::size_t by) { chosen = chosen > by ? chosen - by : 0; };
    // Compares the distance left instead of adding first, so nothing wraps. Down from 7 among 10
    // pictures in 4 columns lands on 9, the last.
    const auto on_by = [&](std::size_t by) { chosen = last - chosen > by ? chosen + by : last; };
    // Must come before the steps: with chosen past last, last - chosen would wrap round.
    chosen = std::min(chosen, last);
    if (key == on(keys::left))
        back(1);
    else if (key == on(keys::right))
        on_by(1);
    else if (key == on(keys::up))
        back(columns);
    else if (key == on(keys::down))
        on_by(columns);
    else if (key == on(keys::page_up))
        back(p.size());
    else if (key == on(keys::page_down))
        on_by(p.size());
    else if (key == on(keys::home))
        chosen = 0;
    else if (key == on(keys::end))
        chosen = last;
    else
        return false;
    return true;
}

picture::image draw(const std::vector<thumb>& thumbs, const page& p, std::size_t chosen,
                    const colour::shrink_rules& rules) {
    canvas c;
    picture::resize(c.im, static_cast<std::int16_t>(p.columns * pitch_x + gap),
                    static_cast<std::int16_t>(p.rows * pitch_y + gap));
    std::fill(c.im.pixels.begin(), c.im.pixels.end(), background);
    const std::size_t end = std::min(thumbs.size(), p.first + p.size());
    for (std::size_t k = p.first; k < end; ++k) {
        const int at = static_cast<int>(k - p.first);
        // Cell 5 of a page with 4 columns is in column 1 of row 1, so left is 4 + 68 = 72.
        const int left = gap + at % p.columns * pitch_x, top = gap + at / p.columns * pitch_y;
        const thumb& t = thumbs[k];
        if (drawable(t.im)) draw_thumb(c, t, rules, left, top);
        // The name is drawn even when the picture can't be, so an empty cell still tells which one
        // it is.
        picture::draw_text(c.im.pixels.data(), c.im.width, c.im.height, left,
                           top + cell + label_gap, picture::label_text(shown(t.name), cell),
                           text_colour);
        if (k == chosen) draw_frame(c, left, top);
    }
    return c.im;
}

} // namespace cli::grid
