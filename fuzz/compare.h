// Compares what a real reader left in the picture store with the plain reader's picture.
#pragma once
#include "picture/picture.h"
#include "reference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// Plain walks up to this many pixels are compared; bigger ones only have to end
// within the budget, with the right size and palette.
constexpr std::uint64_t compared_steps = 1u << 18;

inline void fail(const char* what, long a, long b) {
    std::fprintf(stderr, "%s: %ld, expected %ld\n", what, a, b);
    std::abort();
}

// The frame buffer only when the plain reader walked the pixels.
inline void fail_at(const char* what, long at, int got, int want) {
    std::fprintf(stderr, "%s %ld: %d, the plain reader gives %d\n", what, at, got, want);
    std::abort();
}

inline void same_as(const ::reference::picture& want, bool walked, bool with_palette) {
    if (picture::picture_width != want.width)
        fail("picture_width", picture::picture_width, want.width);
    if (picture::picture_height != want.height)
        fail("picture_height", picture::picture_height, want.height);
    if (walked && std::memcmp(picture::frame_buffer, want.screen, 65536) != 0)
        for (long o = 0; o < 65536; ++o)
            if (picture::frame_buffer[o] != want.screen[o])
                fail_at("frame buffer offset", o, picture::frame_buffer[o], want.screen[o]);
    if (!with_palette) return;
    const std::uint8_t* tables[3] = {picture::red_table, picture::green_table, picture::blue_table};
    for (int k = 0; k < 768; ++k)
        if (tables[k % 3][256 + k / 3] != want.palette[k])
            fail_at("loaded palette byte", k, tables[k % 3][256 + k / 3], want.palette[k]);
}

} // namespace fuzz
