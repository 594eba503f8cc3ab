/*
 * Moves bytes between the formats' code and files or memory. An in_stream either has all its bytes
 * in memory or reads its file through buf, a window that fill() moves to the position when the
 * byte there isn't in it. An out_stream gathers bytes in a heap buffer that flush() empties into a
 * vector or a file. create or create_memory must come before the first put, and commit after the
 * last, since the tail of the output sits in the buffer until then.
 */
#include "formats/stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace formats {

namespace {

// Empties the window too: a stream opened again would otherwise take the old file's bytes for the
// new one's.
void reset(in_stream& s) {
    s.pos = 0;
    s.before_start = false;
    s.buf_start = 0;
    s.buf_len = 0;
}

// No more than the stream holds, so that a read to the end needs no second
// call to find that there is nothing after it.
std::size_t ask(const in_stream& s, std::size_t n) {
    // The position must be before the end, as at_end() tells, or the difference would turn into a
    // huge count. At 16384 of 20000 bytes a full buffer's request shrinks to 3616.
    return static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(n), s.size - s.pos));
}

// The bytes at the position, straight from where they are.
std::size_t read_in(in_stream& s, void* dst, std::size_t n) {
    if (s.memory) {
        std::memcpy(dst, s.memory + s.pos, n);
        return n;
    }
    return platform::files::read_at(s.file, s.base + s.pos, dst, n);
}

// seek() leaves the window alone, so moving about inside it costs no new read.
bool buffered(const in_stream& s) {
    return s.pos >= s.buf_start && s.pos < s.buf_start + static_cast<std::int64_t>(s.buf_len);
}

// True means that the byte at the position is in buf. The window starts at the position itself,
// not at a multiple of its size.
bool fill(in_stream& s) {
    if (at_end(s)) return false;
    if (buffered(s)) return true;
    s.buf_start = s.pos;
    s.buf_len = read_in(s, s.buf, ask(s, sizeof s.buf));
    return s.buf_len > 0;
}

} // namespace

bool open(in_stream& s, const char* name) {
    reset(s);
    s.memory = nullptr;
    s.whole.reset();
    s.base = 0;
    s.owns_file = platform::files::open_in(name, s.file);
    s.size = s.owns_file ? s.file.id.size : 0;
    if (s.owns_file && s.size > 0 && s.size <= read_whole_up_to) {
        // Read whole at once; what isn't there (a file cut meanwhile) is past the end.
        const auto n = static_cast<std::size_t>(s.size);
        try {
            // The array starts out unset; cutting size to what was read keeps the unset bytes out
            // of reach.
            s.whole = std::make_shared_for_overwrite<std::uint8_t[]>(n);
        } catch (const std::bad_alloc&) {
            // Read a buffer's worth at a time instead.
        }
        if (s.whole) {
            s.size =
                static_cast<std::int64_t>(platform::files::read_at(s.file, 0, s.whole.get(), n));
            s.memory = s.whole.get();
        }
    }
    return s.owns_file;
}

void open_memory(in_stream& s, const std::uint8_t* data, std::size_t size) {
    reset(s);
    s.whole.reset();
    s.file = {};
    s.owns_file = false;
    s.memory = data;
    s.base = 0;
    s.size = static_cast<std::int64_t>(size);
}

void open_part(in_stream& s, const in_stream& whole, std::int64_t offset, std::int64_t size) {
    reset(s);
    // Never past the whole stream, whatever an archive's directory says.
    offset = std::clamp<std::int64_t>(offset, 0, whole.size);
    // The offset is clamped first, so this upper bound can't be negative. Of 1000 bytes, offset
    // 900 and size 200 give 100 bytes; offset 5000 gives none.
    size = std::clamp<std::int64_t>(size, 0, whole.size - offset);
    s.file = whole.file;
    s.owns_file = false;
    s.whole = whole.whole;
    s.memory = whole.memory ? whole.memory + whole.base + offset : nullptr;
    // In a file the bases add up: a part at 100 of a part at 1000 starts at 1100. In memory the
    // pointer already holds the offset.
    s.base = whole.memory ? 0 : whole.base + offset;
    s.size = size;
}

void close(in_stream& s) {
    if (s.owns_file) platform::files::close_in(s.file);
    s.owns_file = false;
    // Only memory that came from whole is let go, and before the reset, which may free it; a
    // pointer given to open_memory stays.
    if (s.whole) s.memory = nullptr;
    s.whole.reset();
}

void seek(in_stream& s, std::int64_t pos) {
    s.before_start = pos < 0;
    s.pos = pos < 0 ? 0 : pos;
}

// Going back 128 bytes in a stream of 100 lands before the start, where reads find nothing.
void seek_from_end(in_stream& s, std::int64_t back) { seek(s, s.size - back); }

bool at_end(const in_stream& s) { return s.before_start || s.pos >= s.size; }

// A real byte may be 255 as well; at_end() beforehand tells the two apart. At the end the position
// stays put.
std::uint8_t read_byte(in_stream& s) {
    if (s.memory) return at_end(s) ? 255 : s.memory[s.pos++];
    if (!fill(s)) return 255;
    return s.buf[s.pos++ - s.buf_start];
}

std::int16_t read_word(in_stream& s) {
    // Judged before the reads move the position. With one byte left, that byte is still used up
    // and the answer is -1.
    bool whole = !at_end(s) && s.pos + 1 < s.size;
    std::uint8_t lo = read_byte(s);
    std::uint8_t hi = read_byte(s);
    return whole ? static_cast<std::int16_t>(lo | hi << 8) : -1;
}

std::size_t read_bytes(in_stream& s, std::uint8_t* dst, std::size_t n) {
    std::size_t got = 0;
    while (got < n && !at_end(s)) {
        // What the window holds goes first. 40000 bytes from position 100, with the first 16384 in
        // buf, are 16284 copied and 23716 read straight to dst.
        if (s.memory || (!buffered(s) && n - got >= sizeof s.buf)) {
            // Memory, or a whole buffer's worth or more: straight to dst.
            std::size_t k = read_in(s, dst + got, ask(s, n - got));
            // The file gave less than its size promised; going on would loop for ever.
            if (k == 0) break;
            got += k;
            s.pos += static_cast<std::int64_t>(k);
            continue;
        }
        if (!fill(s)) break;
        std::size_t offset = static_cast<std::size_t>(s.pos - s.buf_start);
        std::size_t k = std::min(n - got, s.buf_len - offset);
        std::memcpy(dst + got, s.buf + offset, k);
        got += k;
        s.pos += static_cast<std::int64_t>(k);
    }
    return got;
}

std::size_t read_padded(in_stream& s, std::uint8_t* dst, std::size_t n) {
    const std::size_t got = read_bytes(s, dst, n);
    if (got < n) std::memset(dst + got, 255, n - got);
    return got;
}

// The position doesn't move: the caller takes what it wants, then calls skip. For a file, p points
// into buf and holds until the window is next filled.
std::size_t buffered_bytes(in_stream& s, const std::uint8_t*& p) {
    if (s.memory) {
        if (at_end(s)) return 0;
        p = s.memory + s.pos;
        return static_cast<std::size_t>(s.size - s.pos);
    }
    if (!fill(s)) return 0;
    std::size_t offset = static_cast<std::size_t>(s.pos - s.buf_start);
    p = s.buf + offset;
    return s.buf_len - offset;
}

void skip(in_stream& s, std::size_t n) { s.pos += static_cast<std::int64_t>(n); }

static void make_buffer(out_stream& s) {
    s.len = 0;
    // A stream used again keeps its buffer.
    if (!s.buf) s.buf = std::make_unique_for_overwrite<std::uint8_t[]>(out_buffer_size);
}

bool create(out_stream& s, const char* name, const platform::files::write_options& options) {
    s.memory = nullptr;
    if (!platform::files::create_out(name, s.file, options)) return false;
    make_buffer(s);
    return true;
}

void create_memory(out_stream& s, std::vector<std::uint8_t>& out) {
    s.memory = &out;
    out.clear();
    make_buffer(s);
}

static void flush(out_stream& s) {
    if (s.memory)
        s.memory->insert(s.memory->end(), s.buf.get(), s.buf.get() + s.len);
    else
        platform::files::write_out(s.file, s.buf.get(), s.len);
    s.len = 0;
}

void put_byte(out_stream& s, std::uint8_t b) {
    // Flushed when the next byte needs room, not when the buffer fills, so exactly 65536 bytes go
    // out in one write, at commit.
    if (s.len == out_buffer_size) flush(s);
    s.buf[s.len++] = b;
}

void put_word(out_stream& s, std::int16_t w) {
    put_byte(s, static_cast<std::uint8_t>(w & 0xFF));
    put_byte(s, static_cast<std::uint8_t>((w >> 8) & 0xFF));
}

void put_bytes(out_stream& s, const std::uint8_t* src, std::size_t n) {
    while (n > 0) {
        if (s.len == out_buffer_size) flush(s);
        std::size_t k = std::min(n, out_buffer_size - s.len);
        std::memcpy(s.buf.get() + s.len, src, k);
        s.len += k;
        src += k;
        n -= k;
    }
}

bool commit(out_stream& s) {
    // There is no buffer if create failed on a new stream.
    if (s.buf) flush(s);
    return s.memory || platform::files::commit_out(s.file);
}

void abandon(out_stream& s) {
    s.len = 0;
    if (!s.memory) platform::files::abandon_out(s.file);
}

} // namespace formats
