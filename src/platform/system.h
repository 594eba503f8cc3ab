// What the command line asks of the system beyond reading and writing
// pictures: whether a name is there, why a file can't be read, how many cores
// there are, the terminal standard error is, a setting of the environment.
#pragma once
#include <string>

namespace platform::system {

bool exists(const char* name);
bool is_folder(const char* name);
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
// The value of the environment variable name, or nullptr when it is unset.
const char* setting(const char* name);

} // namespace platform::system
