#include "platform/files.h"

#include "platform/temporaries.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

namespace {

identity identity_of(const struct stat& st) {
    return {true,
            static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool fail(out_file& f, failed_step step, const std::string& reason) {
    f.failed = step;
    f.reason = reason;
    return false;
}

bool fail_errno(out_file& f, failed_step step, int error) {
    return fail(f, step, std::strerror(error));
}

constexpr const char* changed = "it changed since it was read";

// Drops the temporary file; when it can't go, the reason says so and names it.
void drop_temp(out_file& f) {
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
    if (f.slot < 0) return;
    temporaries::naming naming;
    if (!f.temp.empty() && unlink(f.temp.c_str()) != 0 && errno != ENOENT) {
        int error = errno;
        // Whatever stays behind, stays empty.
        if (truncate(f.temp.c_str(), 0) != 0) {
        }
        const std::size_t slash = f.temp.rfind('/');
        f.reason += "; the temporary file " +
                    (slash == std::string::npos ? f.temp : f.temp.substr(slash + 1)) +
                    " could not be removed: " + std::strerror(error);
        f.failed = failed_step::write;
    }
    temporaries::release(f.slot);
}

// 0 when the file may be replaced, else why not. A file the user made
// read-only is not replaced by any command, not even for root, whom access(2)
// lets write anything: the rename wouldn't ask.
int read_only(const struct stat& st, const std::string& name) {
    if (access(name.c_str(), W_OK) != 0) return errno;
    return (st.st_mode & 0222) == 0 ? EACCES : 0;
}

// What stands in the way of replacing the target now; errno-like reasons.
bool target_allows(out_file& f, bool& exists, struct stat& st) {
    exists = stat(f.target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail_errno(f, failed_step::write, errno);
    if (exists && S_ISDIR(st.st_mode)) return fail_errno(f, failed_step::write, EISDIR);
    if (exists && !f.options.may_replace) return fail_errno(f, failed_step::write, EEXIST);
    if (int why = exists ? read_only(st, f.target) : 0)
        return fail_errno(f, failed_step::write, why);
    const identity* want = f.options.must_be;
    if (want && (!exists || !(identity_of(st) == *want)))
        return fail(f, failed_step::write, changed);
    return true;
}

// The old backup must be ours to replace: not a folder, not read-only, and
// not another user's (unless it is the owner's of the picture itself).
bool backup_allows(out_file& f, const struct stat& target) {
    struct stat st;
    if (lstat(f.backup.c_str(), &st) != 0)
        return errno == ENOENT || fail_errno(f, failed_step::backing_up, errno);
    if (S_ISDIR(st.st_mode)) return fail_errno(f, failed_step::backing_up, EISDIR);
    if (st.st_uid != geteuid() && st.st_uid != target.st_uid)
        return fail(f, failed_step::backing_up, f.backup + " belongs to another user");
    if (int why = S_ISLNK(st.st_mode) ? 0 : read_only(st, f.backup))
        return fail_errno(f, failed_step::backing_up, why);
    return true;
}

// The new file gets the old one's permissions, never set-user-ID, set-group-ID
// or sticky bits; root keeps its owner and group too, where anyone else's new
// file is their own, as any file they make.
bool take_over(out_file& f, bool exists, const struct stat& old, unsigned new_mode) {
    if (exists && geteuid() == 0 && fchown(f.fd, old.st_uid, old.st_gid) != 0)
        return fail_errno(f, failed_step::write, errno);
    mode_t mode = exists ? (old.st_mode & 0777) : static_cast<mode_t>(new_mode);
    if (fchmod(f.fd, mode) != 0) return fail_errno(f, failed_step::write, errno);
    return true;
}

bool close_temp(out_file& f) {
    if (f.fd >= 0 && close(f.fd) != 0 && f.error == 0) f.error = errno;
    f.fd = -1;
    return f.error == 0 || fail_errno(f, failed_step::write, f.error);
}

// The named temporary takes the target's name. Its slot goes in the same
// naming, so that a signal finds it either listed or in place.
bool put_in_place(out_file& f) {
    temporaries::naming naming;
    if (f.options.may_replace) {
        if (rename(f.temp.c_str(), f.target.c_str()) != 0)
            return fail_errno(f, failed_step::write, errno);
    } else if (renameat2(AT_FDCWD, f.temp.c_str(), AT_FDCWD, f.target.c_str(), RENAME_NOREPLACE) !=
               0) {
        if (errno != EINVAL && errno != ENOSYS) return fail_errno(f, failed_step::write, errno);
        // A file system without the flag: a second name can't replace anything either.
        if (link(f.temp.c_str(), f.target.c_str()) != 0)
            return fail_errno(f, failed_step::write, errno);
        unlink(f.temp.c_str());
    }
    temporaries::release(f.slot);
    return true;
}

// An unnamed file gets the target's name: a link can't replace what is there,
// so a new file never takes the place of one that appeared meanwhile. Where
// replacing is allowed, a file that did appear is replaced through a named
// temporary, as any replacement is.
bool name_unnamed(out_file& f) {
    const std::string self = "/proc/self/fd/" + std::to_string(f.fd);
    temporaries::naming naming;
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, f.target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporaries::release(f.slot);
        return true;
    }
    if (errno != EEXIST || !f.options.may_replace) return fail_errno(f, failed_step::write, errno);
    const std::string folder = folder_of(f.target);
    int slot = -1;
    std::string named;
    if (!temporaries::reserve(folder, f.target, temporaries::kind::temporary, named, slot))
        return fail_errno(f, failed_step::write, errno);
    temporaries::release(f.slot);
    f.slot = slot;
    f.temp = named;
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, f.temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        f.temp.clear();
        return fail_errno(f, failed_step::write, errno);
    }
    return put_in_place(f);
}

struct folder_lock {
    int fd = -1;
    explicit folder_lock(const char* folder) {
        fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~folder_lock() {
        if (fd >= 0) close(fd); // closing lets go of the lock
    }
};

bool swap_with_backup(out_file& f);

// Names can be made in an append-only folder but never taken away again: the
// backup's second name would stay if the new file then couldn't be put in place.
bool append_only(int folder_fd) {
    int flags = 0;
    return folder_fd >= 0 && ioctl(folder_fd, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & FS_APPEND_FL);
}

unsigned new_file_mode(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? (st.st_mode & 0777) : 0644;
}

} // namespace

bool open_in(const char* name, in_file& f) {
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    f.fd = fd;
    f.id = identity_of(st);
    return true;
}

std::size_t read_at(in_file& f, std::int64_t pos, void* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = pread(f.fd, static_cast<char*>(buf) + got, n - got,
                          static_cast<off_t>(pos + static_cast<std::int64_t>(got)));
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

bool create_out(const char* target, out_file& f, const write_options& options) {
    f.fd = -1;
    f.error = 0;
    f.slot = -1;
    f.failed = failed_step::none;
    f.reason.clear();
    f.options = options;
    f.target = target;
    f.with_backup = options.backup != nullptr;
    f.backup = options.backup ? options.backup : "";
    f.options.backup = nullptr; // f.backup is the one
    bool exists;
    struct stat st;
    if (!target_allows(f, exists, st)) return false;
    if (exists && f.with_backup && !backup_allows(f, st)) return false;
    {
        temporaries::naming naming;
        // A replacement needs a name to rename over the target; a new file doesn't.
        const bool may_be_unnamed = !exists && !f.with_backup;
        f.fd = temporaries::create(folder_of(f.target), f.target, may_be_unnamed, f.temp, f.slot);
    }
    if (f.fd < 0) return fail_errno(f, failed_step::write, errno);
    // Private while it is written; the commit gives it its final mode.
    f.new_mode = new_file_mode(f.fd);
    f.error = fchmod(f.fd, 0600) == 0 ? 0 : errno;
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

bool commit_out(out_file& f) {
    bool done;
    if (f.with_backup) {
        done = swap_with_backup(f);
    } else {
        bool exists;
        struct stat st;
        bool ready =
            f.error == 0 && target_allows(f, exists, st) && take_over(f, exists, st, f.new_mode);
        if (f.temp.empty()) {
            // Named while still open; a failure to close (a file system that
            // writes late) takes the name away again.
            done = ready && name_unnamed(f);
            if (!close_temp(f) && done) {
                temporaries::naming naming;
                unlink(f.target.c_str());
                done = false;
            }
        } else {
            done = close_temp(f) && ready && put_in_place(f);
        }
    }
    if (done) return true;
    drop_temp(f);
    return false;
}

void abandon_out(out_file& f) {
    f.reason.clear();
    drop_temp(f);
}

void describe_failure(const out_file& f, char* line, std::size_t size) {
    if (f.failed == failed_step::backing_up)
        std::snprintf(line, size, "cannot move %s to %s: %s; %s is unchanged", f.target.c_str(),
                      f.backup.c_str(), f.reason.c_str(), f.target.c_str());
    else
        std::snprintf(line, size, "cannot write %s: %s", f.target.c_str(), f.reason.c_str());
}

bool same_file(const char* a, const char* b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool find_ignoring_case(const char* name, char* out, std::size_t size) {
    struct stat st;
    if (lstat(name, &st) == 0 || errno != ENOENT) return false;
    const std::string folder = folder_of(name);
    const char* slash = std::strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    int found = 0;
    char match[256] = "";
    while (dirent* d = readdir(dir)) {
        if (strcasecmp(d->d_name, base) != 0) continue;
        if (++found == 1) std::snprintf(match, sizeof match, "%s", d->d_name);
    }
    closedir(dir);
    if (found != 1 || std::strlen(name) >= size) return false;
    // out may be name itself: the match has the same length and only its case differs.
    if (out != name) std::memcpy(out, name, static_cast<std::size_t>(base - name));
    std::memcpy(out + (base - name), match, std::strlen(match) + 1);
    return true;
}

namespace {

// The old backup, moved aside while the new one takes its name, and put back
// on any failure. All of it happens inside one naming: a signal finds either
// the old backup and the old picture, or the new ones.
struct old_backup {
    bool there = false;
    int slot = -1;
    std::string kept;

    bool move_aside(out_file& f, const std::string& folder) {
        struct stat st;
        there = lstat(f.backup.c_str(), &st) == 0;
        if (!there) return true;
        if (!temporaries::reserve(folder, f.backup, temporaries::kind::kept, kept, slot))
            return fail_errno(f, failed_step::backing_up, errno);
        if (rename(f.backup.c_str(), kept.c_str()) == 0) return true;
        int error = errno;
        temporaries::release(slot);
        return fail_errno(f, failed_step::backing_up, error);
    }
    void put_back(const out_file& f) {
        if (there) rename(kept.c_str(), f.backup.c_str());
        temporaries::release(slot);
    }
    void drop() {
        temporaries::set_kind(slot, temporaries::kind::dropped);
        if (there) unlink(kept.c_str());
        temporaries::release(slot);
    }
};

// The old picture gets the backup's name as a second name, and only then does
// the new file take the picture's name: at no moment is either name missing.
// (A file system without second names: the picture itself is moved.)
bool swap_names(out_file& f, old_backup& old) {
    bool linked = link(f.target.c_str(), f.backup.c_str()) == 0;
    if (!linked && (errno == EEXIST || rename(f.target.c_str(), f.backup.c_str()) != 0)) {
        int error = errno;
        old.put_back(f);
        return fail_errno(f, failed_step::backing_up, error);
    }
    if (rename(f.temp.c_str(), f.target.c_str()) == 0) return true;
    int error = errno;
    bool back =
        linked ? unlink(f.backup.c_str()) == 0 : rename(f.backup.c_str(), f.target.c_str()) == 0;
    old.put_back(f);
    return fail(f, failed_step::write,
                std::string(std::strerror(error)) + "; the old picture is " +
                    (back ? "unchanged" : f.backup));
}

bool swap_with_backup(out_file& f) {
    const std::string folder = folder_of(f.target);
    folder_lock lock(folder.c_str()); // two runs can't interleave their backups
    bool exists;
    struct stat st;
    if (f.error != 0) return close_temp(f); // false, with the write's error
    bool ready = target_allows(f, exists, st) && take_over(f, exists, st, f.new_mode);
    if (!close_temp(f) || !ready) return false;
    if (!exists) return put_in_place(f);
    if (!backup_allows(f, st)) return false;
    if (append_only(lock.fd)) return fail_errno(f, failed_step::write, EPERM);
    temporaries::naming naming;
    old_backup old;
    if (!old.move_aside(f, folder) || !swap_names(f, old)) return false;
    old.drop();
    temporaries::release(f.slot);
    return true;
}

} // namespace

} // namespace platform::files
