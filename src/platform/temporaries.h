// The table of live temporary files, the one state the file layer shares
// between threads: a fatal signal removes what is in it, from its handler.
// Fixed size and lock-free, so that the handler can walk it at any moment.
#pragma once
#include <cstddef>

namespace platform::temporaries {

constexpr int slots = 64;

enum class kind {
    temporary, // removed on a signal: the file named `target` was not written
    kept,      // a backup moved aside: put back under `target` on a signal
    dropped,   // removed on a signal, quietly
};

// Makes a new file with a fresh name `folder/.lumpix-XXXXXX` (into path, of
// size bytes), listed as a temporary of target before it exists. Answers its
// descriptor and sets slot, or -1 with errno set.
int create(const char* folder, const char* target, char* path, std::size_t size, int& slot);
// A fresh unused name beside target for a file about to be moved there, listed
// as kind before it is moved. False (errno set) when no slot or name is free.
bool reserve(const char* folder, const char* target, kind k, char* path, std::size_t size,
             int& slot);
void set_kind(int slot, kind k);
void release(int& slot);

// From a signal handler: removes the temporaries, puts back what was kept,
// and says on standard error which files were not written.
void clean_up_now();

} // namespace platform::temporaries
