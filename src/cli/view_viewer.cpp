/*
 * Keeps one picture read in full and on the screen, and turns keys into another way of showing it
 * or into a grid of thumbnails. Drawing runs through present or show_grid into show, which paints
 * the image into buffers the viewer owns and hands the display pointers to them. Whole pictures
 * are read through read_again, so one that failed isn't tried twice; mip levels are read apart. A
 * level and the sky layers exclude each other, since both are held in variant.
 */
#include "cli/view_viewer.h"

#include "picture/font.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "platform/lifetime.h"

#include <algorithm>

namespace cli::viewing {

namespace {

namespace display = platform::display;
namespace keys = platform::keys;

// The game plays an animation at about five frames a second.
constexpr int frame_ms = 200;

using display::key_of;

} // namespace

// Members are initialised in the order the header declares them, so pictures already holds the
// list when bad and seen take its size. The game is held by reference and must outlive the viewer.
viewer::viewer(const game& game_colours, own_colours r, std::vector<input> all)
    : g(game_colours), rule(r), pictures(std::move(all)), bad(pictures.size(), 0),
      seen(pictures.size(), 0) {}

// A failed read marks the picture bad and leaves seen as it was. After a first success seen makes
// every later read quiet, so coming back to a picture doesn't repeat its notes.
bool viewer::read_again(std::size_t k, shown_picture& p) {
    if (bad[k]) return false;
    if (!read_shown(pictures[k], g, rule, p, 0, seen[k] != 0)) {
        bad[k] = 1;
        return false;
    }
    seen[k] = 1;
    return true;
}

// The zoom is left alone, so it carries over to the next picture; only the position goes back to
// the corner.
void viewer::show_whole() {
    level = 0;
    layers = false;
    variant = {};
    left = top = 0;
}

void viewer::put_up(std::size_t k, shown_picture p) {
    up = std::move(p);
    at = k;
    show_whole();
}

bool viewer::read_up(std::size_t k) {
    shown_picture p;
    if (!read_again(k, p)) return false;
    put_up(k, std::move(p));
    return true;
}

// Only reads; the caller draws with present. A dir of -1 becomes the largest size_t, so adding it
// steps back by one: from 2 to 1 to 0, then round to a huge k that fails the size test and ends
// the loop.
bool viewer::go(std::size_t target, int dir) {
    // Reaching the one up, it stays as it is shown.
    for (std::size_t k = target; k < pictures.size(); k += static_cast<std::size_t>(dir))
        if ((k == at && !up.im.pixels.empty()) || read_up(k)) return true;
    return false;
}

const picture::image& viewer::showing() const { return level || layers ? variant : up.im; }

void viewer::show(const picture::image& im, bool holes_squared, const std::string& status,
                  bool dump) {
    paint(im, g, holes_squared, paint_);
    display::frame f{paint_.rgb.data(), picture::kept_width(im), picture::kept_height(im),
                     paint_.marked.data()};
    // zoom_now and open_grid pass the same many() to display::area, so the view they measure
    // agrees with whether a status line is drawn.
    if (many()) {
        status_ = status;
        status_px_ = status_drawn(status);
        f.status = status_.c_str();
        f.status_rgb = status_px_.rgb.data();
        f.status_width = status_px_.width;
        f.status_height = status_px_.height;
    }
    f.zoom = zoom;
    f.left = left;
    f.top = top;
    if (!dump) {
        // Without a dump the marked pixels simply take the place of the plain ones.
        if (marks) f.rgb = paint_.marked.data();
        return display::redraw(f);
    }
    display::set_title(pictures[at].name.c_str());
    // The dump is the picture as it is, never its marks.
    display::show_frame(f);
    if (!marks) return;
    f.rgb = paint_.marked.data();
    display::redraw(f);
}

void viewer::present(bool dump) {
    std::string more;
    if (level) more = "mip level " + std::to_string(level);
    if (layers) more = "sky layers";
    const picture::image& im = showing();
    show(im, up.kind == "fence",
         status_text(pictures[at], at + 1, pictures.size(), im, up.kind, more), dump);
}

// ---- modes -----------------------------------------------------------------

void viewer::next_level() {
    if (!is_texture(up.k)) return;
    // Past the last level, or at one without pixels (none smaller has any),
    // the full size comes back; so it does after a level that can't be read, said.
    const int next = level + 1;
    shown_picture p;
    // A 64 x 16 texture has 8 x 2 at level 3, but a 64 x 4 one has a height of 4 >> 3 = 0 there,
    // so nothing is read and the full size returns.
    const bool smaller = next <= 3 && (up.im.width >> next) > 0 && (up.im.height >> next) > 0 &&
                         read_shown(pictures[at], g, rule, p, next, true);
    // Comes after next was worked out from level, and before variant is filled, because it clears
    // both.
    show_whole();
    if (smaller) {
        level = next;
        variant = std::move(p.im);
    }
    present(true);
}

// All the frames are read before the first is shown, those that can't be being left out. The frame
// up when a key stops it stays the one up.
void viewer::play(bool alternate) {
    const std::vector<std::size_t> set = animation_of(pictures, at, alternate);
    std::vector<std::size_t> frames;
    std::vector<shown_picture> read;
    for (const std::size_t k : set) {
        shown_picture p;
        if (!read_again(k, p)) continue;
        frames.push_back(k);
        read.push_back(std::move(p));
    }
    // One frame alone is no animation: nothing to play.
    if (frames.size() < 2) return;
    for (std::size_t i = 0;; i = (i + 1) % frames.size()) {
        // read[i] is copied, not moved, as the loop comes round to it again.
        put_up(frames[i], read[i]);
        present(true);
        // The key that stops it does nothing more, but q and Escape end the
        // program here as everywhere.
        const int key = platform::read_key(frame_ms);
        if (key == 'q' || key == 27) platform::quit(0);
        if (key != platform::no_key) return;
    }
}

zoomed viewer::zoom_now() const {
    int w = 0, h = 0;
    display::area(many(), w, h);
    const picture::image& im = showing();
    return {picture::kept_width(im), picture::kept_height(im), w, h, zoom, left, top};
}

void viewer::zoom_to(const zoomed& z) {
    zoom = z.zoom;
    left = z.left;
    top = z.top;
}

bool viewer::pans() const { return past_the_view(zoom_now()); }

// The zoom must be at least 1, as the view is divided by it. A view 1280 wide at zoom 4 shows 320
// picture pixels, so a key moves 40.
void viewer::pan(int key) {
    zoomed z = zoom_now();
    // An eighth of the view a key, at least a pixel.
    const int dx = std::max(1, z.view_width / z.zoom / 8);
    const int dy = std::max(1, z.view_height / z.zoom / 8);
    if (key == key_of(keys::left)) z.left -= dx;
    if (key == key_of(keys::right)) z.left += dx;
    if (key == key_of(keys::up)) z.top -= dy;
    if (key == key_of(keys::down)) z.top += dy;
    clamp(z);
    zoom_to(z);
    present(false);
}

bool viewer::mode_key(int key) {
    switch (key) {
    case 'm':
        next_level();
        return true;
    case 's':
        // Layers are half as wide as the sky, so the position is reset with them; a sky under 2
        // wide has no halves. The key counts as handled even when nothing changes.
        if (up.kind == "sky" && picture::kept_width(up.im) >= 2) {
            layers = !layers;
            level = 0;
            variant = layers ? sky_layers(up.im) : picture::image{};
            left = top = 0;
            present(true);
        }
        return true;
    case 'a':
    case 'A':
        play(key == 'A');
        return true;
    case 'g':
        open_grid();
        return true;
    case '+':
    case '=':
    case '-':
    case '0': {
        zoomed z = zoom_now();
        if (key == '0') z.zoom = 0;
        zoom_by(z, key == '0' ? 0 : key == '-' ? -1 : 1);
        zoom_to(z);
        present(false);
        return true;
    }
    case '\t':
        marks = !marks;
        if (in_grid)
            show_grid(false);
        else
            present(false);
        return true;
    default:
        return false;
    }
}

// ---- the grid --------------------------------------------------------------

void viewer::open_grid() {
    thumbs.assign(pictures.size(), {});
    cells.assign(pictures.size(), {});
    for (std::size_t k = 0; k < pictures.size(); ++k) cells[k].name = name_of(pictures[k]);
    int w = 0, h = 0;
    display::area(many(), w, h);
    chosen = at;
    page = grid::page_for(pictures.size(), w, h);
    grid::keep_in_view(page, chosen);
    in_grid = true;
    // show applies the zoom and position to any image, so they are cleared lest the grid be drawn
    // enlarged or moved.
    zoom = left = top = 0;
    show_grid(true);
}

// Only the page's pictures are held: a WAD of thousands opens its grid at
// once, in the memory of one page.
void viewer::read_page() {
    // The last page may be short: with first 40, a page of 20 and 50 pictures, to is 50.
    const std::size_t from = page.first, to = std::min(pictures.size(), page.first + page.size());
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        const bool on_page = k >= from && k < to;
        if (!on_page) {
            thumbs[k] = {};
            cells[k].im = nullptr;
            continue;
        }
        // A set im means the thumbnail is already held. It points into thumbs, which must not be
        // resized while the grid is up.
        if (cells[k].im) continue;
        if (k == at)
            thumbs[k] = up;
        else if (!read_again(k, thumbs[k]))
            continue;
        cells[k].im = &thumbs[k].im;
        // As the picture itself shows: only a fence's 255 is a hole.
        cells[k].holes = thumbs[k].kind == "fence";
    }
}

void viewer::show_grid(bool dump) {
    read_page();
    const picture::image im =
        grid::draw(cells, page, chosen, {g.levels, g.limit, compare_of(g), g.transparent});
    // No squares are asked for here, since each cell carries its own holes flag into grid::draw.
    show(im, false,
         "grid  " + std::to_string(chosen + 1) + "/" + std::to_string(pictures.size()) + "  " +
             picture::glyph_text(pictures[chosen].name),
         dump);
}

void viewer::close_grid() {
    in_grid = false;
    thumbs = {};
    cells = {};
}

void viewer::grid_key(int key) {
    if (key == '\r' || key == '\n') {
        const std::size_t target = chosen;
        close_grid();
        // One that can't be shown: the next that can, else the one before.
        if (target != at && !go(target, 1)) go(target, -1);
        // Drawn even when neither direction found a picture, because the grid is still on the
        // screen and the old picture has to replace it.
        return present(true);
    }
    if (key == 'g') {
        close_grid();
        return present(true);
    }
    // Tab is the one mode key passed on; with in_grid set, mode_key redraws the grid and not the
    // picture.
    if (key == '\t') {
        mode_key(key);
        return;
    }
    if (grid::move(chosen, key, pictures.size(), page)) {
        grid::keep_in_view(page, chosen);
        show_grid(true);
    }
}

} // namespace cli::viewing
