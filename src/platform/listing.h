#pragma once
#include <string>

namespace platform::listing {

// Prints the current folder's regular files whose extension is ext (".lmp"),
// ignoring case, sorted, each with its size, then how many there are.
void print_matching(const char* ext);

// A file name made safe to show: control bytes, bytes that aren't UTF-8 and
// characters that show nothing or turn the text around as \xNN, a byte each.
// width, when given, is how many terminal columns it takes.
std::string escaped(const char* name, int* width = nullptr);

} // namespace platform::listing
