#include "cli/batch.h"

#include "cli/progress.h"
#include "platform/listing.h"
#include "platform/report.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "platform/temporaries.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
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
    if (!s.out.empty() && std::fwrite(s.out.data(), 1, s.out.size(), stdout) != s.out.size()) {
        platform::signals::after_write_error(errno);
        all_ok = false;
    }
}

// What every thread of a batch works with.
struct shared {
    const std::vector<input>& pictures;
    const std::function<bool(std::size_t, said&)>& work;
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

// This thread as writer i of the batch, while it lives.
struct writing_thread {
    explicit writing_thread(std::size_t i) { platform::temporaries::be_writer(i); }
    ~writing_thread() { platform::temporaries::stop_being_writer(); }
    writing_thread(const writing_thread&) = delete;
    writing_thread& operator=(const writing_thread&) = delete;
};

void worker(shared& all, std::size_t writer) {
    const writing_thread as_writer(writer);
    in_order& order = all.order;
    const std::size_t window = order.slots.size();
    for (;;) {
        // Taken under this writer's lock, so that a signal's count of the
        // pictures not started is never off by one taken meanwhile.
        std::size_t i;
        if (!platform::temporaries::take_task(i)) return;
        {
            std::unique_lock<std::mutex> lock(order.mutex);
            order.room.wait(lock, [&] { return i < order.printed + window; });
        }
        said s;
        const bool ok = work_on(all, i, s);
        platform::temporaries::task_done();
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

// Each thread may hold its input, its output and the lock on the output's
// folder open at once; a few more are left for the run's own.
constexpr std::size_t files_per_thread = 4, files_of_the_run = 8;

// As many threads as asked for, or as many as the files this process may
// open leave room for, said in one line.
std::size_t threads_for(std::size_t wanted) {
    if (wanted <= 1) return wanted;
    const std::size_t free = platform::system::files_free();
    const std::size_t room =
        free > files_of_the_run ? (free - files_of_the_run) / files_per_thread : 0;
    if (room >= wanted) return wanted;
    const std::size_t fewer = std::max<std::size_t>(room, 1);
    say_failure("only " + std::to_string(fewer) + " of the " + std::to_string(wanted) +
                " threads asked for can have their files open at once (the limit is too low); " +
                "they do every picture");
    return fewer;
}

} // namespace

std::string shown(const std::string& name) { return platform::listing::escaped(name.c_str()); }

void say_failure(const std::string& line) { platform::report("%s", shown(line).c_str()); }

bool run_batch(const std::vector<input>& pictures, const batch_settings& settings,
               const std::function<bool(std::size_t, said&)>& work) {
    const std::size_t threads = threads_for(std::min<std::size_t>(
        static_cast<std::size_t>(std::max(settings.jobs, 1)), pictures.size()));
    progress bar(pictures.size(), settings.progress && platform::system::is_terminal(2));
    in_order order(std::max<std::size_t>(256, 64 * threads));
    shared all{pictures, work, order, bar};
    platform::temporaries::make_room(threads);
    platform::temporaries::begin_tasks(pictures.size());
    if (threads <= 1) {
        worker(all, 0);
        return order.all_ok;
    }
    std::vector<std::thread> pool;
    std::string why;
    try {
        pool.reserve(threads);
        for (std::size_t t = 0; t < threads; ++t) pool.emplace_back([&all, t] { worker(all, t); });
    } catch (const std::system_error& e) {
        why = std::strerror(e.code().value());
    } catch (const std::bad_alloc&) {
        why = "not enough memory";
    }
    if (!why.empty()) {
        // The pictures are shared out as threads ask: fewer of them do them all.
        say_failure("only " + std::to_string(std::max<std::size_t>(pool.size(), 1)) + " of the " +
                    std::to_string(threads) + " threads asked for could be started (" + why +
                    "); they do every picture");
        if (pool.empty()) worker(all, 0);
    }
    for (std::thread& t : pool) t.join();
    return order.all_ok;
}

} // namespace cli
