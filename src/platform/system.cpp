#include "platform/system.h"

#include "platform/report.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::system {

bool exists(const char* name) {
    struct stat st;
    return stat(name, &st) == 0;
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

// Only ever the progress bar on a terminal: a failed write there is not worth
// more than a bar left out.
void put_error(const std::string& text) { report_text(text.data(), text.size()); }

std::size_t files_free() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return SIZE_MAX;
    if (limit.rlim_cur < limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // An unlimited hard limit is not a number the kernel takes for files.
        if (raised.rlim_cur == RLIM_INFINITY) raised.rlim_cur = 1 << 20;
        while (setrlimit(RLIMIT_NOFILE, &raised) != 0 && raised.rlim_cur > limit.rlim_cur * 2)
            raised.rlim_cur /= 2;
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    std::size_t open_now = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* d = readdir(fds))
            if (d->d_name[0] != '.') ++open_now;
        closedir(fds);
    } else {
        open_now = 16; // a guess: the standard three and a few more
    }
    const auto most = static_cast<std::size_t>(limit.rlim_cur);
    return most > open_now ? most - open_now : 0;
}

} // namespace platform::system
