// The text console: what the menu prints and the keys and words it reads.
#pragma once
#include "platform/terminal.h"

#include <cstdint>

namespace platform {

constexpr int word_size = 80;  // a name buffer, with room for the extension and the zero
constexpr int word_limit = 75; // the longest word kept

// One key, no echo, no Enter needed. A key without a character code gives 0, then its scan code.
std::uint8_t wait_key();
// For a viewer: one key as a whole, a character code or display::extended |
// its scan code (keys.h), or no_key when ms milliseconds (ms >= 0) pass first.
// The end of input ends the program, as for wait_key.
constexpr int no_key = -2;
int read_key(int ms = -1);
// The next blank-separated word of the typed line into buffer (word_size bytes);
// false when it was longer than word_limit and so was cut short.
bool read_word(char* buffer);
// Lists the current folder's files matching "dir *.ext".
void list_files(const char* command);

} // namespace platform
