// File services of the current folder. Readers get regular files only; every
// write goes to a temporary file beside its target and replaces the target by
// a rename once it is complete, so a failed write never leaves a damaged file.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform::files {

struct in_file {
    int fd = -1;
    std::int64_t size = 0;
};

bool open_in(const char* name, in_file& f);
// Reads up to n bytes at pos; answers how many there were (0 past the end).
std::size_t read_at(in_file& f, std::int64_t pos, void* buf, std::size_t n);
void close_in(in_file& f);
// The name of the file last opened for reading, for window titles.
const char* last_opened();

struct out_file {
    int fd = -1;
    int error = 0; // the first write error, 0 while all is well
    char target[4096];
    char temp[4096];
    const char* backup = nullptr;
};

struct write_options {
    const char* backup = nullptr; // the old target is moved here when the new one is in place
};

// Starts writing target. False (with a message) when it can't be written;
// an existing target without write permission is refused, whoever runs us.
bool create_out(const char* target, out_file& f, const write_options& options = {});
void write_out(out_file& f, const void* data, std::size_t n);
// Puts the finished file in place of its target. False (with a message) on failure;
// the temporary file is gone either way.
bool commit_out(out_file& f);
// Drops the temporary file: the target stays as it was.
void abandon_out(out_file& f);

bool same_file(const char* a, const char* b);

// One line on standard error, "lumpix: " in front.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// From a signal handler: removes a temporary file that is being written, and
// says on standard error which file was not written.
void remove_temp_now();

} // namespace platform::files
