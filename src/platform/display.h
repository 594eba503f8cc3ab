// The display backends: where the graphics screen is really shown.
// Chosen once by LUMPIX_DISPLAY (none, window, terminal, auto); a backend is
// started only when the graphics screen is first asked for.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform::display {

// A key that a backend takes itself (from its window) is its character code,
// or extended | scan code for a key without one (cursor and function keys).
constexpr int extended = 0x100;
// The code of the key with that scan code (platform/keys.h).
constexpr int key_of(int scan) { return extended | scan; }
// wait() answers this when standard input has something to read,
constexpr int input_ready = -1;
// and this when the time it was given passed with no key.
constexpr int timed_out = -2;

// A picture to show: 8-bit RGB, row after row; the menu's screen is 320x200.
struct frame {
    const std::uint8_t* rgb;
    int width, height;
    // The same picture with some pixels marked, shown in turn with it while
    // the window's marking key (Tab) is on; null when there are no marks.
    const std::uint8_t* marked = nullptr;
    // While many pictures are looked through, the line that says which one is
    // up: as text for the terminal (its last row), and drawn as RGB pixels,
    // status_width x status_height, for the window (in the margin under the
    // picture). Null: no line, and the picture has the whole screen.
    const char* status = nullptr;
    const std::uint8_t* status_rgb = nullptr;
    int status_width = 0, status_height = 0;
    // 0: the picture fitted to the screen, as ever. k >= 1: k screen pixels
    // a side to one of the picture's, picture pixel (left, top) at the top
    // left of the view; a picture smaller than the view is centred in it.
    int zoom = 0;
    int left = 0, top = 0;
};

struct backend {
    const char* name;
    bool (*start)(); // false: not here, fall back
    void (*show)(const frame& f, const char* title);
    // A key of the backend's own, input_ready for fd, or timed_out once ms
    // milliseconds have passed (ms < 0: no limit).
    int (*wait)(int fd, int ms);
    // The size, in screen pixels (the terminal's are half cells), of the view
    // a picture is shown in now, with or without a status line under it; 0 x 0
    // before anything is shown, or with no screen.
    void (*area)(bool status, int& width, int& height);
    void (*hide)();      // the graphics screen goes, the text screen comes back
    void (*emergency)(); // async-signal-safe: give the terminal back before dying
    void (*stopping)();  // async-signal-safe: Ctrl+Z, the shell gets its screen
    void (*continued)(); // async-signal-safe: fg, the picture comes back
};

extern const backend none_backend;
extern const backend window_backend;   // SDL2, when built with it
extern const backend terminal_backend; // 24-bit colour half blocks

// A backend whose start() fails may say why first; the reason goes into the
// one line that tells the user which display is used instead.
void cannot_start(const char* why);

// Whether the window was built (SDL2 found), and where its module is, found
// but not loaded: beside the program, else in the installed LIBDIR/lumpix.
bool window_module_built();
bool find_window_module(char* path, std::size_t size);

// Reads LUMPIX_DISPLAY and LUMPIX_DUMP_DIR; no backend is started here.
void choose();
// The window is titled "lumpix - NAME" while the next pictures show.
void set_title(const char* name);

// The graphics screen comes up, its backend started the first time; the
// frames shown on it follow (the menu's are 320x200).
void enter();
// False when nothing would see the screen (no backend to show it, no dumps).
bool wants_screen();
// A picture at its own size; the dump too.
void show_frame(const frame& f);
// The same picture again, zoomed, moved or with its marks: no dump.
void redraw(const frame& f);
// fd -1: only the backend's own keys (a window's), for input that has ended.
int wait(int fd, int ms = -1);
void area(bool status, int& width, int& height);
// Whether a picture is up where keys can be typed to it besides standard input.
bool has_own_keys();
void leave();
void emergency();
void stopping();
void continued();

} // namespace platform::display
