// The window display's SDL side, built as lumpix-window.so and loaded by the
// program on the first picture. It keeps the last screen shown, so that it can
// redraw by itself when the window is exposed, resized or made full screen.
#include "platform/vga.h"
#include "platform/window/keys.h"
#include "platform/window/window_module.h"

#include <SDL.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace platform::window {

namespace {

constexpr int width = vga::width;
constexpr int height = vga::height;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
std::uint8_t screen[width * height * 3];
bool visible = false;
bool tall_pixels = false; // the 4:3 shape a VGA monitor gave 320x200

int shown_height() { return tall_pixels ? 240 : height; }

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
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(pixels) + y * pitch, screen + y * width * 3,
                    width * 3);
    SDL_UnlockTexture(texture);
}

// The first window is as large as whole factors allow on the desktop, room
// left for the window's frame.
int first_scale() {
    SDL_Rect area;
    if (SDL_GetDisplayUsableBounds(0, &area) != 0) return 2;
    return std::max(1, std::min(area.w / width, (area.h - 64) / shown_height()));
}

bool open_window(const char* title) {
    int scale = first_scale();
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale,
                              shown_height() * scale,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return false;
    SDL_SetWindowMinimumSize(window, width, height);
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer)
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                    width, height);
    if (texture) return true;
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    window = nullptr;
    renderer = nullptr;
    return false;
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

const char* show(const std::uint8_t* rgb, const char* title) {
    std::memcpy(screen, rgb, sizeof screen);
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

int wait(int fd) {
    for (;;) {
        if (!visible) {
            if (fd_ready(fd, -1)) return LUMPIX_WINDOW_INPUT_READY;
            continue;
        }
        if (fd_ready(fd, 0)) return LUMPIX_WINDOW_INPUT_READY;
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 15)) continue;
        do {
            int k = handle(e);
            if (k != no_key) return k;
        } while (SDL_PollEvent(&e));
    }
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
    platform::window::wait, platform::window::hide,
};
