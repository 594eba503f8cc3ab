// The console on POSIX: standard output unbuffered, keys read raw from a
// terminal or byte by byte from a pipe, words read a line at a time.
#include "platform/console.h"

#include "platform/display.h"
#include "platform/keys.h"
#include "platform/lifetime.h"
#include "platform/listing.h"
#include "platform/terminal.h"
#include "platform/vga.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

// Bytes read from standard input and not used yet: a pipe's read-ahead, or
// keys typed ahead while the terminal was raw, which the terminal hands over
// with the next line read (their Enter a carriage return). Keys and lines are
// taken from here first.
std::string pending;
std::size_t pending_pos = 0;
bool in_ended = false;

int pending_byte() {
    return pending_pos < pending.size() ? static_cast<unsigned char>(pending[pending_pos++]) : -1;
}

// The rest of the line the last read_word took its word from.
std::string line;
std::size_t line_pos = 0;

std::uint8_t queued_key = 0;
bool key_is_queued = false;
bool queued_scan = false; // the queued key is the scan code after a 0

// One byte from the terminal within ms milliseconds (-1: none came).
int byte_within(int ms) {
    if (int c = pending_byte(); c >= 0) return c;
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return -1;
    unsigned char c;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

int read_terminal_byte() {
    if (int c = pending_byte(); c >= 0) return c;
    for (;;) {
        unsigned char c;
        ssize_t r = read(STDIN_FILENO, &c, 1);
        if (r == 1) return c;
        if (r < 0 && errno == EINTR) continue;
        return -1;
    }
}

int pipe_byte() {
    if (int c = pending_byte(); c >= 0 || in_ended) return c;
    char chunk[4096];
    ssize_t r;
    do r = read(STDIN_FILENO, chunk, sizeof chunk);
    while (r < 0 && errno == EINTR);
    if (r <= 0) {
        in_ended = true;
        return -1;
    }
    pending.assign(chunk, static_cast<std::size_t>(r));
    pending_pos = 0;
    return pending_byte();
}

// After an Esc from the terminal: a lone Esc, or a cursor or function key.
int escape_key() {
    int c = byte_within(40);
    if (c < 0) return 27;
    if (c != '[' && c != 'O') {
        queued_key = static_cast<std::uint8_t>(c);
        key_is_queued = true;
        queued_scan = false;
        return 27;
    }
    std::string seq(1, static_cast<char>(c));
    while (seq.size() < 16) {
        int d = byte_within(40);
        if (d < 0) break;
        seq += static_cast<char>(d);
        bool final_byte = d >= 0x40 && d <= 0x7E && !(seq.size() == 2 && d == '[');
        if (final_byte) break;
    }
    int scan = keys::of_escape(seq);
    if (scan == 0) return -1; // unknown: wait for the next key
    queued_key = static_cast<std::uint8_t>(scan);
    key_is_queued = true;
    queued_scan = true;
    return 0;
}

int terminal_key() {
    for (;;) {
        int c = read_terminal_byte();
        if (c < 0) return -1;
        if (c == 27) {
            int k = escape_key();
            if (k < 0) continue;
            return k;
        }
        return c == 127 ? 8 : c;
    }
}

// The next line of input into `line`; false at the end of input.
bool read_line() {
    line.clear();
    line_pos = 0;
    if (!keyboard()) {
        int c;
        while ((c = pipe_byte()) >= 0) {
            line += static_cast<char>(c);
            if (c == '\n') return true;
        }
        return !line.empty();
    }
    std::string got = pending.substr(pending_pos);
    pending.clear();
    pending_pos = 0;
    char chunk[4096];
    for (;;) {
        std::size_t end = got.find_first_of("\r\n");
        if (end != std::string::npos) {
            if (got[end] == '\r' && end + 1 < got.size() && got[end + 1] == '\n') ++end;
            line = got.substr(0, end + 1);
            pending = got.substr(end + 1);
            return true;
        }
        ssize_t r = read(STDIN_FILENO, chunk, sizeof chunk);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            line = got;
            return !line.empty();
        }
        got.append(chunk, static_cast<std::size_t>(r));
    }
}

// Keys already read in: a display waiting on the file descriptor would not see them.
bool input_buffered() { return pending_pos < pending.size(); }

bool blank(char c) { return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0'; }

} // namespace

namespace {

// whole: a pipe's 0 and the scan code after it are one key; the menu reads
// them as two.
int next_key(int ms, bool whole) {
    if (key_is_queued) {
        key_is_queued = false;
        return queued_scan ? display::key_of(queued_key) : queued_key;
    }
    raw_mode();
    // With a window up, the end of standard input is no key: the window's own
    // keys, and its closing, still end the wait.
    bool input_gone = false;
    for (;;) {
        int k = input_buffered() ? display::input_ready
                                 : display::wait(input_gone ? -1 : STDIN_FILENO, ms);
        if (k == display::timed_out) return no_key;
        if (k < 0 && input_gone) quit(0);
        if (k >= 0) {
            give_terminal_back();
            return k;
        }
        int c = keyboard() ? terminal_key() : pipe_byte();
        if (c < 0 && display::has_own_keys()) {
            input_gone = true;
            continue;
        }
        give_terminal_back();
        if (c < 0) quit(0);
        // A cursor or function key comes as 0 and its scan code: decoded from
        // the terminal's escape sequence, or the next byte of a pipe.
        if (c == 0 && key_is_queued) {
            key_is_queued = false;
            return display::key_of(queued_key);
        }
        if (c == 0 && whole && !keyboard()) {
            const int scan = pipe_byte();
            if (scan < 0) quit(0);
            return display::key_of(scan);
        }
        return c;
    }
}

} // namespace

int read_key(int ms) { return next_key(ms, true); }

std::uint8_t wait_key() {
    // The screen is shown at every key wait, even one that a scan code answers.
    if (vga::graphics_mode()) vga::present();
    if (key_is_queued) {
        key_is_queued = false;
        return queued_key;
    }
    const int k = next_key(-1, false);
    if (k & display::extended) {
        queued_key = static_cast<std::uint8_t>(k);
        key_is_queued = true;
        queued_scan = true;
        return 0;
    }
    return static_cast<std::uint8_t>(k);
}

bool read_word(char* buffer) {
    for (;;) {
        while (line_pos < line.size() && blank(line[line_pos])) ++line_pos;
        if (line_pos < line.size()) break;
        if (!read_line()) {
            buffer[0] = '\0';
            return true;
        }
    }
    int n = 0;
    bool whole = true;
    while (line_pos < line.size() && !blank(line[line_pos])) {
        if (n < word_limit)
            buffer[n++] = line[line_pos];
        else
            whole = false;
        ++line_pos;
    }
    buffer[n] = '\0';
    return whole;
}

void list_files(const char* command) {
    line.clear();
    line_pos = 0;
    const char* dot = std::strrchr(command, '.');
    listing::print_matching(dot ? dot : "");
}

} // namespace platform
