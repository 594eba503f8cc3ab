// The table of live temporary files, the one state the file layer shares
// between threads, and what a fatal signal does with it.
//
// Each thread that writes is a writer with a lock of its own. A file takes or
// loses a name only inside a `naming` section, which holds that lock with the
// fatal signals blocked; the cleanup of a batch takes every writer's lock for
// good, so it sees each file either before its naming or after it, never in
// between, and nothing is named after it. An asynchronous handler (the menu,
// a crash) sees the same, the signals being blocked meanwhile.
#pragma once
#include <cstddef>
#include <string>

namespace platform::temporaries {

enum class kind {
    temporary, // removed on a signal: the file named `target` was not written
    unnamed,   // an unnamed file of target's folder: nothing to remove, target not written
    kept,      // a backup moved aside: put back under `target` on a signal
    dropped,   // removed on a signal, quietly
};

// Room for this many writers at once, and their files; called before they
// start (the table only grows). The calling thread stays writer 0.
void make_room(std::size_t writers);
// From now on this thread is writer i (below what make_room made room for).
// Where the signals that end the program are blocked in it already (the
// command line takes them in a thread of its own), its namings need not
// block them again: two system calls fewer for each.
void be_writer(std::size_t i);
// This thread writes no more files of the batch (its signal mask may change).
void stop_being_writer();

// While one lives, this thread's files take or lose names undisturbed.
class naming {
  public:
    naming();
    ~naming();
    naming(const naming&) = delete;
    naming& operator=(const naming&) = delete;
};

// Makes a new file for target in its folder, listed before it exists, with
// mode (the umask applied). With may_be_unnamed and a file system that allows
// it, the file has no name at all (path empty); otherwise a fresh name
// `folder/.lumpix-XXXXXX` (into path). Answers its descriptor and sets slot,
// or -1 with errno set. Inside a naming.
int create(const std::string& folder, const std::string& target, bool may_be_unnamed, unsigned mode,
           std::string& path, int& slot);
// A fresh unused name beside target for a file about to be moved there, listed
// as kind before it is moved. False (errno set) when no slot or name is free.
// Inside a naming.
bool reserve(const std::string& folder, const std::string& target, kind k, std::string& path,
             int& slot);
void set_kind(int slot, kind k);
void release(int& slot);

// The pictures of a batch, counted for the line a signal leaves: how many
// there are, the next one taken by this writer (false when none is left), and
// this writer's picture done.
void begin_tasks(std::size_t count);
bool take_task(std::size_t& i);
void task_done();

// From a signal handler: removes the temporaries, puts back what was kept,
// and says on standard error which files were not written.
void clean_up_now();
// From an ordinary thread, once a signal has come: waits for the names in
// flight, keeps every writer from naming anything again, cleans up as above
// and says how many pictures of the batch were not started (of a batch that
// writes files).
void clean_up_for_good();

} // namespace platform::temporaries
