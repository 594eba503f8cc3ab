// Starting the platform for a front door that shows pictures, and ending the
// program with everything given back.
#pragma once

namespace platform {

// Sets up the signals and the terminal's state, and chooses the display.
void start_up();

// Leaves the graphics screen, gives the terminal back and ends with status.
[[noreturn]] void quit(int status);

} // namespace platform
