#include "platform/files.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

namespace {

char opened_name[256] = "";
// The temporary file being written and its target, for the signal handlers.
char live_temp[4096];
char live_target[4096];
volatile std::sig_atomic_t temp_is_live = 0;

mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

void folder_of(const char* path, char* out, std::size_t size) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        std::snprintf(out, size, ".");
    } else if (slash == path) {
        std::snprintf(out, size, "/");
    } else {
        std::snprintf(out, size, "%.*s", static_cast<int>(slash - path), path);
    }
}

void forget_temp(out_file& f) {
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
    unlink(f.temp);
    temp_is_live = 0;
}

} // namespace

void warn(const char* format, ...) {
    char line[8192];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "lumpix: %s\n", line);
}

bool open_in(const char* name, in_file& f) {
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    f.fd = fd;
    f.size = st.st_size;
    std::snprintf(opened_name, sizeof opened_name, "%s", name);
    return true;
}

std::size_t read_at(in_file& f, std::int64_t pos, void* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = pread(f.fd, static_cast<char*>(buf) + got, n - got, pos + got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

void close_in(in_file& f) {
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
}

const char* last_opened() { return opened_name; }

bool create_out(const char* target, out_file& f, const write_options& options) {
    f.backup = options.backup;
    std::snprintf(f.target, sizeof f.target, "%s", target);
    f.error = 0;
    f.fd = -1;
    struct stat st;
    bool exists = stat(target, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        warn("cannot write %s: %s", target, std::strerror(EISDIR));
        return false;
    }
    // A file the user made read-only is not replaced by any command, not even
    // for root, whom access(2) lets write anything: the rename wouldn't ask.
    int denied = 0;
    if (exists && access(target, W_OK) != 0)
        denied = errno;
    else if (exists && (st.st_mode & 0222) == 0)
        denied = EACCES;
    if (denied) {
        warn("cannot write %s: %s", target, std::strerror(denied));
        return false;
    }
    char folder[4064];
    folder_of(target, folder, sizeof folder);
    std::snprintf(f.temp, sizeof f.temp, "%s/.lumpix-XXXXXX", folder);
    std::memcpy(live_temp, f.temp, sizeof live_temp);
    int fd = mkstemp(live_temp);
    if (fd < 0) {
        warn("cannot write %s: %s", target, std::strerror(errno));
        return false;
    }
    std::snprintf(live_target, sizeof live_target, "%s", target);
    temp_is_live = 1;
    std::memcpy(f.temp, live_temp, sizeof f.temp);
    fchmod(fd, exists ? (st.st_mode & 07777) : new_file_mode());
    f.fd = fd;
    return true;
}

void write_out(out_file& f, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0 && f.error == 0) {
        ssize_t w = write(f.fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            f.error = w < 0 ? errno : EIO;
            break;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

static bool finish(out_file& f) {
    if (f.error == 0 && close(f.fd) != 0) f.error = errno;
    f.fd = -1;
    if (f.error != 0) {
        warn("cannot write %s: %s", f.target, std::strerror(f.error));
        forget_temp(f);
        return false;
    }
    return true;
}

static bool commit_keeping_backup(out_file& f, const char* backup);

bool commit_out(out_file& f) {
    if (f.backup) return commit_keeping_backup(f, f.backup);
    if (!finish(f)) return false;
    if (rename(f.temp, f.target) != 0) {
        warn("cannot write %s: %s", f.target, std::strerror(errno));
        forget_temp(f);
        return false;
    }
    temp_is_live = 0;
    return true;
}

static bool commit_keeping_backup(out_file& f, const char* backup) {
    if (!finish(f)) return false;
    if (rename(f.target, backup) != 0) {
        warn("cannot move %s to %s: %s; %s is unchanged", f.target, backup, std::strerror(errno),
             f.target);
        forget_temp(f);
        return false;
    }
    if (rename(f.temp, f.target) != 0) {
        int error = errno;
        bool back = rename(backup, f.target) == 0;
        warn("cannot write %s: %s; the old picture is %s", f.target, std::strerror(error),
             back ? "unchanged" : backup);
        forget_temp(f);
        return false;
    }
    temp_is_live = 0;
    return true;
}

void abandon_out(out_file& f) { forget_temp(f); }

bool same_file(const char* a, const char* b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void remove_temp_now() {
    if (!temp_is_live) return;
    unlink(live_temp);
    // Only async-signal-safe calls here: write(2), not stdio.
    const char* parts[] = {"lumpix: stopped by a signal: ", live_target, " was not written\n"};
    for (const char* p : parts)
        if (write(STDERR_FILENO, p, std::strlen(p)) < 0) return;
}

} // namespace platform::files
