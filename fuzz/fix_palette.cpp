// fix_palette with any two palettes (levels 0-255, not only 6-bit ones) and
// match_limit 224 or 256: every colour maps to a candidate, never to 0 nor at
// or past the limit, to the one a plain nearest-colour search picks, and the
// visible screen (and only it) is rewritten through the table.
#include "colour/fix.h"
#include "fuzz_folder.h"
#include "reference.h"

#include <cstdlib>

namespace {

// Input: one byte of choices (bit 0: the limit 224, else 256; bit 1: keep six
// bits of each level, as palettes read from files have, which the fix
// searches its own faster way), then the reference and the loaded palette as
// red, green, blue entries; missing bytes are 0.
std::uint8_t at(const std::uint8_t* data, std::size_t size, std::size_t i) {
    return i < size ? data[i] : 0;
}

[[noreturn]] void fail(const char* what, int i, int got, int want) {
    std::fprintf(stderr, "%s %d: %d, expected %d\n", what, i, got, want);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace picture;
    const int limit = at(data, size, 0) & 1 ? 224 : 256;
    colour::match_limit = static_cast<std::int16_t>(limit);
    std::uint8_t* tables[3] = {red_table, green_table, blue_table};
    const std::uint8_t keep = at(data, size, 0) & 2 ? 63 : 255;
    for (std::size_t k = 0; k < 1536; ++k) tables[k % 3][k / 3] = at(data, size, 1 + k) & keep;
    for (int o = 0; o < 65536; ++o) frame_buffer[o] = static_cast<std::uint8_t>(o * 7 + (o >> 8));

    colour::fix_palette();

    for (int i = 0; i < 256; ++i) {
        int got = remap_table[i],
            want = reference::nearest(red_table, green_table, blue_table, i, limit);
        if (got == 0 || got >= limit || got != want) fail("remap_table entry", i, got, want);
    }
    static std::uint8_t screen[65536];
    for (int o = 0; o < 65536; ++o) {
        auto old = static_cast<std::uint8_t>(o * 7 + (o >> 8));
        screen[o] = o < visible_size ? remap_table[old] : old;
    }
    if (std::memcmp(screen, frame_buffer, sizeof screen) != 0)
        for (int o = 0; o < 65536; ++o)
            if (frame_buffer[o] != screen[o])
                fail("frame buffer offset", o, frame_buffer[o], screen[o]);
    return 0;
}
