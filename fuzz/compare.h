// What the fuzz targets share: a screen of their own, the work budget of a
// read, and the comparison of a real reader's results with the plain reader's.
#pragma once
#include "formats/pcx.h"
#include "formats/stream.h"
#include "picture/window.h"
#include "reference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// Plain walks up to this many pixels are compared; bigger ones only have to end
// within the budget, with the right size and palette.
constexpr std::uint64_t compared_steps = 1u << 16;
// Pictures declaring more pixels than this are passed over: reading one is
// bounded (it is the picture's own size), but would slow the search down.
constexpr std::uint64_t largest_kept = 1u << 16;

// The whole window is 64 KiB, so drawing on the screen never needs to store
// more than a few passes of it beyond what the file's own bytes expand to; a
// reader that walks the pixels a hostile header declares goes far past this.
constexpr std::uint64_t window_passes = 8;

inline void fail(const char* what, long a, long b) {
    std::fprintf(stderr, "%s: %ld, expected %ld\n", what, a, b);
    std::abort();
}

inline void fail_at(const char* what, long at, int got, int want) {
    std::fprintf(stderr, "%s %ld: %d, the plain reader gives %d\n", what, at, got, want);
    std::abort();
}

inline std::uint8_t screen[65536];

// A fresh screen, as a command starts with.
inline void clear_screen() {
    std::memset(screen, 0, sizeof screen);
    picture::bytes_stored = 0;
}

inline void open_input(formats::in_stream& s, const std::uint8_t* data, std::size_t size) {
    formats::open_memory(s, data, size);
}

inline void check_budget(const char* what, std::uint64_t limit) {
    if (picture::bytes_stored <= limit) return;
    std::fprintf(stderr, "%s stored %llu bytes, over its budget of %llu\n", what,
                 static_cast<unsigned long long>(picture::bytes_stored),
                 static_cast<unsigned long long>(limit));
    std::abort();
}

// The screen only when the plain reader walked the pixels.
inline void same_screen(const ::reference::picture& want, bool walked) {
    if (!walked || std::memcmp(screen, want.screen, 65536) == 0) return;
    for (long o = 0; o < 65536; ++o)
        if (screen[o] != want.screen[o]) fail_at("screen offset", o, screen[o], want.screen[o]);
}

inline void same_picture(const picture::image& im, const ::reference::whole& want) {
    if (im.width != want.width) fail("width", im.width, want.width);
    if (im.height != want.height) fail("height", im.height, want.height);
    if (im.pixels.size() != want.pixels.size())
        fail("pixels kept", static_cast<long>(im.pixels.size()),
             static_cast<long>(want.pixels.size()));
    for (std::size_t k = 0; k < im.pixels.size(); ++k)
        if (im.pixels[k] != want.pixels[k])
            fail_at("picture pixel", static_cast<long>(k), im.pixels[k], want.pixels[k]);
}

// The PCX coding loops each input goes through: the plain ones, and the
// vector ones where the processor has them.
struct pcx_codes {
    formats::pcx_code list[2];
    int count;
    const formats::pcx_code* begin() const { return list; }
    const formats::pcx_code* end() const { return list + count; }
};

inline pcx_codes each_pcx_code() {
    using formats::pcx_code;
    return {{pcx_code::plain, pcx_code::vector}, formats::has_vector_pcx_code() ? 2 : 1};
}

inline std::uint64_t declared_pixels(std::int16_t w, std::int16_t h) {
    return w > 0 && h > 0 && w <= picture::max_side && h <= picture::max_side
               ? static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h)
               : 0;
}

} // namespace fuzz
