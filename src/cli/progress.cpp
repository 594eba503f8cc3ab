#include "cli/progress.h"

#include "platform/system.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace cli {

namespace {

constexpr auto redraw = std::chrono::milliseconds(200);

// How long work goes before the bar shows: a second, so that quick work
// prints nothing; LUMPIX_PROGRESS_DELAY=SECONDS sets another (0: at once).
std::chrono::steady_clock::duration first_draw() {
    const char* text = platform::system::setting("LUMPIX_PROGRESS_DELAY");
    char* end = nullptr;
    const double seconds = text ? std::strtod(text, &end) : -1;
    if (!text || end == text || *end != '\0' || !(seconds >= 0 && seconds <= 86400))
        return std::chrono::seconds(1);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

std::string clock_text(long seconds) {
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return text;
}

} // namespace

progress::progress(std::size_t total, bool shown)
    : total_(total), start_(std::chrono::steady_clock::now()), delay_(first_draw()) {
    if (!shown || total == 0) return;
    // At once means before any work: the bar is there however quick the work is.
    if (delay_.count() == 0) draw(delay_);
    thread_ = std::thread([this] { loop(); });
}

progress::~progress() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void progress::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    auto next = start_ + (delay_.count() > 0 ? delay_ : redraw);
    while (!wake_.wait_until(lock, next, [this] { return finished_; })) {
        const auto now = std::chrono::steady_clock::now();
        draw(now - start_);
        next = now + redraw;
    }
    erase();
}

// "  1234/10000 [#######.............]  812/s  0:11 left", as wide as the
// terminal but for its last column; on a narrow one the bar goes first, then
// the line is cut: text that reached the edge would wrap, and the next draw's
// return to the start of the line would leave the wrapped part behind.
void progress::draw(std::chrono::steady_clock::duration elapsed) {
    const std::size_t done = done_.load(std::memory_order_relaxed);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const double to_do = static_cast<double>(total_ - done);
    const long left = rate > 0 ? static_cast<long>(to_do / rate + 0.5) : -1;
    char figures[96];
    std::snprintf(figures, sizeof figures, " %.0f/s  %s left", rate,
                  left >= 0 ? clock_text(left).c_str() : "-:--");
    const std::string count = std::to_string(done) + "/" + std::to_string(total_) + " ";
    const int columns = platform::system::terminal_columns(2);
    const auto usable = static_cast<std::size_t>(columns > 0 ? columns - 1 : 79);
    std::string line = count + figures;
    if (line.size() + 2 + 10 <= usable) {
        const std::size_t width = usable - line.size() - 2;
        const std::size_t full = width * done / total_;
        line =
            count + "[" + std::string(full, '#') + std::string(width - full, '.') + "]" + figures;
    }
    line.resize(std::min(line.size(), usable));
    platform::system::put_error("\r" + line + "\033[K");
    drawn_ = true;
}

void progress::erase() {
    if (drawn_) platform::system::put_error("\r\033[K");
    drawn_ = false;
}

} // namespace cli
