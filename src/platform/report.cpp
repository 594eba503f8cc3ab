#include "platform/report.h"

#include "platform/terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

std::mutex silenced; // taken by silence_reports for good

// The held lines: a fixed buffer, so that a signal handler can write it out.
// What doesn't fit is written at once rather than lost.
char held[65536];
std::atomic<std::size_t> held_length{0};
std::atomic<bool> holding{false};
std::mutex held_mutex;

void to_standard_error(const char* text, std::size_t len) {
    int saved = errno;
    write_whole(STDERR_FILENO, text, len);
    errno = saved;
}

void put(const char* text, std::size_t n) {
    std::lock_guard<std::mutex> lock(silenced);
    to_standard_error(text, n);
}

// Appends the line to the held ones, with no signal handler running halfway
// through it; false when there is no room.
bool hold(const char* line, std::size_t len) {
    std::lock_guard<std::mutex> lock(held_mutex);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    const std::size_t at = held_length.load();
    const bool room = holding.load() && at + len <= sizeof held;
    if (room) {
        std::memcpy(held + at, line, len);
        held_length.store(at + len);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return room;
}

void put_line(const char* line, std::size_t len) {
    if (holding.load() && hold(line, len)) return;
    put(line, len);
}

} // namespace

void report(const char* format, ...) {
    // Most lines fit here; a longer one (names near the longest a path may
    // be, two of them) is made as long as it is, never cut.
    char line[8192] = "lumpix: ";
    constexpr std::size_t prefix = sizeof "lumpix: " - 1;
    std::va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = std::vsnprintf(line + prefix, sizeof line - prefix - 1, format, args);
    va_end(args);
    std::size_t len = prefix + (n < 0 ? 0 : static_cast<std::size_t>(n));
    if (len + 1 < sizeof line) {
        va_end(again);
        line[len++] = '\n';
        put_line(line, len);
        return;
    }
    std::string longer(len + 1, '\0');
    std::memcpy(longer.data(), line, prefix);
    std::vsnprintf(longer.data() + prefix, longer.size() - prefix, format, again);
    va_end(again);
    longer[len] = '\n';
    put_line(longer.data(), longer.size());
}

void report_text(const char* text, std::size_t n) { put(text, n); }

void silence_reports() { silenced.lock(); }

void hold_reports() { holding.store(true); }

void release_reports() {
    std::lock_guard<std::mutex> lock(held_mutex);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    holding.store(false);
    to_standard_error(held, held_length.exchange(0));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void release_reports_now() { to_standard_error(held, held_length.exchange(0)); }

} // namespace platform
