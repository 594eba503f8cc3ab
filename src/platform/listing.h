#pragma once

namespace platform::listing {

// Prints the current folder's regular files whose extension is ext (".lmp"),
// ignoring case, sorted, each with its size, then how many there are.
void print_matching(const char* ext);

// A file name made safe to show: control bytes and broken UTF-8 as \xNN.
void escape_name(const char* name, char* out, unsigned long size);

} // namespace platform::listing
