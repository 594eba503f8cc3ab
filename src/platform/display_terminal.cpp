// The graphics screen drawn in the terminal itself, for a user without a
// desktop (over SSH): one character cell is two pixels stacked, the upper
// half block in the upper pixel's colour on the lower pixel's colour, in
// 24-bit colour on the alternate screen, so the text screen comes back as it
// was. The picture keeps its shape (square pixels) and is centred on black.
// It is scaled up by a whole factor at most, and to no more than a million
// cells, so that a frame is quick to write even to a huge terminal.
#include "platform/display.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace platform::display {

namespace {

const char enter_screen[] = "\033[?1049h\033[?25l";
// The reset comes first: a frame cut short by a signal may have left colours on.
const char leave_screen[] = "\033[0m\033[?25h\033[?1049l";

volatile std::sig_atomic_t on_screen = 0; // the alternate screen is up
volatile std::sig_atomic_t stopped = 0;   // it was up when Ctrl+Z took it down
volatile std::sig_atomic_t redraw = 0;    // fg: the picture is to come back
int wake[2] = {-1, -1};                   // a window-size change writes a byte here

// The picture last shown, at its own size (the menu's screen is 320x200).
std::vector<std::uint8_t> shown_rgb;
int frame_w = 0, frame_h = 0;
int drawn_cols = 0, drawn_rows = 0; // the terminal size it was drawn for; 0: not drawn

struct rgb_colour {
    std::uint8_t r, g, b;
    bool operator==(const rgb_colour&) const = default;
};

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

void on_resize(int) {
    int saved = errno;
    char b = 1;
    [[maybe_unused]] ssize_t r = write(wake[1], &b, 1);
    errno = saved;
}

void terminal_size(int& cols, int& rows) {
    winsize ws = {};
    bool known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0;
    cols = known ? ws.ws_col : 80;
    rows = known ? ws.ws_row : 24;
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
// cells took minutes. The rest is black, erased once.
constexpr std::int64_t most_cells = 1000000;

std::int64_t cells_of(std::int64_t w, std::int64_t h) { return w * ((h + 1) / 2); }

// The picture shrunk into a box of cols x room_h pixels, its shape kept.
void shrink(std::int64_t cols, std::int64_t room_h, int& w, int& h) {
    const std::int64_t fw = std::max(frame_w, 1), fh = std::max(frame_h, 1);
    if (cols * fh <= room_h * fw) {
        w = static_cast<int>(cols);
        h = static_cast<int>(std::max<std::int64_t>(1, (cols * fh + fw / 2) / fw));
    } else {
        h = static_cast<int>(room_h);
        w = static_cast<int>(std::max<std::int64_t>(1, (room_h * fw + fh / 2) / fh));
    }
}

// The picture's size in pixels on a terminal of cols x rows cells: as large as
// fits (a whole factor when it is bigger than the screen), its shape kept,
// and within most_cells.
void fit(int cols, int rows, int& w, int& h) {
    const std::int64_t room_h = rows * 2, fw = std::max(frame_w, 1), fh = std::max(frame_h, 1);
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
        shrink(mid, room_h, w, h);
        if (cells_of(w, h) <= most_cells)
            lo = mid;
        else
            hi = mid - 1;
    }
    shrink(lo, room_h, w, h);
}

// Source span [from, to) of output pixel i out of n along a side of size.
void span(int i, int n, int size, int& from, int& to) {
    from = i * size / n;
    to = std::max(from + 1, (i + 1) * size / n);
}

rgb_colour sample(const std::uint8_t* rgb, int x0, int x1, int y0, int y1) {
    if (x1 - x0 == 1 && y1 - y0 == 1) {
        const std::uint8_t* p = rgb + 3 * (static_cast<std::int64_t>(y0) * frame_w + x0);
        return {p[0], p[1], p[2]};
    }
    float sum[3] = {0, 0, 0};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += linear[rgb[3 * (static_cast<std::int64_t>(y) * frame_w + x) + c]];
    float n = static_cast<float>((x1 - x0) * (y1 - y0));
    return {level_of(sum[0] / n), level_of(sum[1] / n), level_of(sum[2] / n)};
}

// ---- drawing -----------------------------------------------------------

// Builds the escape sequences of one cell row, sending a colour only when it changes.
struct painter {
    std::string out;
    rgb_colour fg{}, bg{};
    bool fg_set = false, bg_set = false;

    void colour(int layer, const rgb_colour& c) {
        char code[32];
        std::snprintf(code, sizeof code, "\033[%d;2;%d;%d;%dm", layer, c.r, c.g, c.b);
        out += code;
    }
    void cell(const rgb_colour& upper, const rgb_colour& lower) {
        if (!bg_set || bg != lower) colour(48, lower);
        bg = lower;
        bg_set = true;
        if (upper == lower) {
            out += ' '; // the same colour twice needs no glyph
            return;
        }
        if (!fg_set || fg != upper) colour(38, upper);
        fg = upper;
        fg_set = true;
        out += "\u2580";
    }
};

// The picture's pixel at (x, y) of a w x h rendering, made when it is drawn:
// the memory a frame takes is one cell row, whatever the terminal's size.
struct sampler {
    int w, h;
    rgb_colour at(int x, int y) const {
        int x0, x1, y0, y1;
        span(x, w, frame_w, x0, x1);
        span(y, h, frame_h, y0, y1);
        return sample(shown_rgb.data(), x0, x1, y0, y1);
    }
};

// The screen cleared to black in one go (an erase takes the colour set), then
// only the picture's cells: what is written grows with the picture, which is
// bounded, never with the terminal.
void draw_frame(int cols, int rows, const char* prefix) {
    int w, h;
    fit(cols, rows, w, h);
    const sampler pic{w, h};
    const int left = (cols - w) / 2, top = (rows - (h + 1) / 2) / 2;
    const rgb_colour black{0, 0, 0};
    auto pixel = [&](int x, int y) { return y < h ? pic.at(x, y) : black; };
    painter p;
    p.out = prefix;
    p.out += "\033[48;2;0;0;0m\033[2J";
    for (int r = 0; r < (h + 1) / 2; ++r) {
        char home[32];
        std::snprintf(home, sizeof home, "\033[%d;%dH", top + r + 1, left + 1);
        p.out += home;
        for (int c = 0; c < w; ++c) p.cell(pixel(c, 2 * r), pixel(c, 2 * r + 1));
        if (p.out.size() >= 65536) {
            write_all(p.out.data(), p.out.size());
            p.out.clear();
        }
    }
    p.out += "\033[0m";
    write_all(p.out.data(), p.out.size());
    drawn_cols = cols;
    drawn_rows = rows;
}

// Ctrl+Z waits until a frame is whole: the shell's screen gets no half of one.
void draw(int cols, int rows, const char* prefix) {
    sigset_t stop, old;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, &old);
    draw_frame(cols, rows, prefix);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// ---- the backend -------------------------------------------------------

bool terminal_start() {
    if (!isatty(STDOUT_FILENO)) return false;
    make_light_tables();
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
        struct sigaction action = {};
        action.sa_handler = on_resize;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGWINCH, &action, nullptr);
    }
    return true;
}

void terminal_show(const frame& f, const char*) {
    const std::size_t size =
        static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 3;
    bool same = drawn_cols > 0 && f.width == frame_w && f.height == frame_h &&
                std::memcmp(shown_rgb.data(), f.rgb, size) == 0;
    shown_rgb.assign(f.rgb, f.rgb + size);
    frame_w = f.width;
    frame_h = f.height;
    int cols, rows;
    terminal_size(cols, rows);
    if (same && cols == drawn_cols && rows == drawn_rows) return;
    bool entering = !on_screen;
    on_screen = 1;
    draw(cols, rows, entering ? enter_screen : "");
}

void drain_wake() {
    char junk[64];
    while (read(wake[0], junk, sizeof junk) > 0) {
    }
}

std::int64_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

int terminal_wait(int fd, int ms) {
    const std::int64_t deadline = ms < 0 ? 0 : now_ms() + ms;
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        const int left =
            ms < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, deadline - now_ms()));
        int n = poll(p, wake[0] >= 0 ? 2 : 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return input_ready;
        if (n == 0) return timed_out;
        if (p[1].revents & POLLIN) {
            drain_wake();
            int cols, rows;
            terminal_size(cols, rows);
            if (redraw) {
                redraw = 0;
                on_screen = 1;
                draw(cols, rows, enter_screen);
            } else if (on_screen && (cols != drawn_cols || rows != drawn_rows)) {
                draw(cols, rows, "");
            }
        }
        if (p[0].revents) return input_ready; // a key, or the end of input
    }
}

void terminal_area(bool status, int& w, int& h) {
    int cols, rows;
    terminal_size(cols, rows);
    w = cols;
    h = 2 * std::max(rows - (status ? 1 : 0), 1);
}

void terminal_hide() {
    stopped = 0;
    redraw = 0;
    if (!on_screen) return;
    write_all(leave_screen, sizeof leave_screen - 1);
    on_screen = 0;
    drawn_cols = drawn_rows = 0;
}

void terminal_emergency() {
    if (!on_screen) return;
    [[maybe_unused]] ssize_t r = write(STDOUT_FILENO, leave_screen, sizeof leave_screen - 1);
    on_screen = 0;
}

void terminal_stopping() {
    stopped = on_screen;
    terminal_emergency();
}

// Drawing is no work for a signal handler: the key wait does it, woken here.
void terminal_continued() {
    if (!stopped) return;
    stopped = 0;
    redraw = 1;
    char b = 1;
    [[maybe_unused]] ssize_t r = write(wake[1], &b, 1);
}

} // namespace

const backend terminal_backend = {
    "terminal",    terminal_start,     terminal_show,     terminal_wait,      terminal_area,
    terminal_hide, terminal_emergency, terminal_stopping, terminal_continued,
};

} // namespace platform::display
