// Standard output and the modes of the terminal on standard input: the part
// of the console that the screen, the listing and the signal handlers share.
#pragma once
#include <cstddef>

namespace platform {

// Writes all n bytes to fd, through interruptions, or as many as it takes.
void write_whole(int fd, const char* text, std::size_t n);
// Writes text to standard output at once, unchanged.
void print(const char* text);

// Notes the terminal's modes as found; whether standard input is a terminal.
bool start_terminal();
// Whether standard input is a terminal (known once start_terminal has run).
bool keyboard();
// Keys one at a time, no echo; signals stay on, so that Ctrl+C still interrupts.
void raw_mode();

// For the signal handlers too, async-signal-safe: the terminal modes as we
// found them (answers whether a key wait had made it raw), and raw again.
bool give_terminal_back();
void take_terminal_again();

} // namespace platform
