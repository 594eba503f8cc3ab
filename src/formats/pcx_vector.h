// The PCX coding loops in vector code (AVX2), for the processors that have it.
// The plain loops in pcx_read.cpp and pcx_write.cpp say what the codes mean;
// these give the same bytes, many codes at a time.
#pragma once
#include <cstddef>
#include <cstdint>

namespace formats::pcx_vector {

// Whether this processor runs the code below; asked once.
bool available();

// Decodes whole codes from code[0, len) into out from col on, as long as they
// stay well inside the first room bytes of out: it reads no byte at or past
// len, writes none at or past room and leaves col below room (the row's end
// is the caller's), and the bytes it writes past the new col are rewritten by
// the codes that follow. Stops at a code's start, with
// fewer than 65 code bytes left or little room; answers how many code bytes it
// used, and moves col past the pixels they gave.
std::size_t decode(const std::uint8_t* code, std::size_t len, std::uint8_t* out, std::uint32_t& col,
                   std::uint32_t room);

// What code_row needs around a row: after the width pixels, one byte unlike
// the last pixel and then row_slack bytes of any value; out has room for two
// bytes a pixel and out_slack more.
constexpr std::size_t row_slack = 64;
constexpr std::size_t out_slack = 64;

// The codes of one row, the plain coder's bytes; answers their length.
std::size_t code_row(const std::uint8_t* row, int width, std::uint8_t* out);

} // namespace formats::pcx_vector
