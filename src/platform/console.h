// The text console: what the menu prints and the keys and words it reads.
#pragma once
#include <cstdint>

namespace platform {

constexpr int word_size = 80;  // a name buffer, with room for the extension and the zero
constexpr int word_limit = 75; // the longest word kept

// Sets up the console (signals, terminal state) and chooses the display.
void start_up();

// Writes text to standard output at once, unchanged.
void print(const char* text);
// One key, no echo, no Enter needed. A key without a character code gives 0, then its scan code.
std::uint8_t wait_key();
// The next blank-separated word of the typed line into buffer (word_size bytes);
// false when it was longer than word_limit and so was cut short.
bool read_word(char* buffer);
// Lists the current folder's files matching "dir *.ext".
void list_files(const char* command);

// For the signal handlers, async-signal-safe: the terminal modes as we found
// them (answers whether a key wait had made it raw), and raw again.
bool give_terminal_back();
void take_terminal_again();

// Leaves the graphics screen, gives the terminal back and ends with status.
[[noreturn]] void quit(int status);

} // namespace platform
