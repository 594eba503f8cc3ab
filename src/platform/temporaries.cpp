#include "platform/temporaries.h"

#include "platform/report.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::temporaries {

namespace {

enum state : int { free_slot, filling, temporary_slot, unnamed_slot, kept_slot, dropped_slot };

// Its strings change only while the slot is free or filling, which no
// cleanup reads: a handler may read a published slot's strings at any moment.
struct entry {
    std::atomic<int> state{free_slot};
    std::string path;
    std::string target;
};

struct writer {
    std::mutex lock;
    // Under the lock: a picture taken and not done, and whether its output was started.
    bool busy = false;
    bool has_output = false;
};

// The tables only grow, before the writers start; an old one is left as it
// is (never freed) since a handler may be walking it. The size is published
// after the table, so whoever reads the size first never reads past the end.
// The table of files is made on the first file written: a run that writes
// nothing (--version, info, the menu's viewing) never pays for it. All of
// this is zero at start, nothing to run or touch before main.
constexpr std::size_t first_entries = 64;
writer first_writer[1];
std::atomic<entry*> entries{nullptr};
std::atomic<std::size_t> entry_count{0};
std::atomic<writer*> writers{first_writer};
std::atomic<std::size_t> writer_count{1};
std::once_flag first_table;

// The tables given up, still reachable (a leak checker counts them as kept).
entry* retired[8];
std::size_t retired_count = 0;

void grow_entries(std::size_t wanted) {
    if (wanted <= entry_count.load()) return;
    if (retired_count < std::size(retired)) retired[retired_count++] = entries.load();
    entries.store(new entry[wanted], std::memory_order_release);
    entry_count.store(wanted, std::memory_order_release);
}

void make_first_table() {
    if (entry_count.load(std::memory_order_acquire) == 0)
        std::call_once(first_table, [] { grow_entries(first_entries); });
}

thread_local std::size_t me = 0;
thread_local int naming_depth = 0;
thread_local sigset_t mask_before;
// No handler of a signal that ends the program can run in this thread.
thread_local bool ending_signals_blocked = false;

std::atomic<std::size_t> task_count{0};
std::atomic<std::size_t> next_task{0};
std::atomic<bool> stopping{false}; // a signal came: no picture is started any more
// Whether the batch writes files at all: one that only reads (info) has no
// outputs to count, and a broken pipe ends it without a word, as it always did.
std::atomic<bool> any_output{false};

writer& mine() { return writers.load(std::memory_order_acquire)[me]; }

entry& at(int slot) { return entries.load(std::memory_order_acquire)[slot]; }

int state_of(kind k) {
    switch (k) {
    case kind::temporary:
        return temporary_slot;
    case kind::unnamed:
        return unnamed_slot;
    case kind::kept:
        return kept_slot;
    case kind::dropped:
        break;
    }
    return dropped_slot;
}

int claim() {
    make_first_table();
    const std::size_t n = entry_count.load(std::memory_order_acquire);
    entry* table = entries.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) {
        int expected = free_slot;
        if (table[i].state.compare_exchange_strong(expected, filling)) return static_cast<int>(i);
    }
    errno = EMFILE;
    return -1;
}

// Each thread's own sequence of names, seeded once from the system: the names
// need only differ from other runs' and threads' (the file is made with
// O_EXCL, and a name taken is tried again), not be secret, so one system call
// a thread, not one a file.
std::uint64_t next_random() {
    thread_local std::uint64_t state = 0;
    if (state == 0) {
        if (getrandom(&state, sizeof state, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof state))
            state = static_cast<std::uint64_t>(std::time(nullptr)) ^
                    static_cast<std::uint64_t>(getpid()) << 32 ^
                    reinterpret_cast<std::uintptr_t>(&state);
        state |= 1;
    }
    // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1DULL;
}

// Six letters or digits no other run is likely to pick at the same moment.
std::string random_suffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t bits = next_random();
    std::string out(6, 'x');
    for (char& c : out) {
        c = letters[bits % (sizeof letters - 1)];
        bits /= sizeof letters - 1;
    }
    return out;
}

// A fresh name in the slot, published (as st) before the file exists: a
// signal that comes between the two removes a name that isn't there yet.
void name_slot(int slot, const std::string& folder, const std::string& target, int st) {
    entry& e = at(slot);
    e.path = folder + "/.lumpix-" + random_suffix();
    e.target = target;
    e.state.store(st, std::memory_order_release);
}

// Whether an unnamed file can be given a name: through /proc/self/fd, the
// one way that needs no privilege.
bool can_link_unnamed() {
    static const bool proc = access("/proc/self/fd", X_OK) == 0;
    return proc;
}

// Every signal but those a fault raises in the thread that made it, which
// can't wait: blocking them would end the program unannounced.
sigset_t deferred() {
    sigset_t set;
    sigfillset(&set);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigdelset(&set, sig);
    return set;
}

// Async-signal-safe: the line that says target was not written.
void say_not_written(const char* target) {
    const char* parts[] = {"lumpix: stopped by a signal: ", target, " was not written\n"};
    char line[512];
    std::size_t n = 0;
    for (const char* p : parts) {
        for (std::size_t i = 0; p[i]; ++i) {
            if (n == sizeof line) {
                [[maybe_unused]] ssize_t w = write(STDERR_FILENO, line, n);
                n = 0;
            }
            line[n++] = p[i];
        }
    }
    [[maybe_unused]] ssize_t w = write(STDERR_FILENO, line, n);
}

} // namespace

void make_room(std::size_t n) {
    n = std::max<std::size_t>(n, 1);
    // Each writer has at most a temporary and an old backup moved aside at once.
    make_first_table();
    grow_entries(2 * n + 8);
    if (n > writer_count.load()) {
        writers.store(new writer[n], std::memory_order_release);
        writer_count.store(n, std::memory_order_release);
    }
}

// Whether every signal of deferred() that ends the program when it comes is
// blocked in this thread; those that stop, continue or are ignored by default
// run no cleanup (the file size limit's is ignored, a write that fails).
bool ending_signals_are_blocked() {
    sigset_t now;
    if (pthread_sigmask(SIG_BLOCK, nullptr, &now) != 0) return false;
    const sigset_t set = deferred();
    for (int sig = 1; sig < NSIG; ++sig) {
        switch (sig) {
        case SIGCHLD:
        case SIGCONT:
        case SIGURG:
        case SIGWINCH:
        case SIGSTOP:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
        case SIGXFSZ:
        case SIGKILL:
            continue;
        default:
            if (sigismember(&set, sig) == 1 && sigismember(&now, sig) != 1) return false;
        }
    }
    return true;
}

void be_writer(std::size_t i) {
    me = i;
    ending_signals_blocked = ending_signals_are_blocked();
}

void stop_being_writer() { ending_signals_blocked = false; }

naming::naming() {
    if (naming_depth++ > 0) return;
    if (!ending_signals_blocked) {
        const sigset_t set = deferred();
        pthread_sigmask(SIG_BLOCK, &set, &mask_before);
    }
    mine().lock.lock();
}

naming::~naming() {
    if (--naming_depth > 0) return;
    mine().lock.unlock();
    if (!ending_signals_blocked) pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
}

int create(const std::string& folder, const std::string& target, bool may_be_unnamed, unsigned mode,
           std::string& path, int& slot) {
    slot = claim();
    if (slot < 0) return -1;
    mine().has_output = true;
    any_output.store(true, std::memory_order_relaxed);
    entry& e = at(slot);
    if (may_be_unnamed && can_link_unnamed()) {
        // No one can open a file of no name: made with its mode at once.
        int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0) {
            e.path.clear();
            e.target = target;
            e.state.store(unnamed_slot, std::memory_order_release);
            path.clear();
            return fd;
        }
        // Not on this file system, or not with this kernel: a named one then.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            int error = errno;
            release(slot);
            errno = error;
            return -1;
        }
    }
    for (int tries = 0; tries < 100; ++tries) {
        name_slot(slot, folder, target, temporary_slot);
        int fd = open(e.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      static_cast<mode_t>(mode));
        if (fd >= 0) {
            path = e.path;
            return fd;
        }
        e.state.store(filling, std::memory_order_release);
        if (errno != EEXIST) break;
    }
    int error = errno;
    release(slot);
    errno = error;
    return -1;
}

bool reserve(const std::string& folder, const std::string& target, kind k, std::string& path,
             int& slot) {
    slot = claim();
    if (slot < 0) return false;
    int error = EEXIST; // every name tried was taken
    for (int tries = 0; tries < 100; ++tries) {
        name_slot(slot, folder, target, filling);
        struct stat st;
        if (lstat(at(slot).path.c_str(), &st) == 0) continue;
        if (errno != ENOENT) {
            error = errno;
            break;
        }
        at(slot).state.store(state_of(k), std::memory_order_release);
        path = at(slot).path;
        return true;
    }
    release(slot);
    errno = error;
    return false;
}

void set_kind(int slot, kind k) {
    if (slot >= 0) at(slot).state.store(state_of(k), std::memory_order_release);
}

void release(int& slot) {
    if (slot >= 0) at(slot).state.store(free_slot, std::memory_order_release);
    slot = -1;
}

void begin_tasks(std::size_t count) {
    next_task.store(0);
    task_count.store(count);
}

bool take_task(std::size_t& i) {
    writer& w = mine();
    std::unique_lock<std::mutex> hold(w.lock);
    if (stopping.load()) {
        // The run ends by the signal; this thread only waits for that.
        hold.unlock();
        for (;;) pause();
    }
    i = next_task.fetch_add(1);
    w.busy = i < task_count.load();
    w.has_output = false;
    return w.busy;
}

void task_done() {
    writer& w = mine();
    std::lock_guard<std::mutex> hold(w.lock);
    w.busy = false;
}

void clean_up_now() {
    // Only async-signal-safe calls here: unlink, rename and write, no stdio.
    const std::size_t n = entry_count.load(std::memory_order_acquire);
    entry* table = entries.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) {
        entry& e = table[i];
        int st = e.state.load(std::memory_order_acquire);
        if (st == kept_slot) {
            rename(e.path.c_str(), e.target.c_str());
        } else if (st == unnamed_slot) {
            say_not_written(e.target.c_str());
        } else if ((st == temporary_slot || st == dropped_slot) && unlink(e.path.c_str()) == 0 &&
                   st == temporary_slot) {
            say_not_written(e.target.c_str());
        }
    }
}

void clean_up_for_good() {
    // No line of the work goes out from here on: what the work says now may
    // be about a file this cleanup took away.
    stopping.store(true);
    silence_reports();
    const std::size_t n = writer_count.load(std::memory_order_acquire);
    writer* all = writers.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) all[i].lock.lock(); // never let go: the run ends here
    clean_up_now();
    const std::size_t count = task_count.load();
    if (count == 0 || !any_output.load()) return;
    std::size_t not_started = count - std::min(next_task.load(), count);
    for (std::size_t i = 0; i < n; ++i)
        if (all[i].busy && !all[i].has_output) ++not_started;
    char line[128];
    const int len =
        std::snprintf(line, sizeof line, "lumpix: stopped by a signal: %zu %s not started\n",
                      not_started, not_started == 1 ? "picture was" : "pictures were");
    [[maybe_unused]] ssize_t w = write(STDERR_FILENO, line, static_cast<std::size_t>(len));
}

} // namespace platform::temporaries
