#include "platform/system.h"

#include "platform/report.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::system {

void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is fd itself: those below it are open by now.
        const int got = open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
        if (got >= 0 && got != fd) {
            dup2(got, fd);
            close(got);
        }
    }
}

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

namespace {

// p one part further down its path: a ".." below a folder not made yet
// takes back that folder, as it will once the folder is made.
void go_into(place& p, const std::string& part) {
    if (part.empty() || part == ".") return;
    if (part == ".." && !p.rest.empty())
        p.rest.erase(p.rest.rfind('/'));
    else
        p.rest += "/" + part;
}

void split(const std::string& name, std::string& folder, std::string& part) {
    const std::size_t slash = name.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    part = slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

bool found(const std::string& name, place& there) {
    bool folder;
    return found_as(name, there, folder);
}

bool found_as(const std::string& name, place& there, bool& folder) {
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return false;
    there = {st.st_dev, st.st_ino, ""};
    folder = S_ISDIR(st.st_mode);
    return true;
}

place places::of(const std::string& name) {
    // A name whose folder isn't there isn't there either: asked only where
    // the folder is (a batch's -d OUT not made yet costs no call a name).
    std::string folder, part;
    split(name, folder, part);
    place in = of_folder(folder);
    place p;
    if (in.rest.empty() && find_(name, p)) return p;
    go_into(in, part);
    return in;
}

place places::entry_of(const std::string& name) {
    std::string folder, part;
    split(name, folder, part);
    place p = of_folder(folder);
    go_into(p, part);
    return p;
}

place places::of_folder(const std::string& folder) {
    const auto known = folders_.find(folder);
    if (known != folders_.end()) return known->second;
    place p;
    if (find_(folder, p)) return folders_[folder] = p;
    if (folder == "." || folder == "/") {
        p.rest = "/" + folder; // the working folder gone: a place of its own
    } else {
        std::string parent, part;
        split(folder, parent, part);
        p = of_folder(parent);
        go_into(p, part);
    }
    return folders_[folder] = p;
}

namespace {

// The folder part inside the folder at, made when missing and opened without
// following a link; -1 when it can't be, with errno, and is_link set when a
// symbolic link stands there.
int enter(int at, const std::string& part, bool& is_link) {
    if (part == "..") { // the way out of the folder lumpix was given
        errno = EINVAL;
        return -1;
    }
    if (mkdirat(at, part.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    const int fd = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    struct stat st;
    is_link =
        fd < 0 && fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    errno = error;
    return fd;
}

} // namespace

bool make_folders_below(const std::string& top, const std::string& below, std::string& reason,
                        std::string& link) {
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = errno;
    bool is_link = false;
    std::string path = top;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (std::size_t at = 0; fd >= 0 && at <= below.size();) {
        std::size_t end = below.find('/', at);
        if (end == std::string::npos) end = below.size();
        const std::string part = below.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        path += (path.back() == '/' ? "" : "/") + part;
        const int next = enter(fd, part, is_link);
        error = errno;
        close(fd);
        fd = next;
    }
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (is_link)
        link = path;
    else
        reason = std::strerror(error);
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

const char* setting(const char* name) { return std::getenv(name); }

} // namespace platform::system
