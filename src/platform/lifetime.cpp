/*
 * Pairs setup with teardown: start_up registers the terminal's return with atexit, and quit leaves
 * the display before giving the terminal back.
 */
#include "platform/lifetime.h"

#include "platform/display.h"
#include "platform/report.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/vga.h"

#include <cstdlib>

namespace platform {

namespace {
void restore_terminal() { give_terminal_back(); }
} // namespace

void start_up() {
    signals::start(start_terminal());
    std::atexit(restore_terminal);
    display::choose();
}

void quit(int status) {
    if (vga::graphics_mode()) vga::set_mode(0x03);
    display::leave(); // a picture shown without the graphics screen (view)
    release_reports();
    // After start_up, std::exit runs restore_terminal too, so this call gets repeated.
    give_terminal_back();
    std::exit(status);
}

} // namespace platform
