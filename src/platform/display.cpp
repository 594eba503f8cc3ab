#include "platform/display.h"

#include "platform/files.h"
#include "platform/report.h"

#include <algorithm>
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
bool framed = false; // a picture was shown since enter()
const char* dump_dir = nullptr;
int dump_count = 0;
char reason[256]; // why the last backend tried could not start
char title[300] = "lumpix";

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

// The first backend that starts; one line on standard error when it is not
// the one chosen, naming the chosen one and why it could not start.
void start_backend() {
    const backend* failed = nullptr;
    char failed_reason[sizeof reason] = "";
    for (int i = 0; i < wanted_count && !current; ++i) {
        reason[0] = '\0';
        if (wanted[i]->start()) {
            current = wanted[i];
        } else if (!failed) {
            failed = wanted[i];
            std::memcpy(failed_reason, reason, sizeof reason);
        }
    }
    if (!current) current = &none_backend;
    if (!failed) return;
    bool why = failed_reason[0] != '\0';
    report("the %s display can't start here%s%s%s; using %s", failed->name, why ? " (" : "",
           failed_reason, why ? ")" : "", current->name);
}

// Written as every file is, whole or not at all, and never through a link
// that stands where the dump goes.
void dump(const frame& shown_frame) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", ++dump_count);
    const std::string path = std::string(dump_dir) + "/screen-" + number + ".ppm";
    files::out_file f;
    char head[64];
    const int length =
        std::snprintf(head, sizeof head, "P6\n%d %d\n255\n", shown_frame.width, shown_frame.height);
    if (files::create_out(path.c_str(), f)) {
        files::write_out(f, head, static_cast<std::size_t>(length));
        files::write_out(f, shown_frame.rgb,
                         static_cast<std::size_t>(shown_frame.width) *
                             static_cast<std::size_t>(shown_frame.height) * 3);
        if (files::commit_out(f)) return;
    }
    report("cannot write %s: %s", path.c_str(), f.reason.c_str());
}

} // namespace

void cannot_start(const char* why) {
    std::snprintf(reason, sizeof reason, "%s", why ? why : "");
    // One line: a reason from a library may carry a line break of its own.
    for (char* c = reason; *c; ++c)
        if (*c == '\n') *c = ' ';
}

// auto: a window on a desktop, else the terminal when it shows colour, else none.
// A backend asked for by name falls back the same way.
void choose() {
    const char* dir = std::getenv("LUMPIX_DUMP_DIR");
    dump_dir = dir && *dir ? dir : nullptr;
    const char* name = std::getenv("LUMPIX_DISPLAY");
    std::string_view choice = name && *name ? name : "auto";
    wanted_count = 0;
    if (choice == "window") {
        want(window_backend);
        if (colour_terminal()) want(terminal_backend);
    } else if (choice == "terminal") {
        want(terminal_backend);
    } else if (choice != "none") {
        if (choice != "auto") report("LUMPIX_DISPLAY=%s is not a display; using auto", name);
        if (has_desktop()) want(window_backend);
        if (colour_terminal()) want(terminal_backend);
    }
    want(none_backend);
}

// Copied, not formatted: the menu's start touches none of the C library's
// formatting code (its pages would be mapped for this alone).
void set_title(const char* name) {
    static constexpr char prefix[] = "lumpix - ";
    const std::size_t room = sizeof title - sizeof prefix;
    const std::size_t n = std::min(std::strlen(name), room);
    std::memcpy(title, prefix, sizeof prefix - 1);
    std::memcpy(title + sizeof prefix - 1, name, n);
    title[sizeof prefix - 1 + n] = '\0';
}

void enter() {
    if (!current) start_backend();
    shown = true;
}

bool wants_screen() { return dump_dir || (current && current != &none_backend); }

void show_frame(const frame& f) {
    if (dump_dir) dump(f);
    current->show(f, title);
    framed = true;
    // The picture now covers the terminal's text: what is said waits for it to go.
    if (current == &terminal_backend) hold_reports();
}

void redraw(const frame& f) {
    if (current) current->show(f, title);
}

int wait(int fd, int ms) { return current ? current->wait(fd, ms) : input_ready; }

void area(bool status, int& width, int& height) {
    width = height = 0;
    if (current && framed) current->area(status, width, height);
}

bool has_own_keys() { return shown && framed && current == &window_backend; }

void leave() {
    if (shown && current) current->hide();
    shown = false;
    framed = false;
}

// The text screen is back: the lines held while the picture covered it come out.
void emergency() {
    if (shown && current) current->emergency();
    release_reports_now();
}

void stopping() {
    if (shown && current) current->stopping();
    release_reports_now();
}

void continued() {
    if (shown && current) current->continued();
}

} // namespace platform::display
