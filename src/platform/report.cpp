#include "platform/report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

std::mutex held; // taken by hold_reports for good

void put(const char* text, std::size_t n) {
    std::lock_guard<std::mutex> lock(held);
    int saved = errno;
    ssize_t w;
    do w = write(STDERR_FILENO, text, n);
    while (w < 0 && errno == EINTR);
    errno = saved;
}

} // namespace

void report(const char* format, ...) {
    char line[8192] = "lumpix: ";
    constexpr std::size_t prefix = sizeof "lumpix: " - 1;
    std::va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line + prefix, sizeof line - prefix - 1, format, args);
    va_end(args);
    std::size_t len = prefix + (n < 0 ? 0 : static_cast<std::size_t>(n));
    // A text too long for the line is cut, but the line still ends.
    if (len > sizeof line - 2) len = sizeof line - 2;
    line[len++] = '\n';
    put(line, len);
}

void report_text(const char* text, std::size_t n) { put(text, n); }

void hold_reports() { held.lock(); }

} // namespace platform
