#include "colour/fix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "colour/fix_vector.h"
#include "platform/cpu.h"

namespace colour {

namespace {

// Palettes of 6-bit levels (every display palette) compare the same whether
// their levels count as signed or not, and allow the byte-wide search.
bool six_bit_levels(const std::uint8_t* a, const std::uint8_t* b) {
    std::uint8_t all = 0;
    for (int k = 0; k < 768; ++k) all |= a[k] | b[k];
    return all < 64;
}

std::uint8_t gap(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::max(a, b) - std::min(a, b));
}

// With 6-bit levels no distance passes 3 * 63, so a distance fits a byte: the
// 256 distances of a colour are one short vectorised pass, non-candidates made
// 255 (farther than any real one), and the first nearest is a memchr away.
// Built twice (below): with AVX2 for twice the lanes, and for any x86-64.
[[gnu::always_inline]] inline void build_from_six_bit_levels(const std::uint8_t* loaded,
                                                             const std::uint8_t* reference,
                                                             int limit, std::uint8_t* remap) {
    alignas(16) std::uint8_t red[256], green[256], blue[256], away[256];
    for (int j = 0; j < 256; ++j) {
        red[j] = reference[3 * j];
        green[j] = reference[3 * j + 1];
        blue[j] = reference[3 * j + 2];
        away[j] = j >= 1 && j < limit ? 0 : 255;
    }
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t r = loaded[3 * i], g = loaded[3 * i + 1], b = loaded[3 * i + 2];
        alignas(16) std::uint8_t d[256];
        std::uint8_t nearest = 255;
        for (int j = 0; j < 256; ++j) {
            d[j] = static_cast<std::uint8_t>(gap(r, red[j]) + gap(g, green[j]) + gap(b, blue[j])) |
                   away[j];
            nearest = std::min(nearest, d[j]);
        }
        // Without candidates every distance is 255 and colour 0 comes out, as it should.
        const void* first = std::memchr(d, nearest, sizeof d);
        remap[i] = static_cast<std::uint8_t>(static_cast<const std::uint8_t*>(first) - d);
    }
}

#if LUMPIX_FIX_VECTOR
__attribute__((target("avx2"))) void build_six_bit_avx2(const std::uint8_t* loaded,
                                                        const std::uint8_t* reference, int limit,
                                                        std::uint8_t* remap) {
    build_from_six_bit_levels(loaded, reference, limit, remap);
}
#endif

std::int32_t level(std::uint8_t v, levels compare) {
    return compare == levels::signed_bytes ? static_cast<std::int8_t>(v) : v;
}

// Any levels. GCC's -O2 leaves this loop scalar (its cheap cost model won't
// pay for the remainder of a variable trip count).
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("vect-cost-model=dynamic")))
#endif
void build_from_any_levels(const std::uint8_t* loaded, const std::uint8_t* reference, int limit,
                           levels compare, std::uint8_t* remap) {
    std::int32_t red[256], green[256], blue[256];
    for (int j = 0; j < 256; ++j) {
        red[j] = level(reference[3 * j], compare);
        green[j] = level(reference[3 * j + 1], compare);
        blue[j] = level(reference[3 * j + 2], compare);
    }
    for (int i = 0; i < 256; ++i) {
        const std::int32_t r = level(loaded[3 * i], compare);
        const std::int32_t g = level(loaded[3 * i + 1], compare);
        const std::int32_t b = level(loaded[3 * i + 2], compare);
        // Distance above the index: the smallest key is the nearest colour, and
        // of equally near ones the lowest index, as a strict less-than search gives.
        std::uint32_t best = ~0u;
        for (int j = 1; j < limit; ++j) {
            std::uint32_t d = static_cast<std::uint32_t>(
                std::abs(r - red[j]) + std::abs(g - green[j]) + std::abs(b - blue[j]));
            best = std::min(best, d << 8 | static_cast<std::uint32_t>(j));
        }
        remap[i] = static_cast<std::uint8_t>(limit > 1 ? best & 0xFF : 0);
    }
}

} // namespace

void build_remap(const std::uint8_t* loaded, const std::uint8_t* reference, int limit,
                 levels compare, std::uint8_t* remap) {
    limit = std::clamp(limit, 1, 256);
    if (six_bit_levels(loaded, reference)) {
#if LUMPIX_FIX_VECTOR
        if (platform::has_avx2()) return build_six_bit_avx2(loaded, reference, limit, remap);
#endif
        build_from_six_bit_levels(loaded, reference, limit, remap);
    } else
        build_from_any_levels(loaded, reference, limit, compare, remap);
}

void remap_pixels(const std::uint8_t* remap, std::uint8_t* pixels, std::size_t count) {
#if LUMPIX_FIX_VECTOR
    if (platform::has_avx2()) return fix_vector::remap(remap, pixels, count);
#endif
    remap_plain(remap, pixels, count);
}

void remap_both(const std::uint8_t* remap, std::uint8_t* pixels, std::uint8_t* copy,
                std::size_t count) {
#if LUMPIX_FIX_VECTOR
    if (platform::has_avx2()) return fix_vector::remap_both(remap, pixels, copy, count);
#endif
    // A block at a time, small enough to be in the cache when it is copied.
    constexpr std::size_t block = 1024;
    for (std::size_t o = 0; o < count; o += block) {
        const std::size_t n = std::min(block, count - o);
        const bool same = std::memcmp(pixels + o, copy + o, n) == 0;
        remap_plain(remap, pixels + o, n);
        if (same)
            std::memcpy(copy + o, pixels + o, n);
        else
            remap_plain(remap, copy + o, n);
    }
}

void remap_plain(const std::uint8_t* remap, std::uint8_t* pixels, std::size_t count) {
    // Eight lookups before their stores, which the compiler merges into one:
    // a store a byte would hold up the loads.
    std::size_t o = 0;
    for (; o + 8 <= count; o += 8) {
        std::uint8_t v[8];
        for (std::size_t k = 0; k < 8; ++k) v[k] = remap[pixels[o + k]];
        std::memcpy(pixels + o, v, 8);
    }
    for (; o < count; ++o) pixels[o] = remap[pixels[o]];
}

} // namespace colour
