#include "platform/report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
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
        put(line, len);
        return;
    }
    std::string longer(len + 1, '\0');
    std::memcpy(longer.data(), line, prefix);
    std::vsnprintf(longer.data() + prefix, longer.size() - prefix, format, again);
    va_end(again);
    longer[len] = '\n';
    put(longer.data(), longer.size());
}

void report_text(const char* text, std::size_t n) { put(text, n); }

void hold_reports() { held.lock(); }

} // namespace platform
