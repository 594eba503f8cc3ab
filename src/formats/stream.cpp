#include "formats/stream.h"

#include "platform/report.h"

#include <algorithm>
#include <cstring>

namespace formats {

bool open(in_stream& s, const char* name) {
    s.pos = 0;
    s.before_start = false;
    s.buf_len = 0;
    s.file.size = 0;
    return platform::files::open_in(name, s.file);
}

void close(in_stream& s) { platform::files::close_in(s.file); }

void seek(in_stream& s, std::int64_t pos) {
    s.before_start = pos < 0;
    s.pos = pos < 0 ? 0 : pos;
}

void seek_from_end(in_stream& s, std::int64_t back) { seek(s, s.file.size - back); }

bool at_end(const in_stream& s) { return s.before_start || s.pos >= s.file.size; }

// No more than the file holds, so that a read to the end needs no second call
// to find that there is nothing after it.
static std::size_t ask(const in_stream& s, std::size_t n) {
    return static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(n), s.file.size - s.pos));
}

static bool buffered(const in_stream& s) {
    return s.pos >= s.buf_start && s.pos < s.buf_start + static_cast<std::int64_t>(s.buf_len);
}

static bool fill(in_stream& s) {
    if (at_end(s)) return false;
    if (buffered(s)) return true;
    s.buf_start = s.pos;
    s.buf_len = platform::files::read_at(s.file, s.pos, s.buf, ask(s, sizeof s.buf));
    return s.buf_len > 0;
}

std::uint8_t read_byte(in_stream& s) {
    if (!fill(s)) return 255;
    return s.buf[s.pos++ - s.buf_start];
}

std::int16_t read_word(in_stream& s) {
    bool whole = !at_end(s) && s.pos + 1 < s.file.size;
    std::uint8_t lo = read_byte(s);
    std::uint8_t hi = read_byte(s);
    return whole ? static_cast<std::int16_t>(lo | hi << 8) : -1;
}

std::size_t read_bytes(in_stream& s, std::uint8_t* dst, std::size_t n) {
    std::size_t got = 0;
    while (got < n && !at_end(s)) {
        if (!buffered(s) && n - got >= sizeof s.buf) {
            // A whole buffer's worth or more goes straight to dst.
            std::size_t k = platform::files::read_at(s.file, s.pos, dst + got, ask(s, n - got));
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

std::size_t buffered_bytes(in_stream& s, const std::uint8_t*& p) {
    if (!fill(s)) return 0;
    std::size_t offset = static_cast<std::size_t>(s.pos - s.buf_start);
    p = s.buf + offset;
    return s.buf_len - offset;
}

void skip(in_stream& s, std::size_t n) { s.pos += static_cast<std::int64_t>(n); }

static bool said(const platform::files::out_file& f) {
    char line[16384];
    platform::files::describe_failure(f, line, sizeof line);
    platform::report("%s", line);
    return false;
}

bool create(out_stream& s, const char* name, const platform::files::write_options& options) {
    s.len = 0;
    return platform::files::create_out(name, s.file, options) || said(s.file);
}

static void flush(out_stream& s) {
    platform::files::write_out(s.file, s.buf, s.len);
    s.len = 0;
}

void put_byte(out_stream& s, std::uint8_t b) {
    if (s.len == sizeof s.buf) flush(s);
    s.buf[s.len++] = b;
}

void put_word(out_stream& s, std::int16_t w) {
    put_byte(s, static_cast<std::uint8_t>(w & 0xFF));
    put_byte(s, static_cast<std::uint8_t>((w >> 8) & 0xFF));
}

void put_bytes(out_stream& s, const std::uint8_t* src, std::size_t n) {
    while (n > 0) {
        if (s.len == sizeof s.buf) flush(s);
        std::size_t k = std::min(n, sizeof s.buf - s.len);
        std::memcpy(s.buf + s.len, src, k);
        s.len += k;
        src += k;
        n -= k;
    }
}

bool commit(out_stream& s) {
    flush(s);
    return platform::files::commit_out(s.file) || said(s.file);
}

void abandon(out_stream& s) {
    s.len = 0;
    platform::files::abandon_out(s.file);
}

} // namespace formats
