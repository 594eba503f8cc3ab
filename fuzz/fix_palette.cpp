// The palette fix with any two palettes (levels 0-255, not only 6-bit ones),
// the limit 224 or 256, the levels compared signed or not: every colour maps
// to a candidate, never to 0 nor at or past the limit, to the one a plain
// nearest-colour search picks, and the pixels go through the table.
#include "colour/fix.h"
#include "reference.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Input: one byte of choices (bit 0: the limit 224, else 256; bit 1: keep six
// bits of each level, as palettes read from files have, which the fix
// searches its own faster way; bit 2: the levels as numbers 0-255, not signed
// bytes), then the reference and the loaded palette as red, green, blue
// entries; missing bytes are 0.
std::uint8_t at(const std::uint8_t* data, std::size_t size, std::size_t i) {
    return i < size ? data[i] : 0;
}

[[noreturn]] void fail(const char* what, int i, int got, int want) {
    std::fprintf(stderr, "%s %d: %d, expected %d\n", what, i, got, want);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t choices = at(data, size, 0);
    const int limit = choices & 1 ? 224 : 256;
    const std::uint8_t keep = choices & 2 ? 63 : 255;
    const bool signed_levels = !(choices & 4);
    std::uint8_t reference_palette[768], loaded[768], remap[256];
    for (std::size_t k = 0; k < 768; ++k) {
        reference_palette[k] = at(data, size, 1 + k) & keep;
        loaded[k] = at(data, size, 769 + k) & keep;
    }
    colour::build_remap(
        loaded, reference_palette, limit,
        signed_levels ? colour::levels::signed_bytes : colour::levels::unsigned_bytes, remap);
    for (int i = 0; i < 256; ++i) {
        int got = remap[i],
            want = reference::nearest_in(loaded, reference_palette, i, limit, signed_levels);
        if (got == 0 || got >= limit || got != want) fail("remap entry", i, got, want);
    }
    std::uint8_t pixels[1000];
    for (int k = 0; k < 1000; ++k) pixels[k] = static_cast<std::uint8_t>(k * 7 + (k >> 8));
    colour::remap_pixels(remap, pixels, sizeof pixels);
    for (int k = 0; k < 1000; ++k)
        if (pixels[k] != remap[static_cast<std::uint8_t>(k * 7 + (k >> 8))])
            fail("pixel", k, pixels[k], remap[static_cast<std::uint8_t>(k * 7 + (k >> 8))]);
    return 0;
}
