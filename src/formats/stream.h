// The byte streams every format reads and writes, and the conventions they
// share: binary data, 16-bit little-endian words, a word that can't be read
// whole is -1, a byte past the end is 255. Positioning clears the end; a
// position before the start has nothing.
//
// A stream reads a file, a part of a file (a member of an archive) or bytes in
// memory, and writes a file (through a temporary, see platform/files.h) or a
// vector in memory. A stream belongs to one thread; nothing here is global.
#pragma once
#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace formats {

struct in_stream {
    platform::files::in_file file; // fd -1: memory, or a part of a file opened elsewhere
    bool owns_file = false;
    const std::uint8_t* memory = nullptr;
    std::int64_t base = 0; // where the stream starts in its file
    std::int64_t size = 0;
    std::int64_t pos = 0;
    bool before_start = false;
    std::uint8_t buf[16384];
    std::int64_t buf_start = 0;
    std::size_t buf_len = 0;
    // A small file, read whole with one call at the open; memory points into
    // it. Shared with the parts opened from it, which may outlive the stream.
    std::shared_ptr<std::uint8_t[]> whole;
};

// Files up to this size are read whole at the open: one call, not one for
// every buffer's worth.
inline constexpr std::int64_t read_whole_up_to = 256 * 1024;

// A whole file; false when it isn't a regular file that can be opened.
bool open(in_stream& s, const char* name);
// Bytes in memory, which must outlive the stream.
void open_memory(in_stream& s, const std::uint8_t* data, std::size_t size);
// size bytes of whole's file (or memory) from offset on; whole stays open meanwhile.
void open_part(in_stream& s, const in_stream& whole, std::int64_t offset, std::int64_t size);
void close(in_stream& s);

void seek(in_stream& s, std::int64_t pos);
void seek_from_end(in_stream& s, std::int64_t back);
bool at_end(const in_stream& s);
std::uint8_t read_byte(in_stream& s);
std::int16_t read_word(in_stream& s);
// Up to n bytes that are really there; answers how many (the rest is past the end).
std::size_t read_bytes(in_stream& s, std::uint8_t* dst, std::size_t n);
// n bytes, each one past the end 255; answers how many were really there.
std::size_t read_padded(in_stream& s, std::uint8_t* dst, std::size_t n);
// For a decoder that walks the bytes itself: p points at the bytes from the
// position on that are read in (read in now if none are), their count the answer
// (0 at the end); skip moves the position past n of them.
std::size_t buffered_bytes(in_stream& s, const std::uint8_t*& p);
void skip(in_stream& s, std::size_t n);

// The buffer of an out stream: a picture of the game's sizes is written with
// one call.
inline constexpr std::size_t out_buffer_size = 65536;

struct out_stream {
    platform::files::out_file file;
    std::vector<std::uint8_t>* memory = nullptr;
    // On the heap, made by create: there it reuses the memory of the file
    // read and freed before (the menu's F reads a picture, then writes it),
    // where on the stack it took 64 KiB of pages of its own.
    std::unique_ptr<std::uint8_t[]> buf;
    std::size_t len = 0;
};

// Starts writing a file; false (with the reason in s.file) when it can't be.
bool create(out_stream& s, const char* name, const platform::files::write_options& options = {});
// Starts writing into out (emptied first).
void create_memory(out_stream& s, std::vector<std::uint8_t>& out);
void put_byte(out_stream& s, std::uint8_t b);
void put_word(out_stream& s, std::int16_t w);
void put_bytes(out_stream& s, const std::uint8_t* src, std::size_t n);
// Puts what was written in place; false (with the reason) when that failed.
bool commit(out_stream& s);
// Drops what was written: the target stays as it was.
void abandon(out_stream& s);

} // namespace formats
