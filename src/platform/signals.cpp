#include "platform/signals.h"

#include "platform/display.h"
#include "platform/temporaries.h"
#include "platform/terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace platform::signals {

namespace {

// Every signal whose default action ends the process, but SIGXFSZ (below)
// and those that can't be caught.
const int fatal[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                     SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                     SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// What a fault raises in the thread that made it: it can't wait for another
// thread to take it, so a handler takes it where it is.
const int synchronous[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

std::atomic_flag dying = ATOMIC_FLAG_INIT;
sigset_t handled; // blocked while a handler runs, so that one cleans up alone
sigset_t waited;  // taken by the thread of their own, blocked in every other
std::atomic<bool> taken_by_a_thread{false};

bool is_synchronous(int sig) {
    for (int s : synchronous)
        if (s == sig) return true;
    return false;
}

bool ignored_at_start(int sig) {
    struct sigaction old;
    return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

void set(int sig, void (*handler)(int), int flags) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_mask = handled;
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

// The handler for sig, unless it was ignored at the start: then it stays
// ignored. One call where a look first would be two, for the signals blocked
// meanwhile (see start).
void set_unless_ignored(int sig, void (*handler)(int)) {
    struct sigaction action = {}, old;
    action.sa_handler = handler;
    action.sa_mask = handled;
    if (sigaction(sig, &action, &old) == 0 && old.sa_handler == SIG_IGN)
        sigaction(sig, &old, nullptr);
}

void unblock(int sig) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
}

// Once the files are seen to: the screen and the terminal given back, and
// the program ended by the signal itself, so its parent sees why.
[[noreturn]] void end_by(int sig) {
    display::emergency();
    give_terminal_back();
    set(sig, SIG_DFL, 0);
    unblock(sig);
    raise(sig);
    _exit(128 + sig); // not reached: the default action ends the process
}

// Async-signal-safe all through: unlink, rename, write, tcsetattr, raise.
void on_fatal(int sig) {
    // A second thread with a second signal waits for the first to end us.
    if (dying.test_and_set()) {
        for (;;) pause();
    }
    temporaries::clean_up_now();
    end_by(sig);
}

// The one thread that takes the signals of a run with writers: every other
// thread goes on until the cleanup holds the names still.
void take_signals() {
    int sig = 0;
    while (sigwait(&waited, &sig) != 0) {
    }
    if (dying.test_and_set()) {
        for (;;) pause(); // a fault's handler is ending the program already
    }
    temporaries::clean_up_for_good();
    end_by(sig);
}

void on_stop(int) {
    int saved = errno;
    bool was_raw = give_terminal_back();
    display::stopping();
    set(SIGTSTP, SIG_DFL, 0);
    unblock(SIGTSTP);
    raise(SIGTSTP); // stopped here until continued
    set(SIGTSTP, on_stop, SA_RESTART);
    if (was_raw) take_terminal_again();
    display::continued();
    errno = saved;
}

void each_signal(void (*f)(int)) {
    for (int sig : fatal) f(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

} // namespace

void start(bool keyboard) {
    if (!taken_by_a_thread) {
        sigemptyset(&handled);
        each_signal([](int sig) { sigaddset(&handled, sig); });
        sigaddset(&handled, SIGTSTP);
        // Blocked while their handlers are set: one ignored at the start that
        // comes before its SIG_IGN is put back is dropped by that, never taken
        // by the handler, and any other waits for its handler.
        sigset_t before;
        pthread_sigmask(SIG_BLOCK, &handled, &before);
        each_signal([](int sig) { set_unless_ignored(sig, on_fatal); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        // A file size limit is a write that fails (EFBIG), reported like a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
    }
    if (keyboard && !ignored_at_start(SIGTSTP)) set(SIGTSTP, on_stop, SA_RESTART);
}

void start_with_a_thread() {
    sigemptyset(&handled);
    each_signal([](int sig) { sigaddset(&handled, sig); });
    sigaddset(&handled, SIGTSTP);
    sigemptyset(&waited);
    each_signal([](int sig) {
        if (ignored_at_start(sig)) return;
        if (is_synchronous(sig))
            set(sig, on_fatal, 0);
        else
            sigaddset(&waited, sig);
    });
    std::signal(SIGXFSZ, SIG_IGN);
    // Blocked before any other thread starts, so that every thread made later
    // has them blocked too.
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &waited, &before);
    try {
        std::thread(take_signals).detach();
        taken_by_a_thread = true;
    } catch (const std::exception&) {
        // No thread to spare: the handlers take them where they come.
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        start(false);
    }
}

void after_write_error(int error) {
    // A broken pipe blocked in this thread would stay pending here unseen:
    // the thread that takes signals gets it, and ends the program by it.
    if (error != EPIPE || !taken_by_a_thread || !sigismember(&waited, SIGPIPE)) return;
    kill(getpid(), SIGPIPE);
    for (;;) pause();
}

} // namespace platform::signals
