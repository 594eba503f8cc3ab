// An indexed PNG written a row at a time, for pictures too large to hold
// whole (a contact sheet): memory stays what one row needs, whatever the height.
#pragma once
#include "formats/stream.h"

#include <cstdint>
#include <memory>

namespace formats {

class png_rows {
  public:
    // Starts a width x height 8-bit indexed PNG (both 1 to 2^31 - 1) on s,
    // whose palette is palette (768 bytes of 8-bit levels), opaque.
    png_rows(out_stream& s, std::uint32_t width, std::uint32_t height, const std::uint8_t* palette);
    ~png_rows();
    png_rows(const png_rows&) = delete;
    png_rows& operator=(const png_rows&) = delete;

    // The next row, width indices; after the last, finish() ends the file.
    // False once the library has found fault (nothing more is written then).
    bool put(const std::uint8_t* row);
    bool finish();

  private:
    struct state;
    std::unique_ptr<state> s_;
};

} // namespace formats
