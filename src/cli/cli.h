// The command line: `lumpix COMMAND ...` for batch work and scripts, beside
// the menu; it never waits for a key but in view.
#pragma once

namespace cli {

// Whether word names a command.
bool is_command(const char* word);
// Runs a command line whose first argument is a command; answers the exit status.
int run(int argc, char** argv);
// What --help prints.
extern const char* const usage;
// Puts text on standard output; answers the exit status (1, with a line, when
// it can't be written: a full disk, a closed pipe).
int put_out(const char* text);

} // namespace cli
