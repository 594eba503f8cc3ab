// The progress bar: one line on standard error, when it is a terminal and
// the work takes more than about a second (LUMPIX_PROGRESS_DELAY seconds):
// done/total, the rate, time left, never wider than the terminal.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace cli {

class progress {
  public:
    // shown: whether a bar may be drawn at all (a terminal, no -q).
    progress(std::size_t total, bool shown);
    ~progress();
    progress(const progress&) = delete;
    progress& operator=(const progress&) = delete;

    void one_done() { done_.fetch_add(1, std::memory_order_relaxed); }
    // Everything else written to the terminal goes through here, under the
    // bar's lock, with the bar taken away first and drawn again later.
    template <class F> void between_draws(F&& write) {
        std::lock_guard<std::mutex> lock(mutex_);
        erase();
        write();
    }

  private:
    void loop();
    void draw(std::chrono::steady_clock::duration elapsed);
    void erase();

    const std::size_t total_;
    const std::chrono::steady_clock::time_point start_;
    const std::chrono::steady_clock::duration delay_;
    std::atomic<std::size_t> done_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    bool drawn_ = false;
    std::thread thread_;
};

} // namespace cli
