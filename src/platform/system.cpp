#include "platform/system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::system {

bool exists(const char* name) {
    struct stat st;
    return stat(name, &st) == 0;
}

bool is_folder(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string why_not_readable(const char* name) {
    struct stat st;
    if (stat(name, &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "a folder, not a picture";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return "can't be opened";
}

bool make_folders(const char* path, std::string& reason) {
    const std::string whole = path;
    for (std::size_t at = 1; at <= whole.size(); ++at) {
        if (at < whole.size() && whole[at] != '/') continue;
        if (mkdir(whole.substr(0, at).c_str(), 0777) != 0 && errno != EEXIST) {
            reason = std::strerror(errno);
            return false;
        }
    }
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return true;
    reason = "not a folder";
    return false;
}

int cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int terminal_columns(int fd) {
    struct winsize ws;
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
    return ws.ws_col;
}

bool is_terminal(int fd) { return isatty(fd) != 0; }

void put_error(const std::string& text) {
    // Only ever the progress bar on a terminal: a failed write there is not
    // worth more than a bar left out.
    if (write(STDERR_FILENO, text.data(), text.size()) < 0) return;
}

const char* setting(const char* name) { return std::getenv(name); }

} // namespace platform::system
