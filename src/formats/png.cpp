#include "formats/png.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// libpng reports errors by longjmp to the setjmp of the call that failed. The
// functions that set one keep everything they change after it in the structs
// passed to them, never in their own locals, and the callbacks hold nothing
// with a destructor, so the jump skips no cleanup and loses no state.

namespace formats {

namespace {

// What the library's callbacks share with the code that calls it.
struct library_call {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[200] = {};
    // The first warning: what is wrong with a header the library then calls invalid.
    char warning[200] = {};
};

// The compressed picture data the file holds, found by its chunks' headers.
struct compressed_data {
    std::uint64_t bytes = 0; // of the IDAT chunks, as far as the file holds them
    bool ends = false;       // IEND's header is there: the file isn't cut short before it
};

struct reading : library_call {
    in_stream* s = nullptr;
    png_header header;
    compressed_data idat;
    bool cut_short = false;
    std::vector<png_bytep> rows;
};

struct writing : library_call {
    out_stream* s = nullptr;
    std::vector<png_bytep> rows;
};

// Nothing is printed: the message is kept for the line that names the file.
void on_error(png_structp png, png_const_charp message) {
    auto* call = static_cast<library_call*>(png_get_error_ptr(png));
    std::snprintf(call->message, sizeof call->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp message) {
    auto* call = static_cast<library_call*>(png_get_error_ptr(png));
    if (!call->warning[0]) std::snprintf(call->warning, sizeof call->warning, "%s", message);
}

void on_read(png_structp png, png_bytep data, std::size_t n) {
    auto* r = static_cast<reading*>(png_get_io_ptr(png));
    if (read_bytes(*r->s, data, n) == n) return;
    r->cut_short = true;
    png_error(png, "cut short");
}

void on_write(png_structp png, png_bytep data, std::size_t n) {
    put_bytes(*static_cast<writing*>(png_get_io_ptr(png))->s, data, n);
}

void on_flush(png_structp) {}

// Memory stays bounded by the picture's own size: ancillary chunks (text,
// colour profiles: compressed ones are the classic bombs) are skipped unread
// but for tRNS, and anything the library would let pass with a warning (extra
// compressed data after the picture, a bad CRC in a chunk it could drop) is a
// failure. Sides over our limit are refused with the header, before anything
// is made for the picture.
void set_limits(png_structp png) {
    png_set_user_limits(png, picture::max_side, picture::max_side);
    png_set_chunk_cache_max(png, 128);
    png_set_chunk_malloc_max(png, 1 << 20);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_benign_errors(png, 0);
    // An index past the palette's entries is read as it is: those entries are black.
    png_set_check_for_invalid_index(png, 0);
}

std::uint32_t big_endian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Walks the chunks' headers from the signature to IEND or the file's end,
// reading no chunk's data: a few bytes a chunk, whatever the chunks hold.
compressed_data find_compressed_data(in_stream& s) {
    compressed_data d;
    std::int64_t at = 8;
    std::uint8_t b[8];
    for (;;) {
        seek(s, at);
        if (read_bytes(s, b, sizeof b) != sizeof b) break;
        if (std::memcmp(b + 4, "IEND", 4) == 0) {
            d.ends = true;
            break;
        }
        const std::int64_t length = big_endian(b);
        const std::int64_t data = at + 8;
        if (std::memcmp(b + 4, "IDAT", 4) == 0)
            d.bytes += static_cast<std::uint64_t>(std::min(length, s.size - data));
        at = data + length + 4; // and the CRC
    }
    seek(s, 0);
    return d;
}

// The bytes the picture's rows take before they are compressed: each row a
// filter byte and its samples, in each of the seven passes when interlaced.
std::uint64_t filtered_bytes(png_structp png, png_infop info) {
    const std::uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const std::uint64_t bits = std::uint64_t{png_get_channels(png, info)} *
                               static_cast<std::uint64_t>(png_get_bit_depth(png, info));
    auto rows = [&](std::uint64_t width, std::uint64_t height) {
        return width && height ? height * (1 + (width * bits + 7) / 8) : 0;
    };
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) return rows(w, h);
    std::uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass)
        total += rows(PNG_PASS_COLS(w, pass), PNG_PASS_ROWS(h, pass));
    return total;
}

// Deflate gives at most 1,032 bytes a compressed byte (a run of 258 in two
// bits), so compressed data too short for the rows the header declares is
// known before the picture is made: a few bytes can't claim the memory of a
// large picture. The words are the library's own for such data, or cut short
// for a file that ends before IEND.
void check_compressed_data(reading& r) {
    constexpr std::uint64_t most_inflated = 1032;
    if (filtered_bytes(r.png, r.info) <= most_inflated * r.idat.bytes) return;
    r.cut_short = !r.idat.ends;
    png_error(r.png, r.cut_short ? "cut short" : "Not enough image data");
}

// Indices a byte each, whatever the bit depth; the palette and tRNS as they are.
void start_indexed(reading& r, picture::any_image& out, std::uint32_t w, std::uint32_t h) {
    out.true_colour = false;
    png_set_packing(r.png);
    picture::resize(out.indexed, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
    std::memset(out.indexed.palette, 0, sizeof out.indexed.palette);
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(r.png, r.info, &entries, &count))
        for (int i = 0; i < count && i < 256; ++i) {
            out.indexed.palette[3 * i] = entries[i].red;
            out.indexed.palette[3 * i + 1] = entries[i].green;
            out.indexed.palette[3 * i + 2] = entries[i].blue;
        }
    out.indexed.has_palette = true;
    out.entries = count < 256 ? count : 256;
    std::memset(out.alpha, 255, sizeof out.alpha);
    png_bytep alpha = nullptr;
    int alphas = 0;
    if (png_get_tRNS(r.png, r.info, &alpha, &alphas, nullptr))
        std::memcpy(out.alpha, alpha, static_cast<std::size_t>(alphas < 256 ? alphas : 256));
    for (std::uint32_t y = 0; y < h; ++y) r.rows[y] = out.indexed.pixels.data() + y * w;
}

// Grey, RGB, with or without alpha, at any depth: 8-bit RGBA.
void start_true_colour(reading& r, picture::any_image& out, std::uint32_t w, std::uint32_t h) {
    out.true_colour = true;
    const int type = png_get_color_type(r.png, r.info);
    if (png_get_bit_depth(r.png, r.info) == 16) png_set_scale_16(r.png);
    if (!(type & PNG_COLOR_MASK_COLOR)) {
        png_set_expand_gray_1_2_4_to_8(r.png);
        png_set_gray_to_rgb(r.png);
    }
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(r.png); // the colour key: alpha 0, the rest 255
    else if (!(type & PNG_COLOR_MASK_ALPHA))
        png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
    picture::resize(out.rgba, static_cast<int>(w), static_cast<int>(h));
    for (std::uint32_t y = 0; y < h; ++y) r.rows[y] = out.rgba.rgba.data() + 4 * y * w;
}

bool decode(reading& r, picture::any_image& out) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    set_limits(r.png);
    png_set_read_fn(r.png, &r, on_read);
    png_read_info(r.png, r.info);
    const std::uint32_t w = png_get_image_width(r.png, r.info);
    const std::uint32_t h = png_get_image_height(r.png, r.info);
    r.header = {true,
                w,
                h,
                png_get_bit_depth(r.png, r.info),
                png_get_color_type(r.png, r.info),
                png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE};
    check_compressed_data(r);
    const bool indexed = png_get_color_type(r.png, r.info) == PNG_COLOR_TYPE_PALETTE;
    r.rows.resize(h);
    if (indexed)
        start_indexed(r, out, w, h);
    else
        start_true_colour(r, out, w, h);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != (indexed ? w : 4 * std::size_t{w}))
        png_error(r.png, "rows of an unexpected size");
    png_read_image(r.png, r.rows.data());
    png_read_end(r.png, nullptr);
    return true;
}

bool encode(writing& c, const picture::image& im, const std::uint8_t* palette, bool transparent) {
    if (setjmp(png_jmpbuf(c.png))) return false;
    const auto w = static_cast<std::uint32_t>(im.width), h = static_cast<std::uint32_t>(im.height);
    png_set_write_fn(c.png, &c, on_write, on_flush);
    png_set_IHDR(c.png, c.info, w, h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color entries[256];
    for (int i = 0; i < 256; ++i)
        entries[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    png_set_PLTE(c.png, c.info, entries, 256);
    // The game draws index 255 as a hole in its pictures: editors show it so.
    png_byte alpha[256];
    std::memset(alpha, 255, sizeof alpha);
    alpha[255] = 0;
    if (transparent) png_set_tRNS(c.png, c.info, alpha, 256, nullptr);
    png_write_info(c.png, c.info);
    // The library only reads the rows of an indexed picture written as it is.
    auto* pixels = const_cast<std::uint8_t*>(im.pixels.data());
    c.rows.resize(h);
    for (std::uint32_t y = 0; y < h; ++y) c.rows[y] = pixels + y * w;
    png_write_image(c.png, c.rows.data());
    png_write_end(c.png, nullptr);
    return true;
}

// The header as the file stores it, for the sides of one the library refused.
bool header_as_stored(in_stream& s, png_header& h) {
    std::uint8_t b[21];
    seek(s, 8);
    if (read_bytes(s, b, sizeof b) != sizeof b || big_endian(b) != 13 ||
        std::memcmp(b + 4, "IHDR", 4) != 0)
        return false;
    h = {true, big_endian(b + 8), big_endian(b + 12), b[16], b[17], b[20] != 0};
    return true;
}

// Why the library stopped, in the words of the line that names the file.
void describe_failure(in_stream& s, const reading& r, png_failure& failure, png_header* header) {
    png_header stored;
    if (std::strstr(r.warning, "exceeds user limit") && header_as_stored(s, stored)) {
        if (header) *header = stored;
        std::snprintf(failure.reason, sizeof failure.reason, "%s",
                      picture::too_large(stored.width, stored.height, "convert").c_str());
    } else if (r.cut_short) {
        std::snprintf(failure.reason, sizeof failure.reason, "the file is cut short");
    } else if (r.message[0]) {
        // The library calls a header with any fault invalid; its warning said which.
        const bool header_fault = std::strcmp(r.message, "Invalid IHDR data") == 0 && r.warning[0];
        std::snprintf(failure.reason, sizeof failure.reason, "a damaged PNG (%s)",
                      header_fault ? r.warning : r.message);
    } else {
        std::snprintf(failure.reason, sizeof failure.reason, "out of memory");
    }
}

// Whether the bytes begin as every PNG does (8 of them are enough).
bool is_png_signature(const std::uint8_t* bytes, std::size_t size) {
    return size >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

} // namespace

namespace {

// Runs decode over the PNG s holds, libpng's structures made and freed around
// it; false, with the failure said, when s holds no PNG or decode fails.
template <typename Decode>
bool with_png(in_stream& s, png_failure& failure, png_header* header, Decode decode) {
    failure.reason[0] = 0;
    std::uint8_t signature[8];
    seek(s, 0);
    if (!is_png_signature(signature, read_bytes(s, signature, sizeof signature))) {
        std::snprintf(failure.reason, sizeof failure.reason, "not a PNG file");
        return false;
    }
    seek(s, 0);
    reading r;
    r.s = &s;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, on_error, on_warning);
    if (r.png) r.info = png_create_info_struct(r.png);
    bool ok = r.info && decode(r);
    png_destroy_read_struct(&r.png, r.info ? &r.info : nullptr, nullptr);
    if (header) *header = r.header;
    if (!ok) describe_failure(s, r, failure, header);
    return ok;
}

} // namespace

bool read_png(in_stream& s, picture::any_image& out, png_failure& failure, png_header* header) {
    if (header) *header = {};
    return with_png(s, failure, header, [&](reading& r) {
        r.idat = find_compressed_data(s);
        return decode(r, out);
    });
}

namespace {

bool decode_palette(reading& r, std::uint8_t* levels, int& entries) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    set_limits(r.png);
    png_set_read_fn(r.png, &r, on_read);
    png_read_info(r.png, r.info);
    r.header = {true,
                png_get_image_width(r.png, r.info),
                png_get_image_height(r.png, r.info),
                png_get_bit_depth(r.png, r.info),
                png_get_color_type(r.png, r.info),
                png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE};
    png_colorp colours = nullptr;
    int count = 0;
    if (r.header.colour_type == PNG_COLOR_TYPE_PALETTE &&
        png_get_PLTE(r.png, r.info, &colours, &count))
        for (int i = 0; i < count && i < 256; ++i) {
            levels[3 * i] = colours[i].red;
            levels[3 * i + 1] = colours[i].green;
            levels[3 * i + 2] = colours[i].blue;
        }
    entries = count < 256 ? count : 256;
    return true;
}

} // namespace

bool read_png_palette(in_stream& s, std::uint8_t* levels, int& entries, png_header& header,
                      png_failure& failure) {
    header = {};
    entries = 0;
    std::memset(levels, 0, 768);
    return with_png(s, failure, &header,
                    [&](reading& r) { return decode_palette(r, levels, entries); });
}

bool write_png(out_stream& s, const picture::image& im, const std::uint8_t* palette,
               bool transparent) {
    if (!picture::kept(im) || im.width < 1 || im.height < 1) return false;
    writing c;
    c.s = &s;
    c.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &c, on_error, on_warning);
    if (c.png) c.info = png_create_info_struct(c.png);
    bool ok = c.info && encode(c, im, palette, transparent);
    png_destroy_write_struct(&c.png, c.info ? &c.info : nullptr);
    return ok;
}

const char* png_library_version() { return png_get_libpng_ver(nullptr); }

} // namespace formats
