// Every line lumpix writes on standard error: "lumpix: " and the text, in one
// write(2), so that lines from several threads never interleave.
#pragma once
#include <cstddef>

namespace platform {

void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text as it is (the progress bar), in one write, as the lines are.
void report_text(const char* text, std::size_t n);
// From now on nothing more is reported, by any thread: a signal is ending
// the run and its cleanup says the last lines itself.
void hold_reports();

} // namespace platform
