#include "cli/progress.h"

#include "platform/system.h"

#include <cstdio>
#include <string>

namespace cli {

namespace {

constexpr auto first_draw = std::chrono::seconds(1);
constexpr auto redraw = std::chrono::milliseconds(200);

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

progress::progress(std::size_t total, bool shown) : total_(total) {
    if (shown && total > 0) thread_ = std::thread([this] { loop(); });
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
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, redraw, [this] { return finished_; })) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed >= first_draw) draw(elapsed);
    }
    erase();
}

// "  1234/10000 [#######.............]  812/s  0:11 left", as wide as the terminal.
void progress::draw(std::chrono::steady_clock::duration elapsed) {
    const std::size_t done = done_.load(std::memory_order_relaxed);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = static_cast<double>(done) / seconds;
    const double to_do = static_cast<double>(total_ - done);
    const long left = rate > 0 ? static_cast<long>(to_do / rate + 0.5) : -1;
    char figures[96];
    std::snprintf(figures, sizeof figures, " %.0f/s  %s left", rate,
                  left >= 0 ? clock_text(left).c_str() : "-:--");
    const std::string count = std::to_string(done) + "/" + std::to_string(total_) + " ";
    const int columns = platform::system::terminal_columns(2);
    const int room = (columns > 0 ? columns : 80) - 1 -
                     static_cast<int>(count.size() + std::string(figures).size()) - 2;
    std::string bar;
    if (room >= 10) {
        const auto width = static_cast<std::size_t>(room);
        const std::size_t full = width * done / total_;
        bar = "[" + std::string(full, '#') + std::string(width - full, '.') + "]";
    }
    platform::system::put_error("\r" + count + bar + figures + "\033[K");
    drawn_ = true;
}

void progress::erase() {
    if (drawn_) platform::system::put_error("\r\033[K");
    drawn_ = false;
}

} // namespace cli
