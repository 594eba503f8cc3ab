// Many pictures at once: threads take the next picture from one shared
// counter over the list, so a list of any length starts at once and memory
// grows with the threads, not with the pictures. What the work on each
// picture says is printed in the order of the list, whatever the threads.
#pragma once
#include "cli/inputs.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace cli {

// A name as a line shows it, as the listing shows one: control bytes (a line
// break, the start of a terminal's escape sequence), bytes that aren't UTF-8
// and characters that show nothing as \xNN, so that a name can neither end its
// line nor drive the terminal. Every failure line is shown so, whole.
std::string shown(const std::string& name);

// What the work on one picture has to say.
struct said {
    std::string out;                   // for standard output
    std::vector<std::string> failures; // "NAME: REASON" and notes, for standard error

    // Answers false, for `return s.fail(...)` in the work that failed.
    bool fail(const std::string& name, const std::string& reason) {
        failures.push_back(name + ": " + reason);
        return false;
    }
    // A note: a line on standard error in the same order as the failures,
    // that leaves the status as it is (and that -q doesn't silence).
    void note(const std::string& name, const std::string& text) {
        failures.push_back(name + ": " + text);
    }
};

struct batch_settings {
    int jobs = 1;         // threads; never more than the pictures
    bool progress = true; // a bar when standard error is a terminal
};

// Runs work(i, said) once for each picture i. Answers whether every call
// answered true and everything said could be written.
bool run_batch(const std::vector<input>& pictures, const batch_settings& settings,
               const std::function<bool(std::size_t, said&)>& work);

// One failure line, "lumpix: " in front, for the work of no picture.
void say_failure(const std::string& line);

} // namespace cli
