#include "colour/fix.h"

#include "picture/picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace colour {

std::int16_t match_limit = 256;

using picture::blue_table;
using picture::green_table;
using picture::red_table;

namespace {

// Palettes read from files hold 6-bit levels, but the tables may hold anything.
bool six_bit_levels() {
    std::uint8_t all = 0;
    for (int k = 0; k < 512; ++k) all |= red_table[k] | green_table[k] | blue_table[k];
    return all < 64;
}

std::uint8_t gap(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::max(a, b) - std::min(a, b));
}

// With 6-bit levels no distance passes 3 * 63, so a distance fits a byte: the
// 256 distances of a colour are one short vectorised pass, non-candidates made
// 255 (farther than any real one), and the first nearest is a memchr away.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// Twice the lanes where the processor has AVX2, chosen once at start-up.
__attribute__((target_clones("avx2", "default")))
#endif
void build_from_six_bit_levels(int limit) {
    alignas(16) std::uint8_t away[256];
    for (int j = 0; j < 256; ++j) away[j] = j >= 1 && j < limit ? 0 : 255;
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t r = red_table[256 + i], g = green_table[256 + i],
                           b = blue_table[256 + i];
        alignas(16) std::uint8_t d[256];
        std::uint8_t nearest = 255;
        for (int j = 0; j < 256; ++j) {
            d[j] = static_cast<std::uint8_t>(gap(r, red_table[j]) + gap(g, green_table[j]) +
                                             gap(b, blue_table[j])) |
                   away[j];
            nearest = std::min(nearest, d[j]);
        }
        // Without candidates every distance is 255 and colour 0 comes out, as it should.
        const void* first = std::memchr(d, nearest, sizeof d);
        picture::remap_table[i] =
            static_cast<std::uint8_t>(static_cast<const std::uint8_t*>(first) - d);
    }
}

// Any levels, as signed 8-bit numbers. GCC's -O2 leaves this loop scalar (its
// cheap cost model won't pay for the remainder of a variable trip count).
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("vect-cost-model=dynamic")))
#endif
void build_from_any_levels(int limit) {
    std::int32_t red[256], green[256], blue[256];
    for (int j = 0; j < 256; ++j) {
        red[j] = static_cast<std::int8_t>(red_table[j]);
        green[j] = static_cast<std::int8_t>(green_table[j]);
        blue[j] = static_cast<std::int8_t>(blue_table[j]);
    }
    for (int i = 0; i < 256; ++i) {
        const std::int32_t r = static_cast<std::int8_t>(red_table[256 + i]);
        const std::int32_t g = static_cast<std::int8_t>(green_table[256 + i]);
        const std::int32_t b = static_cast<std::int8_t>(blue_table[256 + i]);
        // Distance above the index: the smallest key is the nearest colour, and
        // of equally near ones the lowest index, as a strict less-than search gives.
        std::uint32_t best = ~0u;
        for (int j = 1; j < limit; ++j) {
            std::uint32_t d = static_cast<std::uint32_t>(
                std::abs(r - red[j]) + std::abs(g - green[j]) + std::abs(b - blue[j]));
            best = std::min(best, d << 8 | static_cast<std::uint32_t>(j));
        }
        picture::remap_table[i] = static_cast<std::uint8_t>(limit > 1 ? best & 0xFF : 0);
    }
}

} // namespace

void build_remap_table() {
    const int limit = std::clamp<int>(match_limit, 1, 256);
    if (six_bit_levels())
        build_from_six_bit_levels(limit);
    else
        build_from_any_levels(limit);
}

void fix_palette() {
    build_remap_table();
    // The whole visible screen, background included; offsets 64,000 on are left.
    // Eight lookups before their stores, which the compiler merges into one:
    // a store a byte would hold up the loads.
    std::uint8_t* p = picture::frame_buffer;
    const std::uint8_t* t = picture::remap_table;
    static_assert(picture::visible_size % 8 == 0);
    for (int o = 0; o < picture::visible_size; o += 8) {
        std::uint8_t v[8];
        for (int k = 0; k < 8; ++k) v[k] = t[p[o + k]];
        std::memcpy(p + o, v, 8);
    }
}

} // namespace colour
