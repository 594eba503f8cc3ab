// The window display's SDL side, built as lumpix-window.so and loaded by the
// program on the first picture. It keeps the last picture shown, so that it
// can redraw by itself when the window is exposed, resized or made full
// screen, and blinks its marks when they are on.
#include "platform/window/keys.h"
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
bool tall_pixels = false; // the 4:3 shape a VGA monitor gave 320x200

int shown_height() { return tall_pixels ? height * 6 / 5 : height; }

// The largest whole factor that fits, centred; a window smaller than the
// picture gets it shrunk to fit, in its shape.
SDL_Rect picture_rect(int w, int h) {
    int scale = std::min(w / width, h / shown_height());
    if (scale >= 1) {
        int pw = width * scale, ph = shown_height() * scale;
        return {(w - pw) / 2, (h - ph) / 2, pw, ph};
    }
    double f = std::min(double(w) / width, double(h) / shown_height());
    int pw = std::max(1, int(width * f)), ph = std::max(1, int(shown_height() * f));
    return {(w - pw) / 2, (h - ph) / 2, pw, ph};
}

void draw() {
    if (!visible) return;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_Rect r = picture_rect(w, h);
    SDL_RenderCopy(renderer, texture, nullptr, &r);
    SDL_RenderPresent(renderer);
}

void upload() {
    void* pixels;
    int pitch;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
    const std::uint8_t* from = marks_shown ? marked.data() : screen.data();
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(pixels) + y * pitch, from + y * row, row);
    SDL_UnlockTexture(texture);
}

// The window's size for the picture: the largest whole factor that fits the
// desktop, room left for the window's frame; a picture larger than the
// desktop shrunk to fit it, in its shape.
void window_size(int& w, int& h) {
    SDL_Rect area;
    if (SDL_GetDisplayUsableBounds(0, &area) != 0)
        area = {0, 0, 2 * width, 2 * shown_height() + 64};
    const SDL_Rect r = picture_rect(std::max(area.w, 1), std::max(area.h - 64, 1));
    w = r.w;
    h = r.h;
}

bool make_texture() {
    if (texture) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width,
                                height);
    return texture != nullptr;
}

bool open_window(const char* title) {
    int w, h;
    window_size(w, h);
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return false;
    SDL_SetWindowMinimumSize(window, std::min(width, 320), std::min(height, 200));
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
bool resize_for(int w, int h) {
    const bool same = w == width && h == height;
    width = w;
    height = h;
    if (same || !window) return true;
    int ww, wh;
    window_size(ww, wh);
    SDL_SetWindowMinimumSize(window, std::min(width, 320), std::min(height, 200));
    SDL_SetWindowSize(window, ww, wh);
    return make_texture();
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

const char* show(const lumpix_window_frame* f, const char* title) {
    const std::uint8_t *rgb = f->rgb, *marks = f->marked;
    const int w = f->width, h = f->height;
    const std::size_t size = static_cast<std::size_t>(w) * h * 3;
    if (!resize_for(w, h)) return SDL_GetError();
    screen.assign(rgb, rgb + size);
    if (marks)
        marked.assign(marks, marks + size);
    else
        marked.clear();
    marking = marks_shown = false;
    if (!window && !open_window(title)) return SDL_GetError();
    SDL_SetWindowTitle(window, title);
    upload();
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
        if (ms >= 0 && SDL_TICKS_PASSED(SDL_GetTicks(), deadline)) return LUMPIX_WINDOW_TIMED_OUT;
        if (!visible) {
            // No window to take a key from: fd -1 has nothing more to wait for.
            if (ms >= 0) {
                const int left = static_cast<int>(deadline - SDL_GetTicks());
                if (fd >= 0 && fd_ready(fd, left)) return LUMPIX_WINDOW_INPUT_READY;
                if (fd < 0) SDL_Delay(static_cast<Uint32>(left > 0 ? left : 0));
                continue;
            }
            if (fd < 0 || fd_ready(fd, -1)) return LUMPIX_WINDOW_INPUT_READY;
            continue;
        }
        if (fd_ready(fd, 0)) return LUMPIX_WINDOW_INPUT_READY;
        if (marking && SDL_TICKS_PASSED(SDL_GetTicks(), next_blink)) show_marks(!marks_shown);
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 15)) continue;
        do {
            int k = handle(e);
            if (k != no_key) return k;
        } while (SDL_PollEvent(&e));
    }
}

void area(int status_height, int* w, int* h) {
    *w = *h = 0;
    if (!window) return;
    SDL_GetRendererOutputSize(renderer, w, h);
    *h = std::max(*h - status_height, 0);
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
