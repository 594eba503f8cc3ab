// The window display's SDL side, built as lumpix-window.so and loaded by the
// program on the first picture. It keeps the last picture shown, so that it
// can redraw by itself when the window is exposed, resized or made full
// screen, and blinks its marks when they are on.
#include "platform/window/keys.h"
#include "platform/window/layout.h"
#include "platform/window/window_module.h"

#include <SDL.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <vector>

namespace platform::window {

namespace {

constexpr int marks_key = 9; // Tab: the marks blink, or not
constexpr Uint32 blink_ms = 400;

int width = 320, height = 200; // of the picture shown
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
std::vector<std::uint8_t> screen, marked; // the picture, and with its marks (or none)
bool marking = false;                     // Tab turned the marks on
bool marks_shown = false;                 // the marked picture is the one up now
Uint32 next_blink = 0;
bool visible = false;
bool tall_pixels = false;                  // the 4:3 shape a VGA monitor gave 320x200
int zoom = 0, view_left = 0, view_top = 0; // as the frame says

// The status line under the picture while many are looked through (none:
// status_h 0). The window's size is then the user's: it was sized once for
// the first of them, and each next picture is fitted into it.
std::vector<std::uint8_t> status;
int status_w = 0, status_h = 0;
SDL_Texture* status_texture = nullptr;
bool sized_for_status = false;

int shown_height() { return tall_pixels ? height * 6 / 5 : height; }

// Zoomed, the pixels are square whatever the shape: k window pixels a side.
void draw_picture(int aw, int ah) {
    if (zoom < 1) {
        const box r = fitted(width, shown_height(), aw, ah);
        const SDL_Rect to = {r.x, r.y, r.w, r.h};
        SDL_RenderCopy(renderer, texture, nullptr, &to);
        return;
    }
    const zoomed_view v = zoomed(width, height, zoom, view_left, view_top, aw, ah);
    for (int i = 0; i < v.count; ++i) {
        const box &a = v.pieces[i].from, &b = v.pieces[i].to;
        const SDL_Rect from = {a.x, a.y, a.w, a.h}, to = {b.x, b.y, b.w, b.h};
        SDL_RenderCopy(renderer, texture, &from, &to);
    }
}

// The status line at the margin's left, on black; cut by a narrow window.
void draw_status(int w, int y) {
    if (!status_texture) return;
    const int scale = status_scale(w);
    const SDL_Rect to = {0, y, status_w * scale, status_h * scale};
    SDL_RenderCopy(renderer, status_texture, nullptr, &to);
}

void draw() {
    if (!visible) return;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const int margin = status_margin(status_h, w), ah = std::max(h - margin, 0);
    draw_picture(w, ah);
    if (margin > 0) draw_status(w, ah);
    SDL_RenderPresent(renderer);
}

void copy_rows(SDL_Texture* to, const std::uint8_t* from, int w, int h) {
    void* pixels;
    int pitch;
    if (!to || SDL_LockTexture(to, nullptr, &pixels, &pitch) != 0) return;
    const std::size_t row = static_cast<std::size_t>(w) * 3;
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<std::uint8_t*>(pixels) + y * pitch, from + y * row, row);
    SDL_UnlockTexture(to);
}

void upload() { copy_rows(texture, marks_shown ? marked.data() : screen.data(), width, height); }

void upload_status() {
    if (status_h > 0) copy_rows(status_texture, status.data(), status_w, status_h);
}

// The window's size for the picture: the largest whole factor that fits the
// desktop, room left for the window's frame; a picture larger than the
// desktop shrunk to fit it, in its shape. With a status line, its margin
// under that, and room for at least 640 x 400 for the pictures after.
void window_size(int& w, int& h) {
    SDL_Rect area;
    if (SDL_GetDisplayUsableBounds(0, &area) != 0)
        area = {0, 0, 2 * width, 2 * shown_height() + 64};
    const int dw = std::max(area.w, 1), dh = std::max(area.h - 64, 1);
    if (status_h == 0) {
        const box r = fitted(width, shown_height(), dw, dh);
        w = r.w;
        h = r.h;
        return;
    }
    const box r = fitted(width, shown_height(), dw, std::max(dh - status_margin(status_h, dw), 1));
    w = std::min(std::max(r.w, 640), dw);
    h = std::min(std::max(r.h, 400) + status_margin(status_h, w), dh);
}

bool make_texture() {
    if (texture) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width,
                                height);
    return texture != nullptr;
}

// The status line's texture at its size, once the window is there; none when
// it can't be had (the picture still shows), tried again at the next frame.
void make_status_texture() {
    if (status_texture || status_w <= 0 || status_h <= 0) return;
    status_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                       status_w, status_h);
}

void set_minimum_size() {
    SDL_SetWindowMinimumSize(window, std::min(width, 320), std::min(height, 200));
}

bool open_window(const char* title) {
    int w, h;
    window_size(w, h);
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return false;
    set_minimum_size();
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer && make_texture()) return true;
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    window = nullptr;
    renderer = nullptr;
    return false;
}

// The window and its texture for a picture of another size than the last.
// One picture is shown in a window sized for it; while many are looked
// through (a status line), the window keeps the size it had for the first.
bool resize_for(int w, int h) {
    const bool same = w == width && h == height, with_status = status_h > 0;
    width = w;
    height = h;
    const bool keep = with_status ? sized_for_status : same && !sized_for_status;
    sized_for_status = with_status;
    if (!window) return true;
    if (!keep) {
        int ww, wh;
        window_size(ww, wh);
        set_minimum_size();
        SDL_SetWindowSize(window, ww, wh);
    }
    return same || make_texture();
}

void show_marks(bool on) {
    marks_shown = on && !marked.empty();
    next_blink = SDL_GetTicks() + blink_ms;
    upload();
    draw();
}

void toggle_full_screen() {
    bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    draw();
}

int key_down(const SDL_KeyboardEvent& key) {
    int k = key_of(key.keysym.sym, key.keysym.mod);
    if (key.repeat) return no_key; // one press, one key
    if (k == full_screen_key) toggle_full_screen();
    if (k == shape_key) {
        tall_pixels = !tall_pixels;
        draw();
    }
    if (k == marks_key && !marked.empty()) {
        marking = !marking;
        show_marks(marking);
        return no_key;
    }
    return k < 0 ? no_key : k;
}

int handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        return 27;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return 27;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_SHOWN)
            draw();
        return no_key;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        upload();
        upload_status();
        draw();
        return no_key;
    case SDL_KEYDOWN:
        return key_down(e.key);
    case SDL_TEXTINPUT:
        return text_key(e.text.text);
    default:
        return no_key;
    }
}

// Whether fd has something to read (its end or an error count: the reader sees them).
bool fd_ready(int fd, int ms) {
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

const char* start() {
    // Only the desktops that are there: a driver tried in vain may print to stderr.
#ifdef SDL_HINT_VIDEODRIVER
    if (!set("SDL_VIDEODRIVER")) {
        bool x = set("DISPLAY"), wayland = set("WAYLAND_DISPLAY");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x && wayland ? "x11,wayland" : x ? "x11" : "wayland");
    }
#endif
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // Ctrl+C and the rest stay the console's
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        static char why[200];
        std::snprintf(why, sizeof why, "%s", SDL_GetError());
        SDL_Quit(); // SDL lets go of what it loaded on the way
        return why;
    }
    const char* aspect = std::getenv("LUMPIX_WINDOW_ASPECT");
    tall_pixels = aspect && std::strcmp(aspect, "4:3") == 0;
    return nullptr;
}

// The status line as the frame has it, or none: a texture of another size goes
// at once, so that none is ever drawn or filled at a size it hasn't.
void take_status(const lumpix_window_frame* f) {
    const bool has = f->status_rgb && f->status_width > 0 && f->status_height > 0;
    const int w = has ? f->status_width : 0, h = has ? f->status_height : 0;
    if (status_texture && (w != status_w || h != status_h)) {
        SDL_DestroyTexture(status_texture);
        status_texture = nullptr;
    }
    status_w = w;
    status_h = h;
    status.assign(f->status_rgb, f->status_rgb + static_cast<std::size_t>(w) * h * 3);
}

const char* show(const lumpix_window_frame* f, const char* title) {
    const std::uint8_t *rgb = f->rgb, *marks = f->marked;
    const int w = f->width, h = f->height;
    const std::size_t size = static_cast<std::size_t>(w) * h * 3;
    take_status(f);
    zoom = f->zoom;
    view_left = f->left;
    view_top = f->top;
    if (!resize_for(w, h)) return SDL_GetError();
    screen.assign(rgb, rgb + size);
    if (marks)
        marked.assign(marks, marks + size);
    else
        marked.clear();
    // Tab's marking stays on from picture to picture while the window is up
    // (stepping, zooming); a window shown anew starts plain.
    if (!visible) marking = false;
    marks_shown = marking && !marked.empty();
    if (marking) next_blink = SDL_GetTicks() + blink_ms;
    if (!window && !open_window(title)) return SDL_GetError();
    make_status_texture();
    SDL_SetWindowTitle(window, title);
    upload();
    upload_status();
    if (!visible) {
        // What came while the window was hidden is not for this picture.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
        SDL_SetWindowInputFocus(window);
        visible = true;
    }
    draw();
    return nullptr;
}

int wait(int fd, int ms) {
    const Uint32 deadline = SDL_GetTicks() + static_cast<Uint32>(ms < 0 ? 0 : ms);
    for (;;) {
        // The time left (-1: no end), as SDL_TICKS_PASSED counts it across the wrap.
        const int rest =
            ms < 0 ? -1 : static_cast<int>(static_cast<Sint32>(deadline - SDL_GetTicks()));
        if (ms >= 0 && rest <= 0) return LUMPIX_WINDOW_TIMED_OUT;
        if (!visible) {
            // No window to take a key from: fd -1 has nothing more to wait for
            // than the time given.
            if (fd >= 0 ? fd_ready(fd, rest) : ms < 0) return LUMPIX_WINDOW_INPUT_READY;
            if (fd < 0) SDL_Delay(static_cast<Uint32>(rest));
            continue;
        }
        if (fd_ready(fd, 0)) return LUMPIX_WINDOW_INPUT_READY;
        if (marking && SDL_TICKS_PASSED(SDL_GetTicks(), next_blink)) show_marks(!marks_shown);
        // Woken often enough to blink the marks and to see fd, and no later
        // than the time given.
        const int nap = ms < 0 ? 15 : std::clamp(rest, 1, 15);
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, nap)) continue;
        do {
            int k = handle(e);
            if (k != no_key) return k;
        } while (SDL_PollEvent(&e));
    }
}

void area(int status_height, int* w, int* h) {
    *w = *h = 0;
    if (!window) return;
    // What draw() leaves for the picture with that margin.
    SDL_GetRendererOutputSize(renderer, w, h);
    *h = std::max(*h - status_margin(status_height, *w), 0);
}

void hide() {
    if (!visible) return;
    SDL_HideWindow(window);
    visible = false;
}

} // namespace

} // namespace platform::window

extern "C" __attribute__((visibility("default"))) const lumpix_window_module lumpix_window = {
    LUMPIX_WINDOW_VERSION,  platform::window::start, platform::window::show,
    platform::window::wait, platform::window::area,  platform::window::hide,
};
