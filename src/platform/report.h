// Every line lumpix writes on standard error: "lumpix: " and the text, in one
// write(2), so that lines from several threads never interleave.
#pragma once

namespace platform {

void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace platform
