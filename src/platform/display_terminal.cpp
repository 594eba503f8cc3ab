// The graphics screen drawn in the terminal itself, for a user without a
// desktop (over SSH): half blocks (display_terminal_draw.cpp) on the
// alternate screen, so the text screen comes back as it was. This part is
// the backend's life: the frame kept for a resize, the key wait woken by a
// window-size change, and the signals that take the screen away and back.
#include "platform/display_terminal.h"
#include "platform/display.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

namespace platform::display {

namespace {

using terminal::write_all;

const char enter_screen[] = "\033[?1049h\033[?25l";
// The reset comes first: a frame cut short by a signal may have left colours on.
const char leave_screen[] = "\033[0m\033[?25h\033[?1049l";

volatile std::sig_atomic_t on_screen = 0; // the alternate screen is up
volatile std::sig_atomic_t stopped = 0;   // it was up when Ctrl+Z took it down
volatile std::sig_atomic_t redraw = 0;    // fg: the picture is to come back
int wake[2] = {-1, -1};                   // a window-size change writes a byte here

terminal::shown current;            // the frame last shown, at its own size
int drawn_cols = 0, drawn_rows = 0; // the terminal size it was drawn for; 0: not drawn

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

// Ctrl+Z waits until a frame is whole: the shell's screen gets no half of one.
void draw(int cols, int rows, const char* prefix) {
    sigset_t stop, old;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, &old);
    terminal::draw(current, cols, rows, prefix);
    drawn_cols = cols;
    drawn_rows = rows;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// ---- the backend -------------------------------------------------------

bool terminal_start() {
    if (!isatty(STDOUT_FILENO)) return false;
    terminal::start_drawing();
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
        struct sigaction action = {};
        action.sa_handler = on_resize;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGWINCH, &action, nullptr);
    }
    return true;
}

// Whether f is the frame kept in current, pixel for pixel.
bool is_current(const frame& f, std::size_t size) {
    return f.width == current.width && f.height == current.height &&
           (f.status != nullptr) == current.has_status &&
           (!f.status || current.status == f.status) && std::max(f.zoom, 0) == current.zoom &&
           f.left == current.left && f.top == current.top &&
           (size == 0 || std::memcmp(current.rgb.data(), f.rgb, size) == 0);
}

// Shown again and again while pictures are stepped through: the drawing
// writes only the cells that changed since the last frame. The menu shows its
// screen at every key wait, mostly unchanged: a frame already on the screen at
// this size would write nothing, so it is not sampled again either.
void terminal_show(const frame& f, const char*) {
    const std::size_t size =
        static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 3;
    int cols, rows;
    terminal_size(cols, rows);
    if (on_screen && cols == drawn_cols && rows == drawn_rows && is_current(f, size)) return;
    current.rgb.assign(f.rgb, f.rgb + size);
    current.width = f.width;
    current.height = f.height;
    current.has_status = f.status != nullptr;
    current.status = f.status ? f.status : "";
    current.zoom = std::max(f.zoom, 0);
    current.left = f.left;
    current.top = f.top;
    bool entering = !on_screen;
    on_screen = 1;
    if (entering) terminal::forget();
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
                // The shell had the screen: nothing on it is ours any more.
                redraw = 0;
                on_screen = 1;
                terminal::forget();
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
    terminal::view_area(cols, rows, status, w, h);
}

void terminal_hide() {
    stopped = 0;
    redraw = 0;
    if (!on_screen) return;
    write_all(leave_screen, sizeof leave_screen - 1);
    on_screen = 0;
    drawn_cols = drawn_rows = 0;
    terminal::forget();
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
