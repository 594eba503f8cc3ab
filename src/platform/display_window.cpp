// The window: SDL2 lives in lumpix-window.so beside the program and is loaded
// on the first picture, so that a run that shows none never loads SDL or
// talks to a desktop.
#include "platform/display.h"
#include "platform/report.h"
#include "platform/window/window_module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <unistd.h>

namespace platform::display {

namespace {

const lumpix_window_module* module = nullptr;

bool has_desktop() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

// The program's own folder, whatever the current folder is.
bool program_folder(char* path, std::size_t size) {
    ssize_t n = readlink("/proc/self/exe", path, size - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash) return false;
    *slash = '\0';
    return true;
}

#ifdef LUMPIX_WINDOW_MODULE
constexpr bool built_with_sdl = true;
#else
constexpr bool built_with_sdl = false;
#endif

#ifndef LUMPIX_INSTALLED_MODULE_DIR
#define LUMPIX_INSTALLED_MODULE_DIR "../lib/lumpix"
#endif

} // namespace

// Beside the program (the build tree), else where an installation puts it:
// the program in PREFIX/bin, the module in PREFIX/LIBDIR/lumpix.
bool find_window_module(char* path, std::size_t size) {
    char folder[4096];
    if (!program_folder(folder, sizeof folder)) return false;
    for (const char* place : {"", "/" LUMPIX_INSTALLED_MODULE_DIR}) {
        std::snprintf(path, size, "%s%s/lumpix-window.so", folder, place);
        if (access(path, F_OK) != 0) continue;
        // Said without the "bin/.." of the way there.
        if (char* whole = realpath(path, nullptr)) {
            std::snprintf(path, size, "%s", whole);
            std::free(whole);
        }
        return true;
    }
    return false;
}

bool window_module_built() { return built_with_sdl; }

namespace {

void* open_module() {
    char path[4200];
    if (!find_window_module(path, sizeof path)) {
        cannot_start(
            "lumpix-window.so is not beside the program nor in " LUMPIX_INSTALLED_MODULE_DIR);
        return nullptr;
    }
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) cannot_start(dlerror());
    return lib;
}

const lumpix_window_module* load_module() {
    void* lib = open_module();
    if (!lib) return nullptr;
    auto m = static_cast<const lumpix_window_module*>(dlsym(lib, LUMPIX_WINDOW_SYMBOL));
    if (!m || m->version != LUMPIX_WINDOW_VERSION) {
        cannot_start("lumpix-window.so is not this lumpix's");
        dlclose(lib);
        return nullptr;
    }
    return m; // stays loaded: SDL keeps state in it to the end of the run
}

bool start_window() {
    if (!built_with_sdl) {
        cannot_start("built without SDL2");
        return false;
    }
    if (module) return true;
    // Without a desktop SDL might take over the console itself: not ours to do.
    if (!has_desktop()) {
        cannot_start("no DISPLAY or WAYLAND_DISPLAY");
        return false;
    }
    const lumpix_window_module* m = load_module();
    if (!m) return false;
    if (const char* why = m->start()) {
        cannot_start(why);
        return false;
    }
    module = m;
    return true;
}

// The status line's height, as last shown: the margin the window keeps for it.
int status_height = 0;

void show_window(const frame& f, const char* title) {
    if (!module) return;
    if (f.status_rgb) status_height = f.status_height;
    const lumpix_window_frame w = {f.rgb,        f.width,        f.height,        f.marked,
                                   f.status_rgb, f.status_width, f.status_height, f.zoom,
                                   f.left,       f.top};
    if (const char* why = module->show(&w, title)) report("the window can't open (%s)", why);
}

int wait_window(int fd, int ms) { return module ? module->wait(fd, ms) : input_ready; }

void window_area(bool status, int& w, int& h) {
    w = h = 0;
    if (module) module->area(status ? status_height : 0, &w, &h);
}

void hide_window() {
    if (module) module->hide();
}

static_assert(LUMPIX_WINDOW_EXTENDED == extended && LUMPIX_WINDOW_INPUT_READY == input_ready &&
              LUMPIX_WINDOW_TIMED_OUT == timed_out);

} // namespace

// The window goes with the process; the terminal was never changed by it,
// and a stopped program's window stays as it is.
const backend window_backend = {
    "window", start_window, show_window, wait_window, window_area, hide_window, [] {}, [] {}, [] {},
};

} // namespace platform::display
