#include "cli/batch.h"

#include "cli/progress.h"
#include "platform/listing.h"
#include "platform/report.h"
#include "platform/system.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>

namespace cli {

namespace {

// Pictures done out of order wait here until those before them are printed.
// A thread may run at most this far ahead of the oldest picture not printed,
// so one slow picture holds back a bounded number of lines.
struct in_order {
    struct slot {
        said s;
        bool ok = false;
        bool done = false;
    };

    explicit in_order(std::size_t window) : slots(window) {}

    std::mutex mutex;
    std::condition_variable room;
    std::vector<slot> slots;
    std::size_t printed = 0;
    bool all_ok = true;
};

void print(const said& s, bool& all_ok) {
    for (const std::string& line : s.failures) say_failure(line);
    if (!s.out.empty() && std::fwrite(s.out.data(), 1, s.out.size(), stdout) != s.out.size())
        all_ok = false;
}

// What every thread of a batch works with.
struct shared {
    const std::vector<input>& pictures;
    const std::function<bool(std::size_t, said&)>& work;
    std::atomic<std::size_t> next{0};
    in_order& order;
    progress& bar;
};

// The work on one picture; running out of memory fails that picture only.
bool work_on(shared& all, std::size_t i, said& s) {
    try {
        return all.work(i, s);
    } catch (const std::bad_alloc&) {
        return s.fail(all.pictures[i].name, "not enough memory to work on it");
    }
}

void worker(shared& all) {
    in_order& order = all.order;
    const std::size_t window = order.slots.size();
    for (;;) {
        const std::size_t i = all.next.fetch_add(1);
        if (i >= all.pictures.size()) return;
        {
            std::unique_lock<std::mutex> lock(order.mutex);
            order.room.wait(lock, [&] { return i < order.printed + window; });
        }
        said s;
        const bool ok = work_on(all, i, s);
        all.bar.one_done();
        std::lock_guard<std::mutex> lock(order.mutex);
        in_order::slot& mine = order.slots[i % window];
        mine = {std::move(s), ok, true};
        bool woke = false;
        for (;;) {
            in_order::slot& first = order.slots[order.printed % window];
            if (!first.done) break;
            all.bar.between_draws([&] { print(first.s, order.all_ok); });
            order.all_ok = order.all_ok && first.ok;
            first = {};
            ++order.printed;
            woke = true;
        }
        if (woke) order.room.notify_all();
    }
}

} // namespace

std::string shown(const std::string& name) { return platform::listing::escaped(name.c_str()); }

void say_failure(const std::string& line) { platform::report("%s", shown(line).c_str()); }

bool run_batch(const std::vector<input>& pictures, const batch_settings& settings,
               const std::function<bool(std::size_t, said&)>& work) {
    const std::size_t threads = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(settings.jobs, 1)), pictures.size());
    progress bar(pictures.size(), settings.progress && platform::system::is_terminal(2));
    in_order order(std::max<std::size_t>(256, 64 * threads));
    shared all{pictures, work, {}, order, bar};
    if (threads <= 1) {
        worker(all);
    } else {
        std::vector<std::thread> pool;
        for (std::size_t t = 0; t < threads; ++t) pool.emplace_back([&] { worker(all); });
        for (std::thread& t : pool) t.join();
    }
    return order.all_ok;
}

} // namespace cli
