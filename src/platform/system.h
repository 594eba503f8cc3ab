// What the command line asks of the system beyond reading and writing
// pictures: whether a name is there, why a file can't be read, how many cores
// there are, the terminal standard error is.
#pragma once
#include <cstddef>
#include <string>

namespace platform::system {

bool exists(const char* name);
// Why name can't be opened as a picture: "No such file or directory", "a
// folder", "not a regular file", "Permission denied".
std::string why_not_readable(const char* name);
// Makes the folder and those above it that are missing; false with the reason.
bool make_folders(const char* path, std::string& reason);
// The processors this program may run on.
int cores();
// The width of the terminal on fd, or 0 when fd is no terminal.
int terminal_columns(int fd);
bool is_terminal(int fd);
// Writes text to standard error as it is, in one go (the progress bar).
void put_error(const std::string& text);
// How many more files this process may open: the soft limit is raised to the
// hard one first.
std::size_t files_free();

} // namespace platform::system
