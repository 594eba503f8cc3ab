// The file conventions every format shares: binary files, 16-bit little-endian
// words, a word that can't be read whole is -1, a byte past the end is 255.
// Positioning clears the end of file; a position before the start has nothing.
#pragma once
#include "platform/files.h"

#include <cstddef>
#include <cstdint>

namespace formats {

struct in_stream {
    platform::files::in_file file;
    std::int64_t pos = 0;
    bool before_start = false;
    std::uint8_t buf[16384];
    std::int64_t buf_start = 0;
    std::size_t buf_len = 0;
};

bool open(in_stream& s, const char* name);
void close(in_stream& s);
void seek(in_stream& s, std::int64_t pos);
void seek_from_end(in_stream& s, std::int64_t back);
bool at_end(const in_stream& s);
std::uint8_t read_byte(in_stream& s);
std::int16_t read_word(in_stream& s);
// Up to n bytes that are really there; answers how many (the rest is past the end).
std::size_t read_bytes(in_stream& s, std::uint8_t* dst, std::size_t n);
// For a decoder that walks the bytes itself: p points at the bytes from the
// position on that are read in (read in now if none are), their count the answer
// (0 at the end); skip moves the position past n of them.
std::size_t buffered_bytes(in_stream& s, const std::uint8_t*& p);
void skip(in_stream& s, std::size_t n);

struct out_stream {
    platform::files::out_file file;
    std::uint8_t buf[65536];
    std::size_t len = 0;
};

// Starts writing a file; false (saying why on standard error) when it can't be.
bool create(out_stream& s, const char* name, const platform::files::write_options& options = {});
void put_byte(out_stream& s, std::uint8_t b);
void put_word(out_stream& s, std::int16_t w);
void put_bytes(out_stream& s, const std::uint8_t* src, std::size_t n);
// Puts what was written in place; false (saying why) when that failed.
bool commit(out_stream& s);
// Drops what was written: the target stays as it was.
void abandon(out_stream& s);

} // namespace formats
