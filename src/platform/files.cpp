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
    f.code = 0;
    return false;
}

bool fail_errno(out_file& f, failed_step step, int error) {
    fail(f, step, std::strerror(error));
    f.code = error;
    return false;
}

// Who we are never changes while we run: asked once.
uid_t effective_user() {
    static const uid_t euid = geteuid();
    return euid;
}

// What open(2) with 0666 gives a new file, read without umask(2), which would
// change the mask of every thread meanwhile. Asked only where a named new file
// was made private before its mode was known.
unsigned default_new_mode() {
    unsigned mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    return 0666 & ~mask;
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

// The old backup, as the checks found it.
struct backup_seen {
    bool there = false;
    struct stat st {};
};

// Whether a backup is there, and false when it is but may not be replaced.
bool look_at_backup(out_file& f, backup_seen& backup) {
    backup.there = lstat(f.backup.c_str(), &backup.st) == 0;
    if (!backup.there && errno != ENOENT) return fail_errno(f, failed_step::backing_up, errno);
    if (backup.there && !f.options.backup_may_replace)
        return fail_errno(f, failed_step::backing_up, EEXIST);
    return true;
}

// What stands in the way of replacing the target now (and of moving it to
// the backup, when there is one), in the order the user is told: the target
// a folder, a target or backup that may not be replaced, then the rights and
// the file read; errno-like reasons.
bool target_allows(out_file& f, bool& exists, struct stat& st, backup_seen* backup = nullptr) {
    exists = stat(f.target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail_errno(f, failed_step::write, errno);
    if (exists && S_ISDIR(st.st_mode)) return fail_errno(f, failed_step::write, EISDIR);
    if (exists && !f.options.may_replace) return fail_errno(f, failed_step::write, EEXIST);
    if (exists && backup && !look_at_backup(f, *backup)) return false;
    if (int why = exists ? read_only(st, f.target) : 0)
        return fail_errno(f, failed_step::write, why);
    const identity* want = f.options.must_be;
    if (want && (!exists || !(identity_of(st) == *want)))
        return fail(f, failed_step::write, changed);
    return true;
}

// The old backup must be ours to replace: not a folder, not read-only, and
// not another user's (unless it is the owner's of the picture itself).
bool backup_allows(out_file& f, const struct stat& target, const backup_seen& b) {
    if (!b.there) return true;
    const struct stat& st = b.st;
    if (S_ISDIR(st.st_mode)) return fail_errno(f, failed_step::backing_up, EISDIR);
    if (st.st_uid != effective_user() && st.st_uid != target.st_uid)
        return fail(f, failed_step::backing_up, f.backup + " belongs to another user");
    if (int why = S_ISLNK(st.st_mode) ? 0 : read_only(st, f.backup))
        return fail_errno(f, failed_step::backing_up, why);
    return true;
}

// A backup not looked at yet: looked at, and checked as above.
bool backup_checked(out_file& f, const struct stat& target, backup_seen& b) {
    return look_at_backup(f, b) && backup_allows(f, target, b);
}

// The new file gets the old one's permissions, never set-user-ID, set-group-ID
// or sticky bits; root keeps its owner and group too, where anyone else's new
// file is their own, as any file they make.
// A new file made with its mode keeps it: no call at all.
bool take_over(out_file& f, bool exists, const struct stat& old) {
    if (!exists && f.mode_final) return true;
    if (!exists && f.new_mode == 0) f.new_mode = default_new_mode(); // made private at once
    if (exists && effective_user() == 0 && fchown(f.fd, old.st_uid, old.st_gid) != 0)
        return fail_errno(f, failed_step::write, errno);
    mode_t mode = exists ? (old.st_mode & 0777) : static_cast<mode_t>(f.new_mode);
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
// so a new file never takes the place of one that is there, and that the link
// fails is how we learn that there is one. Where replacing is allowed, that
// file is replaced through a named temporary, as any replacement is.
bool name_unnamed(out_file& f) {
    const std::string self = "/proc/self/fd/" + std::to_string(f.fd);
    temporaries::naming naming;
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, f.target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporaries::release(f.slot);
        return true;
    }
    if (errno != EEXIST) return fail_errno(f, failed_step::write, errno);
    bool exists;
    struct stat st;
    if (!target_allows(f, exists, st) || !take_over(f, exists, st)) return false;
    // A name that leads to no file (a dangling link) is there all the same.
    if (!f.options.may_replace) return fail(f, failed_step::write, std::strerror(EEXIST));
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

// An advisory lock on a file or folder, held while it lives.
struct lock {
    int fd = -1;
    struct stat st {};
    lock() = default;
    lock(const lock&) = delete;
    lock& operator=(const lock&) = delete;
    bool borrowed = false; // the caller's descriptor: it closes it, and so lets go
    // False when the name can't be opened (errno set).
    bool take(const char* name, int flags) {
        let_go();
        fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
        if (fd < 0) return false;
        wait_for_it();
        return true;
    }
    // Locks a file already open, which stays open after us.
    void take_open(int open_fd) {
        let_go();
        fd = open_fd;
        borrowed = true;
        wait_for_it();
    }
    void wait_for_it() {
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    void let_go() {
        if (fd >= 0 && !borrowed) close(fd); // closing lets go of the lock
        fd = -1;
        borrowed = false;
    }
    ~lock() { let_go(); }
};

// Two swaps of one target must not interleave (the second would move the
// backup the first just made aside, and drop it): each holds a lock on the
// target itself, the file under its name. A name that moved on to another
// file between the open and the lock is opened again. A target we may not
// open is locked as a shared backup is, by its folder.
bool lock_target(out_file& f, lock& held, lock& folder, bool& exists, struct stat& st,
                 backup_seen* b) {
    // The file read, still open: locked as it is, with no second open, fstat
    // and close of its name. It is must_be's file, so a name that leads
    // elsewhere by now fails target_allows as a file changed since it was read.
    if (f.options.read_fd >= 0 && f.options.must_be) {
        held.take_open(f.options.read_fd);
        return target_allows(f, exists, st, b);
    }
    for (int tries = 0; tries < 100; ++tries) {
        const bool locked = held.take(f.target.c_str(), 0) && fstat(held.fd, &held.st) == 0;
        if (!locked) held.let_go();
        if (!locked && errno != ENOENT && folder.fd < 0)
            folder.take(folder_of(f.target).c_str(), O_DIRECTORY);
        if (!target_allows(f, exists, st, b)) return false;
        if (!exists || !locked || (held.st.st_dev == st.st_dev && held.st.st_ino == st.st_ino))
            return true;
    }
    return fail(f, failed_step::write, changed);
}

bool swap_with_backup(out_file& f);

// Names can be made in an append-only folder but never taken away again: the
// backup's second name would stay if the new file then couldn't be put in place.
// One statx where the file system tells; else the folder's flags.
bool append_only(const std::string& folder) {
    struct statx sx;
    if (statx(AT_FDCWD, folder.c_str(), AT_STATX_SYNC_AS_STAT, 0, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_APPEND))
        return sx.stx_attributes & STATX_ATTR_APPEND;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    const bool append =
        fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL);
    if (fd >= 0) close(fd);
    return append;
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

kept_in_file::~kept_in_file() { close_in(file_); }

void kept_in_file::keep(in_file& f) {
    close_in(file_);
    file_ = f;
    f.fd = -1;
}

bool create_out(const char* target, out_file& f, const write_options& options) {
    f.fd = -1;
    f.error = 0;
    f.code = 0;
    f.slot = -1;
    f.mode_final = false;
    f.failed = failed_step::none;
    f.reason.clear();
    f.options = options;
    f.target = target;
    f.with_backup = options.backup != nullptr;
    f.backup = options.backup ? options.backup : "";
    f.options.backup = nullptr; // f.backup is the one
    // A picture written back in place replaces the file it was read from: the
    // new one needs a name to rename over it, and gets the old one's mode.
    // Anything else is a new file until the commit's link says otherwise; the
    // commit checks all that stands in the way, so nothing is asked here.
    const bool in_place = f.with_backup || f.options.must_be;
    {
        temporaries::naming naming;
        f.fd = temporaries::create(folder_of(f.target), f.target, !in_place, in_place ? 0600 : 0666,
                                   f.temp, f.slot);
    }
    if (f.fd < 0) {
        // What stops the target being written comes first, as it did before
        // anything was made; the folder's reason only when nothing does.
        const int error = errno;
        bool exists;
        struct stat st;
        backup_seen b;
        if (!target_allows(f, exists, st, f.with_backup ? &b : nullptr)) return false;
        if (exists && f.with_backup && !backup_allows(f, st, b)) return false;
        return fail_errno(f, failed_step::write, error);
    }
    // Unnamed, made with 0666 and the umask applied: its final mode already.
    f.mode_final = f.temp.empty();
    f.new_mode = 0; // in place: made private (0600), its mode not known yet
    if (f.mode_final || in_place) return true;
    // A named new file (no unnamed ones here): private while it is written.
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
        if (f.temp.empty()) {
            // Named while still open; a failure to close (a file system that
            // writes late) takes the name away again.
            done = f.error == 0 && name_unnamed(f);
            if (!close_temp(f) && done) {
                temporaries::naming naming;
                unlink(f.target.c_str());
                done = false;
            }
        } else {
            bool exists;
            struct stat st;
            bool ready = f.error == 0 && target_allows(f, exists, st) && take_over(f, exists, st);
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

    bool move_aside(out_file& f, const std::string& folder, const backup_seen& seen) {
        there = seen.there;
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

// The old picture, under the temporary's name since the exchange, takes its
// backup's. A backup of the picture's own name (NAME.bak) is seldom there: a
// rename that may replace nothing tells, and only when it finds a name there
// is that looked at: a look beforehand would search the folder for a name
// that isn't there, under the folder's lock, once more for each picture of a
// batch. (A shared backup was looked at before.)
bool back_up_exchanged(out_file& f, const struct stat& st) {
    if (!f.options.backup_shared) {
        if (renameat2(AT_FDCWD, f.temp.c_str(), AT_FDCWD, f.backup.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST && errno != EINVAL)
            return fail_errno(f, failed_step::backing_up, errno);
        backup_seen b;
        if (!backup_checked(f, st, b)) return false;
        // A second name of the picture itself is its backup already, where a
        // rename from one name of a file to another would do nothing at all.
        if (b.st.st_dev == st.st_dev && b.st.st_ino == st.st_ino)
            return unlink(f.temp.c_str()) == 0 || fail_errno(f, failed_step::backing_up, errno);
    }
    if (rename(f.temp.c_str(), f.backup.c_str()) == 0) return true;
    return fail_errno(f, failed_step::backing_up, errno);
}

// The new file and the old picture exchange names in one step, and the old
// picture then takes its backup's name (replacing an old backup in one step
// too); on a failure they exchange back. A rename of the new file over the
// picture would do as well, but ext4 writes a file out at once when it is
// renamed over another (auto_da_alloc), its guard for a file replaced with no
// copy left, and that costs F more than all its other work. Here the old
// picture is whole under its backup's name whatever the disk keeps of the
// new one.
enum class exchange { done, failed, not_here };
exchange exchange_with_backup(out_file& f, const struct stat& st) {
    const char* temp = f.temp.c_str();
    const char* target = f.target.c_str();
    if (renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_EXCHANGE) != 0) {
        if (errno == EINVAL || errno == ENOSYS) return exchange::not_here;
        fail(f, failed_step::write,
             std::string(std::strerror(errno)) + "; the old picture is unchanged");
        return exchange::failed;
    }
    if (back_up_exchanged(f, st)) {
        temporaries::release(f.slot);
        return exchange::done;
    }
    if (renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_EXCHANGE) == 0) return exchange::failed;
    // Not back: the new picture keeps the name, and the old one the temporary's.
    fail(f, failed_step::write, f.reason + "; the old picture is " + f.temp);
    temporaries::release(f.slot);
    f.temp.clear();
    return exchange::failed;
}

bool swap_with_backup(out_file& f) {
    const std::string folder = folder_of(f.target);
    if (f.error != 0) return close_temp(f); // false, with the write's error
    // A backup name several targets share: no two swaps in the folder at once.
    lock whole_folder, target;
    if (f.options.backup_shared) whole_folder.take(folder.c_str(), O_DIRECTORY);
    // A shared backup is looked at with the target, under the folder's lock;
    // one of the target's own name (NAME.bak) only once it is needed.
    bool exists;
    struct stat st;
    backup_seen b;
    bool ready =
        lock_target(f, target, whole_folder, exists, st, f.options.backup_shared ? &b : nullptr) &&
        take_over(f, exists, st);
    if (!close_temp(f) || !ready) return false;
    if (!exists) return put_in_place(f);
    if (f.options.backup_shared && !backup_allows(f, st, b)) return false;
    if (append_only(folder)) return fail_errno(f, failed_step::write, EPERM);
    temporaries::naming naming;
    // Where names can't be exchanged, the new file is renamed over the picture.
    const exchange how = exchange_with_backup(f, st);
    if (how != exchange::not_here) return how == exchange::done;
    // Here the old backup is moved aside first, so it is looked at first.
    if (!f.options.backup_shared && !backup_checked(f, st, b)) return false;
    old_backup old;
    if (!old.move_aside(f, folder, b) || !swap_names(f, old)) return false;
    old.drop();
    temporaries::release(f.slot);
    return true;
}

} // namespace

} // namespace platform::files
