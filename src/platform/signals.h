// Signals: whatever ends the program gives the terminal, the screen and the
// window back and removes the temporary files first, then ends the program by
// that same signal, so that whoever started it sees why. A signal ignored when
// lumpix starts (nohup, a script's background job) stays ignored.
#pragma once

namespace platform::signals {

// keyboard: standard input is a terminal, so Ctrl+Z stops the program with
// the terminal given back, and fg takes it again.
void start(bool keyboard);

} // namespace platform::signals
