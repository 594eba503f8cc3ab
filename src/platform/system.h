// What the command line asks of the system beyond reading and writing
// pictures: whether a name is there, why a file can't be read, how many cores
// there are, the terminal standard error is, a setting of the environment;
// where a name leads, and folders made below one without following links.
#pragma once
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace platform::system {

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, before
// anything else can open a file: a file opened later would otherwise get the
// number and the lines meant for the terminal. Standard output is opened read
// only, so that a command printing into it fails as it would on the closed one.
void open_closed_standard_descriptors();

bool exists(const char* name);
bool is_folder(const char* name);

// Where a name leads, so that two spellings of one file are one place: the
// file's device and inode when it is there; for a name not there yet, the
// deepest folder of its path that is there, and the rest of the path below it
// as written ("." parts and repeated slashes aside, a ".." taking back the
// part before it, as it will once those folders are made).
struct place {
    std::uint64_t dev = 0, ino = 0;
    std::string rest; // "" for a file that is there, else "/NAME..."
    auto operator<=>(const place&) const = default;
};

// What a name leads to, links followed: the place of the file there (rest
// ""), or false when nothing is there. found asks the system.
using finder = std::function<bool(const std::string& name, place& there)>;
bool found(const std::string& name, place& there);
// The same, and whether it is a folder, from one stat.
bool found_as(const std::string& name, place& there, bool& folder);

// The places of many names, the folders met on the way asked once: of the
// system's files, or of those another finder knows (a disk kept in memory).
class places {
  public:
    explicit places(finder find = found) : find_(std::move(find)) {}
    place of(const std::string& name);
    // The folder's entry the name is, there or not: its folder's place and
    // the last part. Two hard names of one file are two entries.
    place entry_of(const std::string& name);

  private:
    place of_folder(const std::string& folder);
    finder find_;
    std::map<std::string, place> folders_;
};

// Why name can't be opened as a picture: "No such file or directory", "a
// folder", "not a regular file", "Permission denied".
std::string why_not_readable(const char* name);
// Makes the folder and those above it that are missing; false with the reason.
bool make_folders(const char* path, std::string& reason);
// Makes the folders of below ("gfx/wad") inside top, which must be there:
// each made and entered with no link followed, so nothing made leaves top
// (top itself, and the path to it, may be links). False with the reason; for
// a symbolic link on the way, link is its path ("top/gfx") and reason empty.
bool make_folders_below(const std::string& top, const std::string& below, std::string& reason,
                        std::string& link);
// The processors this program may run on.
int cores();
// The width of the terminal on fd, or 0 when fd is no terminal.
int terminal_columns(int fd);
bool is_terminal(int fd);
// Writes text to standard error as it is, in one go (the progress bar).
void put_error(const std::string& text);
// The value of the environment variable name, or nullptr when it is unset.
const char* setting(const char* name);
// How many more files this process may open: the soft limit is raised to the
// hard one first.
std::size_t files_free();

} // namespace platform::system
