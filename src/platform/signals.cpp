#include "platform/signals.h"

#include "platform/console.h"
#include "platform/display.h"
#include "platform/temporaries.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace platform::signals {

namespace {

// Every signal whose default action ends the process, but SIGXFSZ (below)
// and those that can't be caught.
const int fatal[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                     SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                     SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

std::atomic_flag dying = ATOMIC_FLAG_INIT;
sigset_t handled; // blocked while a handler runs, so that one cleans up alone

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

void unblock(int sig) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
}

// Async-signal-safe all through: unlink, rename, write, tcsetattr, raise.
void on_fatal(int sig) {
    // A second thread with a second signal waits for the first to end us.
    if (dying.test_and_set()) {
        for (;;) pause();
    }
    temporaries::clean_up_now();
    display::emergency();
    give_terminal_back();
    set(sig, SIG_DFL, 0);
    unblock(sig);
    raise(sig);
    _exit(128 + sig); // not reached: the default action ends the process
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
    sigemptyset(&handled);
    each_signal([](int sig) { sigaddset(&handled, sig); });
    sigaddset(&handled, SIGTSTP);
    each_signal([](int sig) {
        if (!ignored_at_start(sig)) set(sig, on_fatal, 0);
    });
    // A file size limit is a write that fails (EFBIG), reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    if (keyboard && !ignored_at_start(SIGTSTP)) set(SIGTSTP, on_stop, SA_RESTART);
}

} // namespace platform::signals
