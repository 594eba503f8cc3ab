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
void silence_reports();

// While a picture covers the terminal (drawn in the terminal itself, on its
// alternate screen), a line written there would go with the screen: the
// lines are held from hold_reports() on and written, in order and once, by
// release_reports(), after the text screen is back.
void hold_reports();
void release_reports();
// Async-signal-safe: the held lines written at once, for a process about to
// die or stop with its text screen given back.
void release_reports_now();

} // namespace platform
