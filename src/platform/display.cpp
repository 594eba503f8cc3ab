#include "platform/display.h"

#include "platform/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace platform::display {

namespace {

const backend* wanted[3]; // the chosen backend, then what to fall back to
int wanted_count = 0;
const backend* current = nullptr; // started, or null before the first picture
bool shown = false;
const char* dump_dir = nullptr;
int dump_count = 0;

bool has_desktop() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

bool colour_terminal() {
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) && isatty(STDIN_FILENO) && term && *term &&
           std::strcmp(term, "dumb") != 0;
}

void want(const backend& b) { wanted[wanted_count++] = &b; }

void start_backend() {
    for (int i = 0; i < wanted_count; ++i) {
        if (wanted[i]->start()) {
            current = wanted[i];
            return;
        }
        if (i + 1 < wanted_count)
            std::fprintf(stderr, "lumpix: the %s display can't start here; using %s\n",
                         wanted[i]->name, wanted[i + 1]->name);
    }
    current = &none_backend;
}

void dump(const std::uint8_t* rgb) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s/screen-%04d.ppm", dump_dir, ++dump_count);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "lumpix: cannot write %s\n", path);
        return;
    }
    std::fprintf(f, "P6\n320 200\n255\n");
    std::fwrite(rgb, 1, 320 * 200 * 3, f);
    std::fclose(f);
}

} // namespace

void choose() {
    const char* dir = std::getenv("LUMPIX_DUMP_DIR");
    dump_dir = dir && *dir ? dir : nullptr;
    const char* name = std::getenv("LUMPIX_DISPLAY");
    std::string_view choice = name && *name ? name : "auto";
    wanted_count = 0;
    if (choice == "window") {
        want(window_backend);
        want(terminal_backend);
    } else if (choice == "terminal") {
        want(terminal_backend);
    } else if (choice == "none") {
        // nothing to show
    } else {
        if (choice != "auto")
            std::fprintf(stderr, "lumpix: LUMPIX_DISPLAY=%s is not a display; using auto\n", name);
        if (has_desktop()) want(window_backend);
        if (colour_terminal()) want(terminal_backend);
    }
    want(none_backend);
}

const char* chosen_name() { return current ? current->name : wanted[0]->name; }

void enter() {
    if (!current) start_backend();
    shown = true;
}

void show(const std::uint8_t* rgb) {
    if (dump_dir) dump(rgb);
    char title[256];
    std::snprintf(title, sizeof title, "lumpix - %s", files::last_opened());
    current->show(rgb, title);
}

int wait(int fd) { return current ? current->wait(fd) : input_ready; }

void leave() {
    if (shown && current) current->hide();
    shown = false;
}

void emergency() {
    if (shown && current) current->emergency();
}

} // namespace platform::display
