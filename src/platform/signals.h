// Signals: whatever ends the program gives the terminal, the screen and the
// window back and removes the temporary files first, then ends the program by
// that same signal, so that whoever started it sees why. A signal ignored when
// lumpix starts (nohup, a script's background job) stays ignored.
#pragma once

namespace platform::signals {

// keyboard: standard input is a terminal, so Ctrl+Z stops the program with
// the terminal given back, and fg takes it again.
void start(bool keyboard);
// For a run with threads that write: one thread of its own takes the signals
// (every other thread, made after this, has them blocked) and ends the
// program once the names in flight are given and the cleanup is done. The
// faults (SIGSEGV and the like) are still handled where they happen.
void start_with_a_thread();
// After a write that failed with error: a broken pipe ends the program by
// SIGPIPE, as it would have without the signals blocked (unless ignored).
void after_write_error(int error);

} // namespace platform::signals
