/*
 * Text goes straight to the descriptor, unbuffered. start_terminal must run first: it saves the
 * modes from which raw_mode derives its own, and giving back or taking again switches between the
 * two sets. raw_now notes which was set last.
 */
#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {
bool on_terminal = false; // standard input is a terminal
termios saved_modes;
termios raw_modes;
volatile std::sig_atomic_t raw_now = 0;
} // namespace

void write_whole(int fd, const char* text, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, text, n);
        if (w < 0 && errno == EINTR) continue;
        // Any other error silently drops the rest.
        if (w <= 0) return;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}

void print(const char* text) { write_whole(STDOUT_FILENO, text, std::strlen(text)); }

bool start_terminal() {
    on_terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_modes) == 0;
    return on_terminal;
}

bool keyboard() { return on_terminal; }

void raw_mode() {
    if (!on_terminal || raw_now) return;
    raw_modes = saved_modes;
    raw_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw_modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    raw_modes.c_cc[VMIN] = 1;
    raw_modes.c_cc[VTIME] = 0;
    // Set before the switch: a handler running between the two then still restores the modes.
    raw_now = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw_modes);
}

bool give_terminal_back() {
    bool was_raw = raw_now;
    if (on_terminal && raw_now) tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
    raw_now = 0;
    return was_raw;
}

// raw_modes is filled in raw_mode alone, so that must have run before.
void take_terminal_again() {
    if (!on_terminal) return;
    raw_now = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw_modes);
}

} // namespace platform
