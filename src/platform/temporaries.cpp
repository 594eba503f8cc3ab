#include "platform/temporaries.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::temporaries {

namespace {

enum state : int { free_slot, filling, temporary_slot, kept_slot, dropped_slot };

struct entry {
    std::atomic<int> state{free_slot};
    char path[4096];
    char target[4096];
};

entry table[slots];

int state_of(kind k) {
    return k == kind::temporary ? temporary_slot : k == kind::kept ? kept_slot : dropped_slot;
}

int claim() {
    for (int i = 0; i < slots; ++i) {
        int expected = free_slot;
        if (table[i].state.compare_exchange_strong(expected, filling)) return i;
    }
    errno = EMFILE;
    return -1;
}

// Six letters or digits no other run is likely to pick at the same moment.
void random_suffix(char* out) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        auto seed = static_cast<unsigned long>(std::time(nullptr)) ^
                    static_cast<unsigned long>(getpid()) << 16 ^
                    reinterpret_cast<unsigned long>(out);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(seed >>= 5);
    }
    for (int i = 0; i < 6; ++i) out[i] = letters[bytes[i] % (sizeof letters - 1)];
    out[6] = '\0';
}

// A fresh name in the slot, published before the file exists: a signal that
// comes between the two then removes a name that isn't there yet, harmlessly.
bool name_slot(int slot, const char* folder, const char* target, int st) {
    entry& e = table[slot];
    int n = std::snprintf(e.path, sizeof e.path, "%s/.lumpix-XXXXXX", folder);
    int t = std::snprintf(e.target, sizeof e.target, "%s", target);
    if (n < 0 || n >= static_cast<int>(sizeof e.path) || t < 0 ||
        t >= static_cast<int>(sizeof e.target)) {
        errno = ENAMETOOLONG;
        return false;
    }
    random_suffix(e.path + n - 6);
    e.state.store(st, std::memory_order_release);
    return true;
}

void copy_out(int slot, char* path, std::size_t size) {
    std::snprintf(path, size, "%s", table[slot].path);
}

} // namespace

int create(const char* folder, const char* target, char* path, std::size_t size, int& slot) {
    slot = claim();
    if (slot < 0) return -1;
    for (int tries = 0; tries < 100; ++tries) {
        if (!name_slot(slot, folder, target, temporary_slot)) break;
        // Made with 0666 so that the umask shows in its mode without asking for
        // it (umask(2) would change it for every thread); private at once.
        int fd = open(table[slot].path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            copy_out(slot, path, size);
            return fd;
        }
        table[slot].state.store(filling, std::memory_order_release);
        if (errno != EEXIST) break;
    }
    int error = errno;
    release(slot);
    errno = error;
    return -1;
}

bool reserve(const char* folder, const char* target, kind k, char* path, std::size_t size,
             int& slot) {
    slot = claim();
    if (slot < 0) return false;
    for (int tries = 0; tries < 100; ++tries) {
        if (!name_slot(slot, folder, target, filling)) break;
        struct stat st;
        if (lstat(table[slot].path, &st) != 0 && errno == ENOENT) {
            table[slot].state.store(state_of(k), std::memory_order_release);
            copy_out(slot, path, size);
            return true;
        }
    }
    int error = errno == ENOENT ? EEXIST : errno;
    release(slot);
    errno = error;
    return false;
}

void set_kind(int slot, kind k) {
    if (slot >= 0) table[slot].state.store(state_of(k), std::memory_order_release);
}

void release(int& slot) {
    if (slot >= 0) table[slot].state.store(free_slot, std::memory_order_release);
    slot = -1;
}

void clean_up_now() {
    // Only async-signal-safe calls here: unlink, rename and write, no stdio.
    for (entry& e : table) {
        int st = e.state.load(std::memory_order_acquire);
        if (st == kept_slot) {
            rename(e.path, e.target);
        } else if ((st == temporary_slot || st == dropped_slot) && unlink(e.path) == 0 &&
                   st == temporary_slot) {
            const char* parts[] = {"lumpix: stopped by a signal: ", e.target, " was not written\n"};
            char line[sizeof e.target + 64];
            std::size_t n = 0;
            for (const char* p : parts)
                for (std::size_t i = 0; p[i] && n < sizeof line; ++i) line[n++] = p[i];
            [[maybe_unused]] ssize_t w = write(STDERR_FILENO, line, n);
        }
    }
}

} // namespace platform::temporaries
