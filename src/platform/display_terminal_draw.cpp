// The terminal display's cells: one character cell is two pixels stacked,
// the upper half block in the upper pixel's colour on the lower pixel's
// colour. A picture fitted to the terminal keeps its shape (square pixels)
// and is centred on black, scaled up by a whole factor at most, and to no
// more than a million cells, so that a frame is quick to write even to a
// huge terminal. The cells last drawn are kept, so that the next frame
// writes only those that changed: stepping through pictures or moving a
// zoomed one then costs what changed, not the screen.
#include "platform/display_terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace platform::display::terminal {

namespace {

// Cell (column, row) of a box `width` cells wide, kept row after row.
std::size_t cell_index(int row, int width, int column) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(column);
}

// ---- scaling -----------------------------------------------------------
// Averaged over each cell's share of the screen, in linear light: a
// one-pixel line or a dither then still shows, at its true brightness,
// where picking one pixel would drop it or flicker between sizes.

float linear[256];   // 8-bit level to linear light
float midpoint[255]; // between linear[i] and linear[i + 1], to go back

// x to the power 2.4 for x in (0, 1], as x squared times the fifth root of x
// squared (by Newton's method): keeps the maths library out of every start-up.
double power_2_4(double x) {
    double a = x * x, y = 1.0;
    for (int k = 0; k < 40; ++k) y -= (y * y * y * y * y - a) / (5 * y * y * y * y);
    return a * y;
}

void make_light_tables() {
    for (int i = 0; i < 256; ++i) {
        double v = i / 255.0;
        linear[i] = static_cast<float>(v <= 0.04045 ? v / 12.92 : power_2_4((v + 0.055) / 1.055));
    }
    for (int i = 0; i < 255; ++i) midpoint[i] = (linear[i] + linear[i + 1]) / 2;
}

// The nearest 8-bit level, so a plain colour comes back exactly as it went in.
std::uint8_t level_of(float light) {
    return static_cast<std::uint8_t>(std::upper_bound(midpoint, midpoint + 255, light) - midpoint);
}

// The most character cells a picture takes, whatever the terminal's size: a
// frame is then at most some tens of bytes a cell (about a megabyte for the
// demo's test card) and shows within seconds, where filling 65535 x 65535
// cells took minutes. The rest is black, erased once. The cells kept for the
// next frame are as many at most.
constexpr std::int64_t most_cells = 1000000;

std::int64_t cells_of(std::int64_t w, std::int64_t h) { return w * ((h + 1) / 2); }

// The picture shrunk into a box of cols x room_h pixels, its shape kept.
void shrink(const shown& s, std::int64_t cols, std::int64_t room_h, int& w, int& h) {
    const std::int64_t fw = std::max(s.width, 1), fh = std::max(s.height, 1);
    if (cols * fh <= room_h * fw) {
        w = static_cast<int>(cols);
        h = static_cast<int>(std::max<std::int64_t>(1, (cols * fh + fw / 2) / fw));
    } else {
        h = static_cast<int>(room_h);
        w = static_cast<int>(std::max<std::int64_t>(1, (room_h * fw + fh / 2) / fh));
    }
}

// The picture's size in pixels in a view of cols x rows cells: as large as
// fits (a whole factor when it is bigger than the screen), its shape kept,
// and within most_cells.
void fit(const shown& s, int cols, int rows, int& w, int& h) {
    const std::int64_t room_h = rows * 2, fw = std::max(s.width, 1), fh = std::max(s.height, 1);
    std::int64_t k = std::min(cols / fw, room_h / fh);
    while (k >= 1 && cells_of(fw * k, fh * k) > most_cells) --k;
    if (k >= 1) {
        w = static_cast<int>(fw * k);
        h = static_cast<int>(fh * k);
        return;
    }
    // Shrunk to the terminal, a picture may still be larger than most_cells
    // (a big one in view): then it is shrunk into the widest box that keeps
    // it within, found by halving (one column is always within).
    std::int64_t lo = 1, hi = cols;
    while (lo < hi) {
        const std::int64_t mid = (lo + hi + 1) / 2;
        shrink(s, mid, room_h, w, h);
        if (cells_of(w, h) <= most_cells)
            lo = mid;
        else
            hi = mid - 1;
    }
    shrink(s, lo, room_h, w, h);
}

// Source span [from, to) of output pixel i out of n along a side of size.
void span(int i, int n, int size, int& from, int& to) {
    from = i * size / n;
    to = std::max(from + 1, (i + 1) * size / n);
}

rgb_colour sample(const shown& s, int x0, int x1, int y0, int y1) {
    const std::uint8_t* rgb = s.rgb.data();
    if (x1 - x0 == 1 && y1 - y0 == 1) {
        const std::uint8_t* p = rgb + 3 * (static_cast<std::int64_t>(y0) * s.width + x0);
        return {p[0], p[1], p[2]};
    }
    float sum[3] = {0, 0, 0};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += linear[rgb[3 * (static_cast<std::int64_t>(y) * s.width + x) + c]];
    float n = static_cast<float>((x1 - x0) * (y1 - y0));
    return {level_of(sum[0] / n), level_of(sum[1] / n), level_of(sum[2] / n)};
}

// ---- the cells -----------------------------------------------------------

struct cell {
    std::uint32_t upper, lower; // the glyph: a blank when they are the same
    bool operator==(const cell&) const = default;
};

struct rect {
    int x = 0, y = 0, w = 0, h = 0; // in cells, from the top left (0, 0)
    bool holds(int cx, int cy) const { return cx >= x && cx < x + w && cy >= y && cy < y + h; }
};

// What the screen shows: all black but the cells of `at`. A terminal has a
// column at least: 0 columns is a screen not known, drawn whole next.
struct screen {
    int cols = 0, rows = 0;
    bool status = false;
    rect at;
    std::vector<cell> cells; // at's, row after row
    std::string status_text;
};

screen last;

// Builds the escape sequences, sending a colour only when it changes.
struct painter {
    std::string out;
    std::uint32_t fg = 0, bg = 0;
    bool fg_set = false, bg_set = false;
    bool sent = false; // some of it went out already

    void colour(int layer, std::uint32_t c) { append_colour(out, layer, c); }
    void move(int row, int col) { // from 0, the terminal's from 1
        char code[32];
        std::snprintf(code, sizeof code, "\033[%d;%dH", row + 1, col + 1);
        out += code;
    }
    void put(const cell& c) {
        if (!bg_set || bg != c.lower) colour(48, c.lower);
        bg = c.lower;
        bg_set = true;
        if (c.upper == c.lower) {
            out += ' '; // the same colour twice needs no glyph
            return;
        }
        if (!fg_set || fg != c.upper) colour(38, c.upper);
        fg = c.upper;
        fg_set = true;
        out += "\u2580";
    }
    // What is built goes out now and then: a frame's memory stays small.
    void flush_if_big() {
        if (out.size() < 65536) return;
        write_all(out.data(), out.size());
        out.clear();
        sent = true;
    }
};

// A zoomed picture is drawn in at most most_cells of the view (centred in it).
rect bounded(rect v) {
    if (std::int64_t{v.w} * v.h <= most_cells) return v;
    const int w = std::min(v.w, 1000);
    const int h = static_cast<int>(std::min<std::int64_t>(v.h, most_cells / w));
    return {v.x + (v.w - w) / 2, v.y + (v.h - h) / 2, w, h};
}

// The picture fitted to the view: the cells it takes and what they show.
void fitted_cells(const shown& s, rect view, rect& at, std::vector<cell>& out) {
    int w, h;
    fit(s, view.w, view.h, w, h);
    at = {view.x + (view.w - w) / 2, view.y + (view.h - (h + 1) / 2) / 2, w, (h + 1) / 2};
    auto pixel = [&](int x, int y) {
        if (y >= h) return black();
        int x0, x1, y0, y1;
        span(x, w, s.width, x0, x1);
        span(y, h, s.height, y0, y1);
        return code_of(sample(s, x0, x1, y0, y1));
    };
    out.resize(static_cast<std::size_t>(at.w) * static_cast<std::size_t>(at.h));
    for (int r = 0; r < at.h; ++r)
        for (int c = 0; c < at.w; ++c)
            out[cell_index(r, at.w, c)] = {pixel(c, 2 * r), pixel(c, 2 * r + 1)};
}

// Along one side of the view: view pixel v shows picture pixel
// start + (v - off) / k for v in [from, to), where it has one.
struct axis {
    std::int64_t off = 0, start = 0;
    int from = 0, to = 0;
};

// size picture pixels at k view pixels each in room: centred when they fit
// (on a whole step: a cell for the rows), else from picture pixel `first`.
axis axis_of(int size, int k, int first, int room, int step) {
    const std::int64_t span_of = std::int64_t{size} * k;
    axis a;
    if (span_of <= room) {
        a.off = step * ((room / step - (span_of + step - 1) / step) / 2);
    } else {
        a.start = first;
    }
    a.from = static_cast<int>(std::clamp<std::int64_t>(a.off - a.start * k, 0, room));
    a.to = static_cast<int>(std::clamp<std::int64_t>(a.off + (size - a.start) * k, a.from, room));
    return a;
}

// The picture at s.zoom view pixels a side to each of its own.
void zoomed_cells(const shown& s, rect view, rect& at, std::vector<cell>& out) {
    const rect box = bounded(view);
    const axis ax = axis_of(s.width, s.zoom, s.left, box.w, 1);
    const axis ay = axis_of(s.height, s.zoom, s.top, 2 * box.h, 2);
    at = {box.x + ax.from, box.y + ay.from / 2, ax.to - ax.from, (ay.to + 1) / 2 - ay.from / 2};
    if (ax.from >= ax.to || ay.from >= ay.to) at.w = at.h = 0;
    auto pixel = [&](int x, int y) {
        if (y < ay.from || y >= ay.to) return black();
        const std::int64_t px = ax.start + (x - ax.off) / s.zoom;
        const std::int64_t py = ay.start + (y - ay.off) / s.zoom;
        const std::uint8_t* p = &s.rgb[static_cast<std::size_t>(3 * (py * s.width + px))];
        return code_of({p[0], p[1], p[2]});
    };
    out.resize(static_cast<std::size_t>(at.w) * static_cast<std::size_t>(at.h));
    for (int r = 0; r < at.h; ++r)
        for (int c = 0; c < at.w; ++c) {
            const int y = 2 * (ay.from / 2 + r);
            out[cell_index(r, at.w, c)] = {pixel(ax.from + c, y), pixel(ax.from + c, y + 1)};
        }
}

// The status row's text: printable bytes, a '?' for any other, cut to the width.
std::string status_line(const std::string& text, int cols) {
    std::string out = text.substr(0, static_cast<std::size_t>(cols));
    for (char& c : out)
        if (c < ' ' || c > '~') c = '?';
    return out;
}

// Light grey on black, erased to the end first: a text reaching the last
// column leaves the cursor there, where an erase would take its last letter.
void put_status(painter& p, int row, const std::string& text) {
    p.move(row, 0);
    p.out += "\033[0m";
    p.colour(38, code_of({200, 200, 200}));
    p.colour(48, black());
    p.out += "\033[2K";
    p.out += text;
    p.fg_set = p.bg_set = false;
}

// Every cell of the picture after the screen is erased to black in one go
// (an erase takes the colour set): what is written grows with the picture,
// which is bounded, never with the terminal.
void draw_whole(painter& p, const screen& now) {
    p.colour(48, black());
    p.out += "\033[2J";
    for (int r = 0; r < now.at.h; ++r) {
        p.move(now.at.y + r, now.at.x);
        for (int c = 0; c < now.at.w; ++c) p.put(now.cells[cell_index(r, now.at.w, c)]);
        p.flush_if_big();
    }
    if (now.status) put_status(p, now.rows - 1, now.status_text);
}

cell at_of(const screen& s, int x, int y) {
    if (!s.at.holds(x, y)) return {black(), black()};
    return s.cells[cell_index(y - s.at.y, s.at.w, x - s.at.x)];
}

// Only the cells that differ from what the screen shows, a cursor move to
// each run of them; the cells outside both pictures are black on both.
void draw_changes(painter& p, const screen& now) {
    // The box around both pictures (an empty one has no place).
    const rect& a = last.at.w ? last.at : now.at;
    const rect& b = now.at.w ? now.at : last.at;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    for (int y = y0; a.w && y < y1; ++y) {
        bool in_run = false;
        for (int x = x0; x < x1; ++x) {
            const cell c = at_of(now, x, y);
            const bool changed = !(c == at_of(last, x, y));
            if (changed && !in_run) p.move(y, x);
            if (changed) p.put(c);
            in_run = changed;
        }
        p.flush_if_big();
    }
    if (now.status && now.status_text != last.status_text)
        put_status(p, now.rows - 1, now.status_text);
}

} // namespace

void write_all(const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(STDOUT_FILENO, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            pollfd p = {STDOUT_FILENO, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (w <= 0) return;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

void start_drawing() {
    make_light_tables();
    choose_colours();
}

void forget() { last = {}; }

void view_area(int cols, int rows, bool status, int& width, int& height) {
    const rect view = bounded({0, 0, cols, std::max(rows - (status ? 1 : 0), 1)});
    width = view.w;
    height = 2 * view.h;
}

void draw(const shown& s, int cols, int rows, const char* prefix) {
    screen now;
    now.cols = cols;
    now.rows = rows;
    now.status = s.has_status && rows >= 2;
    const rect view{0, 0, cols, rows - (now.status ? 1 : 0)};
    if (s.width > 0 && s.height > 0) {
        if (s.zoom > 0)
            zoomed_cells(s, view, now.at, now.cells);
        else
            fitted_cells(s, view, now.at, now.cells);
    }
    if (now.status) now.status_text = status_line(s.status, cols);
    const bool whole =
        last.cols != cols || last.rows != rows || last.status != now.status || *prefix;
    painter p;
    p.out = prefix;
    if (whole)
        draw_whole(p, now);
    else
        draw_changes(p, now);
    if (p.sent || !p.out.empty()) p.out += "\033[0m"; // a whole frame always has its erase
    write_all(p.out.data(), p.out.size());
    last = std::move(now);
}

} // namespace platform::display::terminal
