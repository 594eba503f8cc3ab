#include "formats/png_rows.h"

#include <png.h>

// As in png.cpp: libpng reports errors by longjmp to the setjmp of the call
// that failed; each call below sets its own and keeps nothing with a
// destructor between the setjmp and the library's call.

namespace formats {

struct png_rows::state {
    out_stream* s = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool ok = false;
};

namespace {

void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}
void on_write(png_structp png, png_bytep data, std::size_t n) {
    put_bytes(*static_cast<out_stream*>(png_get_io_ptr(png)), data, n);
}
void on_flush(png_structp) {}

bool start(png_structp png, png_infop info, out_stream* s, std::uint32_t width,
           std::uint32_t height, const std::uint8_t* palette) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, s, on_write, on_flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color entries[256];
    for (int i = 0; i < 256; ++i)
        entries[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    png_set_PLTE(png, info, entries, 256);
    png_write_info(png, info);
    return true;
}

bool row(png_structp png, const std::uint8_t* pixels) {
    if (setjmp(png_jmpbuf(png))) return false;
    // The library only reads the row of an indexed picture written as it is.
    png_write_row(png, const_cast<std::uint8_t*>(pixels));
    return true;
}

bool end(png_structp png) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, nullptr);
    return true;
}

} // namespace

png_rows::png_rows(out_stream& s, std::uint32_t width, std::uint32_t height,
                   const std::uint8_t* palette)
    : s_(std::make_unique<state>()) {
    s_->s = &s;
    s_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (s_->png) s_->info = png_create_info_struct(s_->png);
    s_->ok = s_->info && start(s_->png, s_->info, s_->s, width, height, palette);
}

png_rows::~png_rows() { png_destroy_write_struct(&s_->png, s_->info ? &s_->info : nullptr); }

bool png_rows::put(const std::uint8_t* pixels) { return s_->ok = s_->ok && row(s_->png, pixels); }

bool png_rows::finish() { return s_->ok = s_->ok && end(s_->png); }

} // namespace formats
